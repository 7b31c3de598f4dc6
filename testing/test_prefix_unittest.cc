// The Wine prefix that tests run in lets no request leave the machine: a
// request for a server that the shipped code or a test host's branding names
// goes to a closed local port and fails at once, before any name lookup.

#include <windows.h>
#include <wininet.h>

#include <memory>
#include <type_traits>

#include "gtest/gtest.h"

namespace {

struct InternetHandleCloser {
  void operator()(HINTERNET handle) const { ::InternetCloseHandle(handle); }
};
using ScopedInternet =
    std::unique_ptr<std::remove_pointer_t<HINTERNET>, InternetHandleCloser>;

TEST(TestPrefixTest, RequestsForOtherHostsGoToAClosedLocalPort) {
  ScopedInternet internet(::InternetOpenW(
      L"test prefix check", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  ASSERT_TRUE(internet);
  for (const wchar_t* url : {
           L"https://autoupdate.brivo.com/netinstaller/feedback",
           L"https://autoupdate.brivo.corp/netinstaller/",
           L"https://crash.brivo.com/collector/submit",
           L"https://download.brivo.com/brivo/winxpvista/windows",
           L"http://get.brivo.com/windows/full",
       }) {
    ScopedInternet request(::InternetOpenUrlW(
        internet.get(), url, nullptr, 0,
        INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_UI, 0));
    const DWORD error = ::GetLastError();
    EXPECT_FALSE(request) << url;
    // Not 12007 (the name not resolved): the request never looked up the
    // name, it went to the prefix's proxy, which nothing serves.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT), error) << url;
  }
}

}  // namespace
