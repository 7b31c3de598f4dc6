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

// A window starts again only when the file's longest length passes the
// window's mark by the bound's bytes.
TEST(ProgressBoundTest, EndsAWindowWithoutEnoughGrowth) {
  ProgressBound bound(100, 1000);
  bound.Start(0, 5000);
  bound.Update(99, 5500);
  EXPECT_FALSE(bound.Exceeded(5999));
  EXPECT_TRUE(bound.Exceeded(6000));

  bound.Update(150, 5900);  // 100 past the mark: a new window from 5900.
  EXPECT_FALSE(bound.Exceeded(6899));
  EXPECT_TRUE(bound.Exceeded(6900));
  bound.Update(249, 6800);  // Longest again, but not 100 past 150.
  EXPECT_TRUE(bound.Exceeded(6900));

  // The tick count wraps.
  bound.Start(0, 0xFFFFFF00);
  EXPECT_FALSE(bound.Exceeded(0x000002E7));
  EXPECT_TRUE(bound.Exceeded(0x000002E8));
}

}  // namespace
}  // namespace xp_installer
