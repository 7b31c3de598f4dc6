/*
 * Checks the public language list against the live system, then the list walker and the
 * user-default fallback with fixed inputs.
 */
#include "base/win/i18n.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace base {
namespace win {
namespace i18n {
namespace {

using Languages = std::vector<std::wstring>;

TEST(I18nTest, ThreadPreferredListAppendsNames) {
  Languages languages = {L"kept"};
  // Depends on the machine's language settings. It needs at least one name after the kept entry,
  // each name at least two characters long.
  ASSERT_TRUE(GetThreadPreferredUILanguageList(&languages));
  ASSERT_GE(languages.size(), 2u);
  EXPECT_EQ(L"kept", languages[0]);
  for (const std::wstring& name : languages)
    EXPECT_GE(name.size(), 2u) << name;
}

TEST(I18nTest, AppendLanguageNames) {
  Languages languages = {L"kept"};
  // The literal's own terminating null supplies the empty name that ends the list.
  internal::AppendLanguageNames(L"de-DE\0en-US\0en\0", &languages);
  EXPECT_EQ((Languages{L"kept", L"de-DE", L"en-US", L"en"}), languages);
  // An empty list holds only its terminator, so nothing is appended.
  internal::AppendLanguageNames(L"", &languages);
  EXPECT_EQ(4u, languages.size());
}

TEST(I18nTest, UserDefaultFallback) {
  struct Case {
    LANGID id;
    bool result;
    Languages expected;
  };
  const Case cases[] = {
      {0x0409, true, {L"en-US", L"en"}},  // English (United States).
      {0x0407, true, {L"de-DE", L"de"}},  // German (Germany).
      {0x0009, true, {L"en"}},            // Neutral English: no region.
      {0x1400, false, {}},                // LOCALE_CUSTOM_UI_DEFAULT.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    Languages languages;
    EXPECT_EQ(c.result, internal::AppendUserDefaultLanguages(c.id, &languages));
    // For the failing id this also checks that nothing was appended.
    EXPECT_EQ(c.expected, languages);
  }
}

}  // namespace
}  // namespace i18n
}  // namespace win
}  // namespace base
