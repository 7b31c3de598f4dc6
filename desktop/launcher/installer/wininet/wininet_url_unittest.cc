/*
 * Checks that cracking keeps percent escapes and fills default ports and paths. Checks that input
 * which is empty, not a URL, not HTTP or without a host is refused. Checks that redirects resolve
 * against a cracked base.
 */
#include "desktop/launcher/installer/wininet/wininet_url.h"

#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

TEST(WininetUrlTest, CracksHttpAndKeepsEscapes) {
  WininetUrl url;
  ASSERT_TRUE(CrackWininetUrl(L"https://dl.example.com:8443/a%2Bb/f?x=%2B1",
                              &url));
  EXPECT_EQ(INTERNET_SCHEME_HTTPS, url.scheme);
  EXPECT_EQ(L"dl.example.com", url.host);
  EXPECT_EQ(8443, url.port);
  EXPECT_EQ(L"/a%2Bb/f?x=%2B1", url.path);

  // The same struct is reused; with no port or path given, the port comes back as 80 and the empty
  // path becomes "/".
  ASSERT_TRUE(CrackWininetUrl(L"http://example.com", &url));
  EXPECT_EQ(80, url.port);
  EXPECT_EQ(L"/", url.path);
}

TEST(WininetUrlTest, RefusesWhatDoesNotCrack) {
  WininetUrl url;
  for (const wchar_t* text : {L"", L"not a url", L"ftp://example.com/file",
                              L"http:///nohost"}) {
    EXPECT_FALSE(CrackWininetUrl(text, &url)) << text;
  }
}

TEST(WininetUrlTest, ResolvesRedirects) {
  WininetUrl base;
  ASSERT_TRUE(CrackWininetUrl(L"http://127.0.0.1:8080/a/b", &base));
  EXPECT_EQ(L"https://other.org/x", ResolveRedirectUrl(base, L"https://other.org/x"));
  // The base path "/a/b" is dropped; only scheme, host and port carry over.
  EXPECT_EQ(L"http://127.0.0.1:8080/c?d", ResolveRedirectUrl(base, L"/c?d"));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
