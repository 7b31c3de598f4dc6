/*
 * Reads the thread's preferred UI languages from kernel32, looking each routine up by name at run
 * time so that a missing export only yields false. GetThreadPreferredUILanguageList asks for the
 * thread list with both fallbacks merged in. ReadPreferredUILanguages calls the routine twice,
 * once for the size and once to fill a buffer. AppendLanguageNames then splits the buffer into
 * names. When any step fails, the user default UI language is turned into ISO language and region
 * names instead.
 */
#include "base/win/i18n.h"

namespace base {
namespace win {
namespace i18n {

namespace {

// The system's preferred-language routines, by the list they read.
enum LanguageFunction {
  SYSTEM_LANGUAGES,
  USER_LANGUAGES,
  PROCESS_LANGUAGES,
  THREAD_LANGUAGES,
};

// Indexed by LanguageFunction, so the two must stay in the same order; reordering one without the
// other calls the wrong routine.
const char* const kLanguageFunctionNames[] = {
    "GetSystemPreferredUILanguages",
    "GetUserPreferredUILanguages",
    "GetProcessPreferredUILanguages",
    "GetThreadPreferredUILanguages",
};

// All four routines share this shape.
using GetPreferredUILanguagesFunction = BOOL(WINAPI*)(DWORD flags,
                                                      ULONG* language_count,
                                                      wchar_t* languages,
                                                      ULONG* size);

bool ReadPreferredUILanguages(LanguageFunction function,
                              DWORD flags,
                              std::vector<wchar_t>* names) {
  HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  if (!kernel32)
    return false;
  auto get_languages = reinterpret_cast<GetPreferredUILanguagesFunction>(
      ::GetProcAddress(kernel32, kLanguageFunctionNames[function]));
  if (!get_languages)
    return false;

  // Forces names such as "en-US" rather than numeric ids, whatever flags the caller passed.
  flags |= MUI_LANGUAGE_NAME;
  ULONG count = 0;
  ULONG size = 0;
  // With a null buffer the call only reports the needed size in characters; a size of zero means
  // there is no list, and the caller then falls back.
  if (!get_languages(flags, &count, nullptr, &size) || size == 0)
    return false;
  // One extra null, so the list is ended even if the system leaves it open.
  names->assign(size + 2, L'\0');
  // If the second call fails, for example because the list grew between the two calls, the result
  // is false and the caller falls back.
  if (!get_languages(flags, &count, names->data(), &size))
    return false;
  // A successful call that reports no languages also counts as failure, so the caller still falls
  // back.
  return count != 0;
}

// The language (ISO 639) and region (ISO 3166) names of |language_id|.
bool GetUserDefaultUILanguageAndRegion(LANGID language_id,
                                       std::wstring* language,
                                       std::wstring* region) {
  // This id has no fixed ISO names, so it gets no fallback at all.
  if (language_id == LOCALE_CUSTOM_UI_DEFAULT)
    return false;
  // Nine characters is the documented maximum for these ISO names, the null included.
  wchar_t buffer[9];
  int written = ::GetLocaleInfoW(language_id, LOCALE_SISO639LANGNAME, buffer,
                                 ARRAYSIZE(buffer));
  // The returned count includes the terminating null, so 0 (failure) and 1 (empty name) are both
  // rejected; "en" returns 3.
  if (written < 2)
    return false;
  // Drops the counted null: 3 becomes 2 characters.
  language->assign(buffer, written - 1);
  region->clear();
  // An id below 0x400 has no sub-language: a neutral language.
  if (language_id < 0x400)
    return true;
  written = ::GetLocaleInfoW(language_id, LOCALE_SISO3166CTRYNAME, buffer,
                             ARRAYSIZE(buffer));
  // A failed region lookup leaves |region| empty but still succeeds, so only the bare language is
  // appended.
  if (written >= 2)
    region->assign(buffer, written - 1);
  return true;
}

bool GetPreferredUILanguageList(LanguageFunction function,
                                DWORD flags,
                                std::vector<std::wstring>* languages) {
  std::vector<wchar_t> names;
  if (ReadPreferredUILanguages(function, flags, &names)) {
    // |names| ends in at least two nulls, so the walk always finds its empty terminator.
    internal::AppendLanguageNames(names.data(), languages);
    return true;
  }
  // |languages| is touched only on success here, which keeps the header's promise that false
  // leaves it unchanged.
  return internal::AppendUserDefaultLanguages(::GetUserDefaultUILanguage(),
                                              languages);
}

}  // namespace

bool GetThreadPreferredUILanguageList(std::vector<std::wstring>* languages) {
  return GetPreferredUILanguageList(
      THREAD_LANGUAGES, MUI_MERGE_USER_FALLBACK | MUI_MERGE_SYSTEM_FALLBACK,
      languages);
}

namespace internal {

void AppendLanguageNames(const wchar_t* names,
                         std::vector<std::wstring>* languages) {
  // Each step skips a name and its null; an empty name ends the walk. For "de-DE\0en\0\0" the walk
  // reads at 0, then 6 ("en"), then 9, which is empty.
  for (const wchar_t* name = names; *name; name += wcslen(name) + 1)
    languages->emplace_back(name);
}

bool AppendUserDefaultLanguages(LANGID language_id,
                                std::vector<std::wstring>* languages) {
  std::wstring language;
  std::wstring region;
  if (!GetUserDefaultUILanguageAndRegion(language_id, &language, &region))
    return false;
  // The regional name goes first so that the more specific entry comes before the neutral one:
  // "en-US", then "en".
  if (!region.empty())
    languages->push_back(language + L"-" + region);
  languages->push_back(language);
  return true;
}

}  // namespace internal

}  // namespace i18n
}  // namespace win
}  // namespace base
