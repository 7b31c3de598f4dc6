/*
 * Tests the WMI helpers against the machine's real WMI service, inside a single-threaded COM
 * apartment. Each test enters the apartment in SetUp and leaves it in TearDown only if entering
 * succeeded. The tests check three things: that Create parameters can be built and unknown names
 * rejected; that a started child signals a named event whether or not a pid is requested; and that
 * a failed start returns false without touching the pid.
 */
#include "desktop/launcher/installer/service/wmi.h"

#include <objbase.h>
#include <windows.h>

#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

class WmiTest : public testing::Test {
 protected:
  void SetUp() override {
    // SUCCEEDED also accepts S_FALSE from a thread that is already initialised, and that case
    // still needs a matching CoUninitialize.
    com_initialized_ = SUCCEEDED(::CoInitializeEx(nullptr,
                                                  COINIT_APARTMENTTHREADED));
  }
  void TearDown() override {
    if (com_initialized_)
      ::CoUninitialize();
  }
  bool com_initialized_ = false;
};

TEST_F(WmiTest, ConnectsAndMakesCreateParameters) {
  base::win::ScopedComPtr<IWbemServices> services;
  ASSERT_TRUE(ConnectToWmi(&services));
  base::win::ScopedComPtr<IWbemClassObject> params;
  EXPECT_TRUE(CreateWmiMethodParameters(services.get(), L"Win32_Process",
                                        L"Create", &params));
  EXPECT_TRUE(params);
  // Reuses |params|; the helper resets it before trying.
  EXPECT_FALSE(CreateWmiMethodParameters(services.get(), L"Win32_Process",
                                         L"NoSuchMethod", &params));
  EXPECT_FALSE(CreateWmiMethodParameters(services.get(), L"NoSuchClass",
                                         L"Create", &params));
}

// The started child signals a named event; with and without a pid
// destination.
TEST_F(WmiTest, StartsProcess) {
  // WMI_CHILD_PATH is a macro that must be defined when the test is built.
  const std::string child = WMI_CHILD_PATH;
  for (bool want_pid : {true, false}) {
    SCOPED_TRACE(want_pid);
    // The process id and the flag make each event name unique, e.g. "Local\\BrivoWmiTest/1234/1",
    // so runs and loop passes do not share an event.
    base::string16 event_name = base::StringPrintf(
        L"Local\\BrivoWmiTest/%lu/%d", ::GetCurrentProcessId(), want_pid);
    // Manual-reset event created unsignalled, so only the child can satisfy the wait.
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
    ASSERT_TRUE(event);
    // The path is quoted so spaces survive, and the event name is the child's only argument.
    base::string16 command_line =
        L"\"" + base::UTF8ToUTF16(child) + L"\" " + event_name;
    DWORD pid = 0;
    EXPECT_TRUE(CreateProcessViaWmi(command_line, want_pid ? &pid : nullptr));
    if (want_pid) {
      EXPECT_NE(0u, pid);
    }
    // A generous bound so that a broken start fails instead of hanging.
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(event, 60000));
    ::CloseHandle(event);
  }
}

TEST_F(WmiTest, FailedCreateGivesFalse) {
  // A sentinel value, so the check below shows that a failed start leaves the pid untouched.
  DWORD pid = 12345;
  EXPECT_FALSE(CreateProcessViaWmi(
      L"Z:\\no\\such\\folder\\no_such_program.exe", &pid));
  EXPECT_EQ(12345u, pid);
}

}  // namespace
}  // namespace installer
}  // namespace brivo
