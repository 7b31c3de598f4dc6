/*
 * Tests IsHostAllowed against a list holding a dotted suffix, a bare name and an IP address. It
 * checks label-boundary matching, ASCII-only case folding, and the empty-list and empty-entry
 * cases.
 */
#include "desktop/common/download/host_allow_list.h"

#include "gtest/gtest.h"

namespace brivo {
namespace download {
namespace {

TEST(HostAllowListTest, MatchesWholeLabelsWithoutLetterCase) {
  // ".brivo.com" matches only subdomains, while "localhost" matches itself and any host ending in
  // ".localhost".
  const std::vector<std::wstring> kAllowed = {L".brivo.com", L"localhost",
                                              L"127.0.0.1"};
  const struct {
    const wchar_t* host;
    bool allowed;
  } kCases[] = {
      {L"get.brivo.com", true},
      {L"GET.Brivo.COM", true},
      {L"a.b.brivo.com", true},
      {L"brivo.com", false},  // The leading dot asks for a subdomain.
      {L"evilbrivo.com", false},
      {L"evil-brivo.com", false},
      {L"com", false},
      {L"brivo.com.evil.net", false},
      {L"localhost", true},
      {L"LocalHost", true},
      {L"x.localhost", true},
      {L"notlocalhost", false},
      {L"127.0.0.1", true},
      {L"1127.0.0.1", false},
      {L"", false},
      // Only ASCII letters fold: a dotless capital I is no "i".
      {L"get.br\x0130vo.com", false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.allowed, IsHostAllowed(c.host, kAllowed)) << c.host;
}

TEST(HostAllowListTest, AnEmptyListAllowsEveryHostAndEmptyEntriesNone) {
  EXPECT_TRUE(IsHostAllowed(L"anything.example", {}));
  // An empty entry is skipped, so a list holding only one allows nothing, unlike an empty list.
  EXPECT_FALSE(IsHostAllowed(L"anything.example", {L""}));
}

}  // namespace
}  // namespace download
}  // namespace brivo
