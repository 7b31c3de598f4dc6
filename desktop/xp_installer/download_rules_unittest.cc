#include "desktop/xp_installer/download_rules.h"

#include "gtest/gtest.h"

namespace xp_installer {
namespace {

TEST(HostAllowListTest, MatchesWholeLabelsIgnoringCase) {
  const std::vector<std::wstring> list = {L".brivo.com", L"brivo.net",
                                          L"localhost"};
  const struct {
    const wchar_t* host;
    bool allowed;
  } kCases[] = {
      {L"download.brivo.com", true},
      {L"download.BRIVO.com", true},
      {L"brivo.com", false},  // A leading dot wants a subdomain.
      {L"brivo.net", true},
      {L"get.Brivo.NET", true},
      {L"evilbrivo.net", false},
      {L"evil-brivo.net", false},
      {L"brivo.com.evil.net", false},
      {L"LOCALHOST", true},
      {L"notlocalhost", false},
      {L"", false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.allowed, IsHostAllowed(c.host, list)) << c.host;
  EXPECT_TRUE(IsHostAllowed(L"anything", {}));
}

}  // namespace
}  // namespace xp_installer
