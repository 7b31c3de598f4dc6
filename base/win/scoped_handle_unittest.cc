/*
 * Tests the handle-owning wrapper and this process's handle verifier. Fake traits log every close
 * and every start or stop of tracking, with the owner's address, so a test can check the exact
 * order of ownership events; real event handles check closing, moving and Take against the system.
 * Death tests check that each kind of tracking or close fault ends the process with a breakpoint
 * exit code. Child host programs check which verifier a loaded module ends up using. The fake
 * tests share g_fake_events, so each one clears it first.
 */
#include "base/win/scoped_handle.h"

#include <windows.h>

#include <stdint.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/win/handle_verifier.h"
#include "gtest/gtest.h"

// This test executable exports GetHandleVerifier, so its process verifier is
// enabled: any tracking mistake below ends the test process.

namespace base {
namespace win {
namespace {

// A value that names no object in any process.
const HANDLE kBogusHandle = reinterpret_cast<HANDLE>(0x0BADBAD0);

// An unnamed, manual-reset, initially unsignaled event: a cheap real handle. The result is null if
// creation fails.
HANDLE NewEvent() {
  return ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

// GetHandleInformation succeeds only for a handle that is open in this process, so a closed handle
// reads as false.
bool IsOpen(HANDLE handle) {
  DWORD flags = 0;
  return ::GetHandleInformation(handle, &flags) != 0;
}

// EXCEPTION_BREAKPOINT does not fit in a positive int, so the exit code is compared as a DWORD.
bool ExitedWithBreakpoint(int exit_code) {
  return static_cast<DWORD>(exit_code) == EXCEPTION_BREAKPOINT;
}

// Traits that record every close and tracking call, in order, with the
// owner that made it.
struct FakeEvent {
  std::string what;
  uintptr_t owner;  // 0 for a close.
  bool operator==(const FakeEvent& other) const {
    return what == other.what && owner == other.owner;
  }
};

// One log shared by FakeTraits and FakeVerifierTraits, in call order.
std::vector<FakeEvent> g_fake_events;
// The last-error value the fake close leaves behind, so a test can see whether the wrapper put the
// caller's error back.
constexpr DWORD kErrorSetByClose = 0xBAD;

// Lets gtest print both vectors when the EXPECT_EQ on the event log fails.
std::ostream& operator<<(std::ostream& out, const FakeEvent& event) {
  return out << event.what << " by " << std::hex << event.owner;
}

struct FakeTraits {
  using Handle = int;
  static bool CloseHandle(int handle) {
    g_fake_events.push_back({"close " + std::to_string(handle), 0});
    ::SetLastError(kErrorSetByClose);
    return true;
  }
  // Only positive ints count as handles, so both NullHandle (0) and -1 are invalid.
  static bool IsHandleValid(int handle) { return handle > 0; }
  static int NullHandle() { return 0; }
};

struct FakeVerifierTraits {
  using Handle = int;
  // The last two pointers are ignored; only the handle and the owner's address are logged.
  static void StartTracking(int handle, const void* owner, const void*,
                            const void*) {
    g_fake_events.push_back({"start " + std::to_string(handle),
                             reinterpret_cast<uintptr_t>(owner)});
  }
  static void StopTracking(int handle, const void* owner, const void*,
                           const void*) {
    g_fake_events.push_back({"stop " + std::to_string(handle),
                             reinterpret_cast<uintptr_t>(owner)});
  }
};

using FakeScopedHandle = GenericScopedHandle<FakeTraits, FakeVerifierTraits>;

TEST(GenericScopedHandleTest, ReportsOwnershipChangesInOrder) {
  g_fake_events.clear();
  uintptr_t first_owner;
  uintptr_t second_owner;
  uintptr_t third_owner;
  {
    FakeScopedHandle first(1);
    first_owner = reinterpret_cast<uintptr_t>(&first);
    first.Set(1);   // The handle already held: nothing.
    first.Set(2);
    first.Set(-1);  // Invalid: closes and holds nothing.
    EXPECT_FALSE(first.IsValid());
    EXPECT_EQ(0, first.Get());
    first.Set(3);

    // Moving stops tracking under first's address before second starts under its own, and nothing
    // is closed.
    FakeScopedHandle second(std::move(first));
    second_owner = reinterpret_cast<uintptr_t>(&second);
    EXPECT_FALSE(first.IsValid());
    EXPECT_EQ(3, second.Get());

    FakeScopedHandle third;
    third_owner = reinterpret_cast<uintptr_t>(&third);
    third = std::move(second);
    // Take stops tracking without closing. The second Take finds NullHandle and logs nothing.
    EXPECT_EQ(3, third.Take());
    EXPECT_EQ(0, third.Take());
    third.Set(4);
  }
  // Traced: Set(2) logs stop 1 and then close 1, so a stop always comes before its close. Set(-1)
  // stops and closes 2 but starts nothing. Each move is a stop by the old owner followed by a
  // start by the new one. At scope end only third holds a handle, so only stop 4 and close 4
  // follow.
  const std::vector<FakeEvent> expected = {
      {"start 1", first_owner},  {"stop 1", first_owner},
      {"close 1", 0},      {"start 2", first_owner},
      {"stop 2", first_owner},   {"close 2", 0},
      {"start 3", first_owner},  {"stop 3", first_owner},
      {"start 3", second_owner}, {"stop 3", second_owner},
      {"start 3", third_owner},  {"stop 3", third_owner},
      {"start 4", third_owner},  {"stop 4", third_owner},
      {"close 4", 0},
  };
  EXPECT_EQ(expected, g_fake_events);
}

TEST(GenericScopedHandleTest, SetKeepsTheCallersLastError) {
  g_fake_events.clear();
  FakeScopedHandle fake(1);
  ::SetLastError(ERROR_ACCESS_DENIED);
  // Set must not leave the fake close's last error in place of the caller's.
  fake.Set(2);  // Closing 1 sets kErrorSetByClose.
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), ::GetLastError());

  // The usual pattern: keep a failed call's result, then read its error.
  ScopedHandle real(NewEvent());
  // CreateFileW fails and returns INVALID_HANDLE_VALUE. Set closes the event first, yet
  // GetLastError afterwards still reads CreateFileW's error.
  real.Set(::CreateFileW(L"Z:\\no\\such\\folder\\file", GENERIC_READ, 0,
                         nullptr, OPEN_EXISTING, 0, nullptr));
  const DWORD error = ::GetLastError();
  EXPECT_FALSE(real.IsValid());
  // Either code is accepted, depending on which part of the path the system fails to find.
  EXPECT_TRUE(error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND)
      << error;
}

TEST(ScopedHandleTest, ClosesTheHandleItOwns) {
  HANDLE event = NewEvent();
  ASSERT_TRUE(event);
  {
    ScopedHandle handle(event);
    handle.Set(event);  // Neither closed nor tracked a second time.
    EXPECT_TRUE(IsOpen(event));
    EXPECT_EQ(event, handle.Get());
  }
  EXPECT_FALSE(IsOpen(event));

  // INVALID_HANDLE_VALUE is not kept: Get reports null instead.
  ScopedHandle none(INVALID_HANDLE_VALUE);
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ(nullptr, none.Get());
}

TEST(ScopedHandleTest, OwnershipMovesWithoutBeingTrackedTwice) {
  ScopedHandle first(NewEvent());
  const HANDLE event = first.Get();
  ScopedHandle second(std::move(first));
  ScopedHandle third;
  third = std::move(second);
  // Both moved-from wrappers are empty; only third owns the event.
  EXPECT_FALSE(first.IsValid());
  EXPECT_FALSE(second.IsValid());
  EXPECT_EQ(event, third.Get());

  // Take() hands the handle out open and untracked: a new owner may take it.
  EXPECT_EQ(event, third.Take());
  EXPECT_TRUE(IsOpen(event));
  // Constructing a new owner starts tracking again. That only works because Take stopped tracking
  // under third.
  ScopedHandle again(event);
  again.Close();
  EXPECT_FALSE(IsOpen(event));
}

// Handle values are reused at once: a verifier that stopped tracking after
// the close, or changed records without its lock, would see one handle with
// two owners here.
TEST(ScopedHandleTest, ManyThreadsOwningAndClosing) {
  // Four threads, each creating, moving and closing 2000 events.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 2000; ++i) {
        ScopedHandle handle(NewEvent());
        // When the scope ends, moved stops tracking and closes the event; handle holds nothing.
        ScopedHandle moved(std::move(handle));
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
}

TEST(HandleVerifierTest, ExportingExecutableOwnsAnEnabledVerifier) {
  HMODULE executable = ::GetModuleHandleW(nullptr);
  // The exported symbol, the verifier that Get returns, and the module that the verifier reports
  // all resolve to this executable.
  EXPECT_EQ(reinterpret_cast<FARPROC>(&GetHandleVerifier),
            ::GetProcAddress(executable, "GetHandleVerifier"));
  EXPECT_EQ(HandleVerifier::Get(), GetHandleVerifier());
  EXPECT_EQ(executable, HandleVerifier::Get()->GetModule());
}

TEST(HandleVerifierTest, TracksNothingWhenDisabled) {
  HANDLE event = NewEvent();
  int owner = 0, other_owner = 0;
  HandleVerifier disabled(false);
  // A disabled verifier ignores every misuse: two owners, a stop by a non-owner, a stop of an
  // unknown handle, and a close notice.
  disabled.StartTracking(event, &owner, nullptr, nullptr);
  disabled.StartTracking(event, &other_owner, nullptr, nullptr);
  disabled.StopTracking(event, &owner, nullptr, nullptr);
  disabled.StopTracking(kBogusHandle, &owner, nullptr, nullptr);
  disabled.OnHandleBeingClosed(event);

  HandleVerifier verifier(true);
  verifier.StartTracking(event, &owner, nullptr, nullptr);
  // After Disable, later calls are ignored even though event is still tracked under owner.
  verifier.Disable();
  verifier.StartTracking(event, &other_owner, nullptr, nullptr);
  verifier.StopTracking(event, &other_owner, nullptr, nullptr);
  verifier.OnHandleBeingClosed(event);

  // A disabled verifier still closes the real handle.
  EXPECT_TRUE(disabled.CloseHandle(event));
  EXPECT_FALSE(IsOpen(event));
}

TEST(HandleVerifierTest, EnabledVerifierAcceptsCorrectUse) {
  HANDLE event = NewEvent();
  int owner = 0;
  HandleVerifier verifier(true);
  verifier.StartTracking(event, &owner, nullptr, nullptr);
  // A close notice for a handle that nobody tracks is accepted.
  verifier.OnHandleBeingClosed(kBogusHandle);
  verifier.StopTracking(event, &owner, nullptr, nullptr);
  verifier.OnHandleBeingClosed(event);
  // After its stop and close notice, the same handle value may be tracked again.
  verifier.StartTracking(event, &owner, nullptr, nullptr);  // Again.
  verifier.StopTracking(event, &owner, nullptr, nullptr);
  EXPECT_TRUE(verifier.CloseHandle(event));
  EXPECT_FALSE(IsOpen(event));
}

TEST(HandleVerifierTest, ProtectedProcessHandleFailsToCloseQuietly) {
  HandleVerifier disabled(false);
  // Runs once with the process's enabled verifier and once with a disabled one.
  for (HandleVerifier* verifier : {HandleVerifier::Get(), &disabled}) {
    HANDLE process = nullptr;
    // Duplicating the pseudo handle yields a real process handle that can be closed.
    ASSERT_TRUE(::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(),
                                  ::GetCurrentProcess(), &process, 0, FALSE,
                                  DUPLICATE_SAME_ACCESS));
    ASSERT_TRUE(::SetHandleInformation(process, HANDLE_FLAG_PROTECT_FROM_CLOSE,
                                       HANDLE_FLAG_PROTECT_FROM_CLOSE));
    // Through the verifier, closing a protected handle returns false and leaves the process
    // running. The death case below shows that HandleTraits::CloseHandle on a protected event ends
    // the process instead.
    EXPECT_FALSE(verifier->CloseHandle(process));
    EXPECT_TRUE(IsOpen(process));
    ASSERT_TRUE(
        ::SetHandleInformation(process, HANDLE_FLAG_PROTECT_FROM_CLOSE, 0));
    EXPECT_TRUE(verifier->CloseHandle(process));
  }
}

// Each case runs in a death-test child process, and each one must end with the breakpoint exit
// code.
TEST(HandleVerifierDeathTest, FaultsEndTheProcessWithABreakpoint) {
  struct Case {
    const char* name;
    std::function<void()> fault;
  };
  const Case cases[] = {
      {"one handle, two owners",
       [] {
         HANDLE event = NewEvent();
         ScopedHandle first(event);
         // A second owner starts tracking a handle that first still tracks.
         ScopedHandle second(event);
       }},
      {"released by an object that does not own it",
       [] {
         ScopedHandle owned(NewEvent());
         int stranger = 0;
         // The stop comes from an address that never started tracking the handle.
         HandleVerifier::Get()->StopTracking(owned.Get(), &stranger, nullptr,
                                             nullptr);
       }},
      {"released without being owned",
       [] {
         int stranger = 0;
         // Stop for a handle that was never tracked at all.
         HandleVerifier::Get()->StopTracking(NewEvent(), &stranger, nullptr,
                                             nullptr);
       }},
      {"closed behind its owner's back",
       [] {
         ScopedHandle owned(NewEvent());
         // A close notice arrives while a ScopedHandle still tracks the handle.
         OnHandleBeingClosed(owned.Get());
       }},
      {"failed close", [] { HandleTraits::CloseHandle(kBogusHandle); }},
      {"failed close with tracking off",
       [] {
         HandleVerifier disabled(false);
         // A failed close ends the process even when tracking is off.
         disabled.CloseHandle(kBogusHandle);
       }},
      {"failed close of a protected event",
       [] {
         HANDLE event = NewEvent();
         ::SetHandleInformation(event, HANDLE_FLAG_PROTECT_FROM_CLOSE,
                                HANDLE_FLAG_PROTECT_FROM_CLOSE);
         HandleTraits::CloseHandle(event);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The empty pattern accepts any stderr output; only the exit code is checked.
    EXPECT_EXIT(c.fault(), ExitedWithBreakpoint, "");
  }
}

// The host programs load handle_verifier_module.dll; see the fixture for the
// exit codes.
DWORD RunHost(const wchar_t* host, const wchar_t* mode) {
  wchar_t path[MAX_PATH];
  // A truncated path comes back with length MAX_PATH, so it is rejected together with a failed
  // call; -1 marks the failure.
  DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return static_cast<DWORD>(-1);
  std::wstring command(path, length);
  // Keeps the executable's directory, trailing backslash included.
  command.erase(command.find_last_of(L'\\') + 1);
  // Builds the fixture path ..\test_fixtures\handle_verifier\<host>.exe relative to that
  // directory, quoted, with mode as its one argument.
  command = L"\"" + command + L"..\\test_fixtures\\handle_verifier\\" + host +
            L".exe\" " + mode;
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process_info = {};
  // CreateProcessW needs a writable command-line buffer, hence &command[0].
  if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process_info)) {
    return static_cast<DWORD>(-1);
  }
  // Both handles are closed on every return path.
  ScopedHandle process(process_info.hProcess);
  ScopedHandle thread(process_info.hThread);
  DWORD exit_code = static_cast<DWORD>(-1);
  // Waits at most 60 seconds; on a timeout or a failed exit-code read, the child is terminated.
  if (::WaitForSingleObject(process.Get(), 60000) != WAIT_OBJECT_0 ||
      !::GetExitCodeProcess(process.Get(), &exit_code)) {
    ::TerminateProcess(process.Get(), 1);
  }
  return exit_code;
}

TEST(HandleVerifierModulesTest, ModuleAdoptsTheVerifierThatTheHostExports) {
  struct Case {
    const wchar_t* host;
    const wchar_t* mode;
    DWORD exit_code;
  };
  const Case cases[] = {
      // Shared, and enabled: the host's own.
      {L"handle_verifier_host_export", L"adopt", 10},
      {L"handle_verifier_host_export", L"double-track", EXCEPTION_BREAKPOINT},
      {L"handle_verifier_host_export", L"failed-close", EXCEPTION_BREAKPOINT},
      // No export: the module's own verifier, tracking off; closing still
      // checked.
      {L"handle_verifier_host_plain", L"adopt", 11},
      {L"handle_verifier_host_plain", L"double-track", 0},
      {L"handle_verifier_host_plain", L"failed-close", EXCEPTION_BREAKPOINT},
  };
  for (const Case& c : cases) {
    // The message names the host and the mode of a failing case.
    EXPECT_EQ(c.exit_code, RunHost(c.host, c.mode))
        << testing::Message() << c.host << L" " << c.mode;
  }
}

}  // namespace
}  // namespace win
}  // namespace base
