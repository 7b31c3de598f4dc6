// The user's preferred UI languages, as language names ("de-DE", "en").

#ifndef BASE_WIN_I18N_H_
#define BASE_WIN_I18N_H_

#include <windows.h>

#include <string>
#include <vector>

namespace base {
namespace win {
namespace i18n {

// Appends the thread's preferred UI languages, with the user's and the
// system's fallbacks merged in, to |languages|. When the system has no list,
// appends the user default UI language as "language-REGION" and then as
// "language" alone (or just "language" when it names no region). False, with
// |languages| unchanged, only when neither is available.
bool GetThreadPreferredUILanguageList(std::vector<std::wstring>* languages);

namespace internal {

// Appends each name of a list of null-terminated names ended by an empty one.
void AppendLanguageNames(const wchar_t* names,
                         std::vector<std::wstring>* languages);

// The fallback for |language_id| (a user default UI language): appends
// "language-REGION" when the id names a region, then "language". False and
// nothing appended for LOCALE_CUSTOM_UI_DEFAULT or an id the system cannot
// name.
bool AppendUserDefaultLanguages(LANGID language_id,
                                std::vector<std::wstring>* languages);

}  // namespace internal

}  // namespace i18n
}  // namespace win
}  // namespace base

#endif  // BASE_WIN_I18N_H_
