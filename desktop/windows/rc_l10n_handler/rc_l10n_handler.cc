/*
 * Chooses a user-interface language and loads localized texts from the string tables of the
 * process's main executable. GetInstance hands out one lazily created handler whose state lives in
 * g_instance. SetLanguage must run before GetString and GetStringWithReplacement, since
 * language_id_ stays 0 until then. The choice checks codes against the list resource read by
 * GetAvailableLanguages, then maps the code to a LANGID through kLanguageCodes. LoadString finds
 * the 16-string block holding a message id and lets ReadStringFromBlock pick the entry.
 */
#include "desktop/windows/rc_l10n_handler/rc_l10n_handler.h"

#include <atomic>

#include "base/lazy_instance.h"
#include "base/logging.h"
#include "base/strings/string_piece.h"
#include "base/strings/string_split.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/i18n.h"

namespace {

constexpr int kAvailableLanguagesResourceId = 134;
constexpr wchar_t kAvailableLanguagesResourceType[] = L"TXT";
// A string table stores 16 texts per block: message_id lives in block message_id / 16 + 1 at
// position message_id % 16, so message 35 is entry 3 of block 3.
constexpr int kStringsPerBlock = 16;
// Block names are 16-bit resource ids.
constexpr int kMaxMessageId = 0xffff * kStringsPerBlock - 1;

// One row of kLanguageCodes: a lower-case code and its LANGID.
struct LanguageCode {
  const char* code;
  LANGID id;
};

// First match wins.
constexpr LanguageCode kLanguageCodes[] = {
    {"az", 1068},          {"el", 1032},    {"gu", 1095},    {"en", 1033},
    {"userdefault", 1024}, {"fr-ca", 3084}, {"vi", 1066},    {"ca", 1027},
    {"fake-bidi", 1037},   {"am", 1118},    {"it", 1040},    {"iw", 1037},
    {"kn", 1099},          {"zh-hk", 3076}, {"ar", 1025},    {"ml", 1100},
    {"zu", 1077},          {"cs", 1029},    {"et", 1061},    {"gl", 1110},
    {"id", 1057},          {"es", 3082},    {"en-gb", 2057}, {"ru", 1049},
    {"eu", 1069},          {"nl", 1043},    {"nn", 2068},    {"no", 1044},
    {"nb", 1044},          {"af", 1078},    {"tr", 1055},    {"tl", 1024},
    {"lv", 1062},          {"lt", 1063},    {"pa", 1094},    {"sw", 1089},
    {"th", 1054},          {"te", 1098},    {"ro", 1048},    {"is", 1039},
    {"fil", 1124},         {"ta", 1097},    {"be", 1059},    {"fr", 1036},
    {"bg", 1026},          {"ms", 1086},    {"sl", 1060},    {"hr", 1050},
    {"fy", 1122},          {"bn", 1093},    {"de", 1031},    {"hu", 1038},
    {"fa", 1065},          {"neutral", 0},  {"hi", 1081},    {"pt-br", 1046},
    {"sa", 1103},          {"fi", 1035},    {"da", 1030},    {"ja", 1041},
    {"kk", 1087},          {"he", 1037},    {"me", 2074},    {"es-419", 2058},
    {"ne", 1121},          {"pt-pt", 2070}, {"zh-tw", 1028}, {"uz", 1091},
    {"ko", 1042},          {"sv", 1053},    {"mk", 1071},    {"ur", 1056},
    {"sk", 1051},          {"zh-cn", 2052}, {"si", 1115},    {"gd", 1169},
    {"pl", 1045},          {"uk", 1058},    {"sr", 3098},    {"ti", 2163},
    {"mr", 1102},          {"or", 1096},
};
// Adding or removing a row means updating this count. Several codes share an id (iw, he and
// fake-bidi; no and nb).
static_assert(sizeof(kLanguageCodes) / sizeof(kLanguageCodes[0]) == 82,
              "one entry per language code");

// Holds 0, the lazy-instance "creating" marker, or the handler pointer cast to intptr_t.
// GetInstance and DeleteInstance both work on it atomically.
std::atomic<intptr_t> g_instance{0};

// At-exit callback in the form CompleteLazyInstance takes; its argument is unused.
void DeleteInstanceAtExit(void*) {
  RcL10nHandler::DeleteInstance();
}

// Case-insensitive test of text against each lower-case code, e.g. "MO" matches "mo".
bool EqualsAnyOf(const base::string16& text,
                 std::initializer_list<const char*> codes) {
  for (const char* code : codes) {
    if (base::LowerCaseEqualsASCII(text, code))
      return true;
  }
  return false;
}

}  // namespace

RcL10nHandler::RcL10nHandler() : language_id_(0) {}

RcL10nHandler::~RcL10nHandler() = default;

// static
RcL10nHandler* RcL10nHandler::GetInstance() {
  // A value that is neither 0 nor the creating marker is a finished pointer and is returned
  // directly. Otherwise NeedsLazyInstance lets one thread construct, and the reload after it
  // returns the published pointer.
  intptr_t value = g_instance.load(std::memory_order_acquire);
  if (value == 0 || value == base::internal::kLazyInstanceStateCreating) {
    if (base::internal::NeedsLazyInstance(&g_instance)) {
      base::internal::CompleteLazyInstance(
          &g_instance, reinterpret_cast<intptr_t>(new RcL10nHandler()),
          &DeleteInstanceAtExit, nullptr);
    }
    value = g_instance.load(std::memory_order_acquire);
  }
  return reinterpret_cast<RcL10nHandler*>(value);
}

// static
void RcL10nHandler::DeleteInstance() {
  // Swapping in 0 makes a repeated call delete nothing. A later GetInstance builds a new handler.
  const intptr_t value = g_instance.exchange(0, std::memory_order_acq_rel);
  if (value != 0 && value != base::internal::kLazyInstanceStateCreating)
    delete reinterpret_cast<RcL10nHandler*>(value);
}

LANGID RcL10nHandler::SetLanguage(base::string16* language) {
  CHECK(language);
  *language = ConvertIsoLanguage(*language);
  VLOG(1) << "Language converted from ISO631:" << *language;

  // This branch is also taken for an empty code, since the empty code is never listed.
  if (!IsLanguageAvailable(*language)) {
    // Without a language asked for, the user's languages decide.
    if (!language->empty()) {
      LOG(INFO) << "Language not in the available languages list: "
                << *language;
    }
    std::vector<base::string16> preferred;
    // Each preferred entry is tried first as is and then adjusted; for example, "es-MX" is retried
    // as "es-419".
    base::win::i18n::GetThreadPreferredUILanguageList(&preferred);
    bool found = false;
    for (const base::string16& entry : preferred) {
      *language = entry;
      LOG(INFO) << "Trying language from system preferred list: " << *language;
      if (IsLanguageAvailable(*language)) {
        found = true;
        break;
      }
      *language = rc_l10n::AdjustPreferredLanguage(entry);
      LOG(INFO) << "Retrying after adjustments: " << *language;
      if (IsLanguageAvailable(*language)) {
        found = true;
        break;
      }
    }
    // The "en" fallback is not checked against the available list.
    if (!found) {
      *language = L"en";
      LOG(WARNING) << "Falling back to english";
    }
  }

  // A listed code absent from kLanguageCodes yields 0 here.
  language_id_ = LanguageToLcid(*language);
  return language_id_;
}

// Uses the id from the last SetLanguage, or 0 before any call.
base::string16 RcL10nHandler::GetString(int message_id) const {
  return LoadString(language_id_, message_id, nullptr);
}

base::string16 RcL10nHandler::GetStringWithReplacement(
    int message_id,
    const base::string16& replacement) const {
  // A single replacement fills "$1".
  const std::vector<base::string16> replacements(1, replacement);
  return LoadString(language_id_, message_id, &replacements);
}

base::string16 RcL10nHandler::GetStringForLanguage(
    const base::string16& language,
    int message_id) const {
  // |language| is used directly, with no ConvertIsoLanguage step or availability check, so an
  // unknown code gives id 0.
  return LoadString(LanguageToLcid(language), message_id, nullptr);
}

// static
std::vector<base::string16> RcL10nHandler::GetAvailableLanguages() {
  // GetModuleHandleW(nullptr) is the process's executable, not whichever module holds this code.
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC resource =
      FindResourceW(module, MAKEINTRESOURCEW(kAvailableLanguagesResourceId),
                    kAvailableLanguagesResourceType);
  if (!resource)
    return std::vector<base::string16>();
  HGLOBAL loaded = LoadResource(module, resource);
  if (!loaded)
    return std::vector<base::string16>();
  // The resource text has no terminator, so its length comes from SizeofResource rather than a
  // scan for a null character.
  const char* data = static_cast<const char*>(LockResource(loaded));
  const DWORD size = SizeofResource(module, resource);
  if (!data || size == 0)
    return std::vector<base::string16>();

  // One byte per character; a line break at the end of the text (or a blank
  // line) must not list the empty code.
  return base::SplitString(base::ASCIIToUTF16(base::StringPiece(data, size)),
                           L"\n", base::TRIM_WHITESPACE,
                           base::SPLIT_WANT_NONEMPTY);
}

// static
bool RcL10nHandler::IsLanguageAvailable(const base::string16& language) {
  // Non-ASCII input is rejected first because UTF16ToASCII expects ASCII. The list resource is
  // read again on every call.
  if (language.empty() || !base::IsStringASCII(language))
    return false;
  // LowerCaseEqualsASCII compares against an ASCII side that must already be lower case, hence the
  // lowering.
  const std::string lowered = base::ToLowerASCII(base::UTF16ToASCII(language));
  for (const base::string16& available : GetAvailableLanguages()) {
    if (base::LowerCaseEqualsASCII(available, lowered))
      return true;
  }
  return false;
}

// static
base::string16 RcL10nHandler::ConvertIsoLanguage(
    const base::string16& language) {
  // Only whole codes match, in any case: "NO" becomes "nb", while "no-NO" passes through
  // unchanged.
  if (base::LowerCaseEqualsASCII(language, "no"))
    return L"nb";
  if (base::LowerCaseEqualsASCII(language, "pt"))
    return L"pt-PT";
  if (base::LowerCaseEqualsASCII(language, "tl"))
    return L"fil";
  return language;
}

// static
LANGID RcL10nHandler::LanguageToLcid(const base::string16& language) {
  VLOG(1) << "Looking up LCID for " << language;
  if (language.empty())
    return 0;
  // The table codes are lower case as LowerCaseEqualsASCII needs, and the scan returns the first
  // match.
  for (const LanguageCode& entry : kLanguageCodes) {
    if (base::LowerCaseEqualsASCII(language, entry.code))
      return entry.id;
  }
  return 0;
}

// static
base::string16 RcL10nHandler::LoadString(
    LANGID language_id,
    int message_id,
    const std::vector<base::string16>* replacements) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC resource = nullptr;
  // For example, 1048559 is the last id, in block 65535; 1048560 would need block 65536, which
  // does not fit in a 16-bit resource id.
  if (message_id < 0 || message_id > kMaxMessageId) {
    // No block can hold it; the truncated block id would name another one.
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  } else {
    resource = FindResourceExW(
        module, RT_STRING, MAKEINTRESOURCEW(message_id / kStringsPerBlock + 1),
        language_id);
  }
  if (!resource) {
    // PLOG appends GetLastError, which is why the range branch sets it.
    PLOG(ERROR) << "Failed to find string";
    return base::string16();
  }
  HGLOBAL loaded = LoadResource(module, resource);
  if (!loaded) {
    PLOG(ERROR) << "Failed to load string";
    return base::string16();
  }
  const void* data = LockResource(loaded);
  if (!data) {
    PLOG(ERROR) << "Failed to lock string";
    return base::string16();
  }

  // Odd byte counts round down to whole 16-bit units.
  base::string16 text;
  if (!rc_l10n::ReadStringFromBlock(
          static_cast<const uint16_t*>(data),
          SizeofResource(module, resource) / sizeof(uint16_t),
          message_id % kStringsPerBlock, &text)) {
    LOG(ERROR) << "String block ends inside its entries";
    return base::string16();
  }
  // Without replacements the text keeps any "$" sequences untouched.
  if (!replacements)
    return text;
  return base::ReplaceStringPlaceholders(text, *replacements, nullptr);
}

// Shorthand for callers that use a free function.
RcL10nHandler* GetL10nHandler() {
  return RcL10nHandler::GetInstance();
}

namespace rc_l10n {

bool ReadStringFromBlock(const uint16_t* block,
                         size_t size_in_units,
                         int position,
                         base::string16* text) {
  // For block {0, 3, 'a', 'b', 'c', 2, 'x', 'y'} and position 1: entry 0 is empty, so entry 1
  // starts at offset 1 with length 3 and gives "abc". A position past the last entry walks to the
  // end and returns false.
  size_t offset = 0;
  for (int entry = 0;; ++entry) {
    if (offset >= size_in_units)
      return false;
    const size_t length = block[offset++];
    // The length is compared with the units remaining rather than as offset + length, so a large
    // length cannot overflow the sum.
    if (length > size_in_units - offset)
      return false;
    // A zero-length entry yields empty text and true.
    if (entry == position) {
      // wchar_t is 16 bits on Windows, matching the block's units.
      text->assign(reinterpret_cast<const wchar_t*>(block + offset), length);
      return true;
    }
    offset += length;
  }
}

base::string16 AdjustPreferredLanguage(const base::string16& entry) {
  const size_t dash = entry.find(L'-');
  // A code with no "-", or one like "-x" that starts with it, is returned unchanged.
  if (dash == base::string16::npos || dash == 0)
    return entry;
  const base::string16 prefix = entry.substr(0, dash);
  const base::string16 region = entry.substr(dash + 1);
  // "es-ES" becomes "es", and any other Spanish region becomes "es-419".
  if (base::LowerCaseEqualsASCII(prefix, "es")) {
    if (base::LowerCaseEqualsASCII(region, "es"))
      return prefix;
    return prefix + L"-419";
  }
  // The prefix keeps its case, e.g. "ZH-hk" becomes "ZH-TW". This still matches, since the
  // availability check ignores case.
  if (base::LowerCaseEqualsASCII(prefix, "zh"))
    return prefix + (EqualsAnyOf(region, {"hk", "mo"}) ? L"-TW" : L"-CN");
  // "en-AU" becomes "en-GB", while "en-IN" becomes "en-US".
  if (base::LowerCaseEqualsASCII(prefix, "en")) {
    return prefix +
           (EqualsAnyOf(region, {"au", "ca", "nz", "za"}) ? L"-GB" : L"-US");
  }
  // "no-NO" becomes "nb", and "fil-PH" becomes "tl" below.
  if (base::LowerCaseEqualsASCII(prefix, "no"))
    return L"nb";
  if (base::LowerCaseEqualsASCII(prefix, "fil"))
    return L"tl";
  // Any other region is dropped, e.g. "fr-CA" becomes "fr" once "fr-CA" itself was not listed.
  return prefix;
}

}  // namespace rc_l10n
