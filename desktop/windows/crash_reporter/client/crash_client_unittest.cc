/*
 * Tests the crash client against a real CrashServer that runs inside the test process. The tests
 * cover reading the reporter pid from a command line, launching a reporter, the init event name,
 * the module list text and the installer metadata slots. The end-to-end tests start the crashing
 * child program in a named mode with a pid switch that points at this process, so the child joins
 * that server's pipe. They then wait for the child's exit code and check what the server's dump
 * callback recorded. Named ready and go events let a test decide when the child fails relative to
 * its registration, and relative to the reporter leaving or staying silent.
 */
#include "desktop/windows/crash_reporter/client/crash_client.h"

#include <windows.h>

#include <stddef.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/files/file_path.h"
#include "base/process/launch.h"
#include "base/process/process.h"
#include "base/strings/string_split.h"
#include "base/strings/stringprintf.h"
#include "base/synchronization/lock.h"
#include "base/win/scoped_handle.h"
#include "desktop/windows/crash_reporter/client/exception_handler.h"
#include "desktop/windows/crash_reporter/common/crash_message.h"
#include "desktop/windows/crash_reporter/common/crash_metadata.h"
#include "desktop/windows/crash_reporter/reporter/crash_server.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"

namespace crash_reporter {
namespace {

// The crashing child program, at the path WinePathFromBuildPath gives for CRASHING_CHILD_PATH,
// with |mode| as its first plain argument; the child's behaviour is chosen by that mode.
base::CommandLine ChildCommandLine(const char* mode) {
  base::CommandLine command_line(
      base::test::WinePathFromBuildPath(CRASHING_CHILD_PATH));
  command_line.AppendArg(mode);
  return command_line;
}

// A crashing child that joins the "reporter" whose pid is this process's
// (the pipe name ends in it).
base::CommandLine CrashingChildCommandLine(const char* mode) {
  base::CommandLine command_line = ChildCommandLine(mode);
  // With this switch the child's GetCrashReporterPid returns this process's pid, so the pipe it
  // opens is the one named by GetCrashPipeName for that pid, which is where the tests start their
  // CrashServer.
  command_line.AppendSwitchASCII(
      "crash-reporter-pid",
      base::StringPrintf("%u", static_cast<unsigned>(::GetCurrentProcessId())));
  return command_line;
}

// The exit code of |child| once it ended; 0xDEAD, and the child killed,
// when it did not end within 60 s.
DWORD ExitCodeOf(const base::Process& child) {
  DWORD exit_code = 0xDEAD;
  // A wait that times out or fails and an exit code that cannot be read are handled alike: the
  // child is killed and 0xDEAD is returned. A hung child therefore holds a test for at most a
  // minute.
  if (::WaitForSingleObject(child.Handle(), 60000) != WAIT_OBJECT_0 ||
      !::GetExitCodeProcess(child.Handle(), &exit_code)) {
    ::TerminateProcess(child.Handle(), 0xDEAD);
    return 0xDEAD;
  }
  return exit_code;
}

// Parsing accepts the whole unsigned 32-bit range: 4294967295 is the largest DWORD and yields
// itself, while 4294967296 overflows and yields 0. A missing value, letters, trailing letters and
// a sign each yield 0 as well.
TEST(CrashClientTest, ReadsTheReporterPidFromTheCommandLine) {
  struct Case {
    const wchar_t* command_line;
    DWORD expected_pid;
  };
  const Case kCases[] = {
      {L"installer.exe --crash-reporter-pid=1234", 1234},
      {L"installer.exe --crash-reporter-pid=4294967295", 4294967295u},
      {L"installer.exe", 0},
      {L"installer.exe --crash-reporter-pid", 0},
      {L"installer.exe --crash-reporter-pid=abc", 0},
      {L"installer.exe --crash-reporter-pid=12abc", 0},
      {L"installer.exe --crash-reporter-pid=-1", 0},
      {L"installer.exe --crash-reporter-pid=4294967296", 0},
  };
  for (const Case& test_case : kCases) {
    // ParseFromString takes the first token as the program, so "installer.exe" is the program and
    // the switch is parsed after it.
    base::CommandLine command_line(base::CommandLine::NO_PROGRAM);
    command_line.ParseFromString(test_case.command_line);
    EXPECT_EQ(test_case.expected_pid, GetCrashReporterPidFrom(command_line))
        << test_case.command_line;
  }
}

// In the "signal-init" mode the child sets the init event, so the launch returns a non-zero pid;
// that pid must be the child's, not this process's.
TEST(CrashClientTest, LaunchReturnsThePidOfAReporterThatSignals) {
  DWORD pid = LaunchCrashReporterWith(ChildCommandLine("signal-init"),
                                      kReporterStartTimeoutMs);
  EXPECT_NE(0u, pid);
  EXPECT_NE(::GetCurrentProcessId(), pid);
}

TEST(CrashClientTest, LaunchReturnsZeroWhenTheReporterExitsFirst) {
  // Without a time-out, only the reporter's exit can end the wait.
  EXPECT_EQ(0u,
            LaunchCrashReporterWith(ChildCommandLine("exit-at-once"), INFINITE));
}

// In the "never-signal" mode the full kReporterStartTimeoutMs of 2000 ms passes before
// LaunchCrashReporterWith gives up and returns 0.
TEST(CrashClientTest, LaunchGivesUpOnAReporterThatNeverSignals) {
  EXPECT_EQ(0u, LaunchCrashReporterWith(ChildCommandLine("never-signal"),
                                        kReporterStartTimeoutMs));
}

// Process creation itself fails here, so the result is 0 even with an INFINITE wait, because no
// child exists to wait for.
TEST(CrashClientTest, LaunchFailsForAMissingProgram) {
  base::CommandLine command_line(
      base::FilePath(L"Z:\\no\\such\\crash_reporter.exe"));
  EXPECT_EQ(0u, LaunchCrashReporterWith(command_line, INFINITE));
}

// The decimal pid follows the name's prefix directly with no separator, so pid 1234 gives
// "...InitEvent1234".
TEST(CrashClientTest, InitEventNameCarriesThePid) {
  EXPECT_EQ(L"BrivoCrashReporterInitEvent1234",
            GetCrashReporterInitEventName(1234));
}

// The text is cut at each "::" into entries. Since every entry ends with "::", the text also ends
// with it. Each entry splits on ":" into five parts because the path carries a drive colon; for
// example "a.dll:10000000:2000:C:\x\a.dll" gives the name, base, size, "C" and the rest of the
// path.
TEST(CrashClientTest, ModuleListNamesTheProgramAndSystemModules) {
  const std::wstring text = GetModuleListText();
  std::vector<std::wstring> modules;
  // |begin| jumps past each "::" found; anything after the last "::" would not be collected as an
  // entry.
  for (size_t begin = 0, end; (end = text.find(L"::", begin)) !=
                              std::wstring::npos;
       begin = end + 2) {
    modules.push_back(text.substr(begin, end - begin));
  }
  EXPECT_EQ(L"::", text.substr(text.size() - 2));
  ASSERT_GE(modules.size(), 2u);
  std::map<std::wstring, std::vector<std::wstring>> fields;
  for (const std::wstring& module : modules) {
    // name:base:size:path, where the path holds a drive colon.
    std::vector<std::wstring> parts = base::SplitString(
        module, L":", base::KEEP_WHITESPACE, base::SPLIT_WANT_ALL);
    ASSERT_EQ(5u, parts.size()) << module;
    // Entries are keyed by module name, so the base and size of a given module can be looked up.
    fields[parts[0]] = parts;
  }
  // The main program's entry comes first, so the text begins with the test executable's name at
  // offset 0.
  EXPECT_EQ(0u, text.find(L"crash_client_unittests.exe:"));
  ASSERT_EQ(1u, fields.count(L"ntdll.dll"));
  // The base field is the module handle, which is its load address, printed as lowercase
  // hexadecimal without a prefix from its low 32 bits.
  EXPECT_EQ(base::StringPrintf(
                L"%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(
                           ::GetModuleHandleW(L"ntdll.dll")))),
            fields[L"ntdll.dll"][1]);
  // "brivo.dll" is not loaded in this test, which shows that an absent module gets no entry.
  EXPECT_EQ(0u, fields.count(L"brivo.dll"));
}

// Reads the string held in metadata entry |slot| of the process-wide CrashMetadata.
std::wstring SlotValue(int slot) {
  return CrashMetadataReader::ValueOf(CrashMetadata::Get()->entries()[slot])
      .as_string();
}

// The values are made longer than their slots so that the cut shows. The 70-character origin keeps
// its first 63 characters. The 300-character a-to-z sequence is spread over the test slots 63
// characters at a time, so slot kSlotPavlitTestFirst + 1 holds characters 63 to 125.
TEST(CrashClientTest, InstallerMetadataCutsTheEnvironmentValues) {
  ASSERT_TRUE(CrashMetadata::Get()->entries());
  const std::wstring origin(70, L'o');
  std::wstring pavlit;
  for (int i = 0; i < 300; ++i)
    pavlit.push_back(static_cast<wchar_t>(L'a' + i % 26));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"BRIVO_CRASH_ORIGIN", origin.c_str()));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"BRIVO_CRASH_REPORTER_PAVLIT_TEST",
                                        pavlit.c_str()));
  // The environment is read during this call, which is why the two variables can be cleared right
  // after it without touching the result. Clearing them keeps them away from later tests and from
  // the children those tests start.
  SetInstallerCrashMetadata();
  ::SetEnvironmentVariableW(L"BRIVO_CRASH_ORIGIN", nullptr);
  ::SetEnvironmentVariableW(L"BRIVO_CRASH_REPORTER_PAVLIT_TEST", nullptr);

  EXPECT_EQ(L"installer", SlotValue(kSlotProcessType));
  EXPECT_EQ(origin.substr(0, 63), SlotValue(kSlotOrigin));
  for (int slot = kSlotPavlitTestFirst; slot <= kSlotPavlitTestLast; ++slot) {
    EXPECT_EQ(pavlit.substr((slot - kSlotPavlitTestFirst) * 63, 63),
              SlotValue(slot));
  }
  std::wstring modules;
  CrashMetadataReader reader(CrashMetadata::Get()->entries(),
                             CrashMetadata::entry_count());
  ASSERT_TRUE(reader.GetJoinedValue(L"modules", &modules));
  // The joined "modules" value may be shorter than the full list, since it is limited by the slots
  // it occupies, so only the matching prefix of the list is compared.
  EXPECT_EQ(GetModuleListText().substr(0, modules.size()), modules);
}

// What the server learns of each crashed child.
struct CrashRecorder {
  // A field whose read fails keeps its zero or empty default, and the expectations then fail on
  // it.
  struct Crash {
    DWORD exception_code = 0;
    uint32_t assertion_type = 0;
    std::wstring process_type;
  };

  // Succeeds only when all |size| bytes were read; a partial read counts as a failure.
  static bool Read(HANDLE process, uintptr_t address, void* buffer,
                   size_t size) {
    SIZE_T read = 0;
    return ::ReadProcessMemory(process, reinterpret_cast<void*>(address),
                               buffer, size, &read) &&
           read == size;
  }

  // Runs on the server's thread for each dump request. It follows the child's memory in three
  // steps: the exception_pointers_address field holds a 4-byte pointer, which leads to
  // EXCEPTION_POINTERS, which leads to the EXCEPTION_RECORD. The exception code is set only when
  // all three reads succeed.
  static void OnDump(void* context, const ClientRecord* client,
                     const std::wstring*) {
    CrashRecorder* self = static_cast<CrashRecorder*>(context);
    Crash crash;
    HANDLE process = client->process_handle();
    uint32_t pointers_address = 0;
    EXCEPTION_POINTERS pointers = {};
    EXCEPTION_RECORD record = {};
    if (Read(process, client->exception_pointers_address(), &pointers_address,
             sizeof(pointers_address)) &&
        Read(process, pointers_address, &pointers, sizeof(pointers)) &&
        Read(process, reinterpret_cast<uintptr_t>(pointers.ExceptionRecord),
             &record, sizeof(record))) {
      crash.exception_code = record.ExceptionCode;
    }
    // The assertion type sits at the offset of |type| inside the AssertionRecord whose address the
    // client sent at registration.
    Read(process,
         client->assertion_address() + offsetof(AssertionRecord, type),
         &crash.assertion_type, sizeof(crash.assertion_type));
    crash.process_type =
        CrashMetadataReader(client->metadata(), client->metadata_count())
            .GetValue(L"process_type");
    // The map is written here on the server's thread and read on the test thread, so both sides
    // take the lock.
    base::AutoLock lock(self->lock);
    self->crashes[client->process_id()] = crash;
  }

  base::Lock lock;
  std::map<DWORD, Crash> crashes;
};

// Each case starts a child that fails in its own way and hands the failure to this process's
// server. The test then checks the child's exit code and the code, assertion type and process type
// that the server read from the child. The crash entry is looked up by the child's pid after its
// exit; the child ends only after its report, so the entry is already there.
TEST(CrashClientTest, CrashingChildHandsItsFailureToTheReporter) {
  // The children join a "reporter" whose pid is this process's: the pipe
  // name ends in it.
  CrashRecorder recorder;
  CrashServer server(GetCrashPipeName(::GetCurrentProcessId()), nullptr,
                     nullptr, nullptr, &CrashRecorder::OnDump, &recorder,
                     nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(server.Start());

  struct Case {
    const char* mode;
    DWORD exception_code;
    uint32_t assertion_type;
    DWORD exit_code;
  };
  // The exit code equals the exception code in each case except "window-proc", which ends with 1.
  const Case kCases[] = {
      {"fault", EXCEPTION_ACCESS_VIOLATION, kAssertionNone,
       EXCEPTION_ACCESS_VIOLATION},
      {"pure-call", kPureCallExceptionCode, kAssertionPureVirtualCall,
       kPureCallExceptionCode},
      {"invalid-parameter", kInvalidParameterExceptionCode,
       kAssertionInvalidParameter, kInvalidParameterExceptionCode},
      {"abort", kFatalAppExitExceptionCode, kAssertionNone,
       kFatalAppExitExceptionCode},
      // Another thread's abort() being handled at the same instant leaves
      // the runtime's handler reset to the default.
      {"abort-after-reset", kFatalAppExitExceptionCode, kAssertionNone,
       kFatalAppExitExceptionCode},
      // The window procedures' filter ends the process itself.
      {"window-proc", EXCEPTION_ACCESS_VIOLATION, kAssertionNone, 1},
  };
  for (const Case& test_case : kCases) {
    SCOPED_TRACE(test_case.mode);
    base::Process child = base::LaunchProcess(
        CrashingChildCommandLine(test_case.mode), base::LaunchOptions());
    ASSERT_TRUE(child.IsValid());
    const DWORD child_pid = child.Pid();
    EXPECT_EQ(test_case.exit_code, ExitCodeOf(child));

    base::AutoLock lock(recorder.lock);
    ASSERT_EQ(1u, recorder.crashes.count(child_pid));
    const CrashRecorder::Crash& crash = recorder.crashes[child_pid];
    EXPECT_EQ(test_case.exception_code, crash.exception_code);
    EXPECT_EQ(test_case.assertion_type, crash.assertion_type);
    EXPECT_EQ(L"installer", crash.process_type);
  }
}

// A reporter that answers no dump request until the test lets it (or a
// minute has passed).
struct SilentReporter {
  // Blocks the server's thread in the dump callback for up to 60 s unless |answer| is set. The
  // child's request waits only kDumpRequestTimeoutMs (15 s), so it times out first.
  static void OnDump(void* context, const ClientRecord*, const std::wstring*) {
    ::WaitForSingleObject(static_cast<SilentReporter*>(context)->answer.Get(),
                          60000);
  }
  // A manual-reset event: once set, every later wait on it returns at once.
  base::win::ScopedHandle answer{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

TEST(CrashClientTest, FailureWhoseReportFailsEndsWithItsOwnCode) {
  // Each child registers, then the reporter goes away before it fails (the
  // dump request fails at once), or stays silent (the request fails after
  // its 15 s). The failure is not passed on to the handlers that the crash
  // client replaced, which would end the child with exit code 6.
  const struct {
    const char* mode;
    bool reporter_silent;
    DWORD exit_code;
  } kCases[] = {
      {"fault", false, EXCEPTION_ACCESS_VIOLATION},
      {"pure-call", false, kPureCallExceptionCode},
      {"pure-call", true, kPureCallExceptionCode},
      {"invalid-parameter", false, kInvalidParameterExceptionCode},
      {"abort", false, kFatalAppExitExceptionCode},
      // Whatever the system's own handling of an unhandled exception needs
      // may be held by a stopped thread.
      {"heap-held-fault", false, EXCEPTION_ACCESS_VIOLATION},
  };
  // A run number in the event names keeps each case's events apart from those of the previous
  // case.
  int run = 0;
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(base::StringPrintf("%s%s", test_case.mode,
                                    test_case.reporter_silent ? ", silent"
                                                              : ""));
    SilentReporter silent;
    std::unique_ptr<CrashServer> server(new CrashServer(
        GetCrashPipeName(::GetCurrentProcessId()), nullptr, nullptr, nullptr,
        test_case.reporter_silent ? &SilentReporter::OnDump : nullptr,
        &silent, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(server->Start());
    // The child is given the go name through "go-event" and uses the ".ready" name to say it
    // registered. The test waits for ready before it removes the reporter, so the reporter always
    // goes away after the registration.
    const std::wstring go_name = base::StringPrintf(
        L"BrivoCrashingChildGo-%lu-%d", ::GetCurrentProcessId(), ++run);
    base::win::ScopedHandle ready(
        ::CreateEventW(nullptr, TRUE, FALSE, (go_name + L".ready").c_str()));
    base::win::ScopedHandle go(
        ::CreateEventW(nullptr, TRUE, FALSE, go_name.c_str()));
    ASSERT_TRUE(ready.IsValid() && go.IsValid());
    base::CommandLine command_line = CrashingChildCommandLine(test_case.mode);
    command_line.AppendSwitchNative("go-event", go_name);
    base::Process child =
        base::LaunchProcess(command_line, base::LaunchOptions());
    ASSERT_TRUE(child.IsValid());
    const HANDLE started[] = {ready.Get(), child.Handle()};
    // WAIT_OBJECT_0 is ready; the child's exit (index 1) or a time-out fails the test.
    ASSERT_EQ(WAIT_OBJECT_0,
              ::WaitForMultipleObjects(2, started, FALSE, 60000));
    // Destroying the server makes the dump request fail at once. In the silent case the server
    // stays, and the request fails after its 15 s.
    if (!test_case.reporter_silent)
      server.reset();
    ASSERT_TRUE(::SetEvent(go.Get()));
    // Once the child has exited, |answer| is set below, which releases the server thread still
    // blocked in SilentReporter::OnDump before the server is destroyed.
    EXPECT_EQ(test_case.exit_code, ExitCodeOf(child));
    ::SetEvent(silent.answer.Get());
  }
}

// A reporter that holds a report for ever: on the dump request it suspends
// the requesting thread, then sets the go event.
struct ReportHolder {
  // Reads the requesting thread's id from the child's memory, opens that thread and suspends it,
  // so the child's first report never finishes. |held| is true only when the thread opened and
  // SuspendThread did not return -1. |go| is set in every case, so the child's second failure or
  // exit takes place either way.
  static void OnDump(void* context, const ClientRecord* client,
                     const std::wstring*) {
    ReportHolder* self = static_cast<ReportHolder*>(context);
    DWORD thread_id = 0;
    if (CrashRecorder::Read(client->process_handle(),
                            client->thread_id_address(), &thread_id,
                            sizeof(thread_id))) {
      self->reporting_thread.Set(
          ::OpenThread(THREAD_SUSPEND_RESUME, FALSE, thread_id));
      self->held = self->reporting_thread.IsValid() &&
                   ::SuspendThread(self->reporting_thread.Get()) !=
                       static_cast<DWORD>(-1);
    }
    ::SetEvent(self->go.Get());
  }

  base::win::ScopedHandle go;
  base::win::ScopedHandle reporting_thread;
  // Written on the server's thread and read on the test thread.
  std::atomic<bool> held{false};
};

// "report-wait-ms" gives the child a 200 ms bound on the wait for the held report. After that
// bound the child must end with the first failure's code, not the second failure's, and not an
// exit code of its own.
TEST(CrashClientTest, ReportThatNeverEndsHoldsOtherFailuresOnlyForTheBound) {
  // The child faults; its report never ends. Then a second thread fails,
  // or exits the process: after the bound on the wait for that report, the
  // process ends with the fault's code.
  const char* const kModes[] = {"fault-then-window-proc", "fault-then-exit"};
  int run = 0;
  for (const char* mode : kModes) {
    SCOPED_TRACE(mode);
    ReportHolder holder;
    const std::wstring go_name = base::StringPrintf(
        L"BrivoCrashingChildHeld-%lu-%d", ::GetCurrentProcessId(), ++run);
    holder.go.Set(::CreateEventW(nullptr, TRUE, FALSE, go_name.c_str()));
    ASSERT_TRUE(holder.go.IsValid());
    CrashServer server(GetCrashPipeName(::GetCurrentProcessId()), nullptr,
                       nullptr, nullptr, &ReportHolder::OnDump, &holder,
                       nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(server.Start());
    base::CommandLine command_line = CrashingChildCommandLine(mode);
    command_line.AppendSwitchNative("go-event", go_name);
    command_line.AppendSwitchASCII("report-wait-ms", "200");
    base::Process child =
        base::LaunchProcess(command_line, base::LaunchOptions());
    ASSERT_TRUE(child.IsValid());
    EXPECT_EQ(EXCEPTION_ACCESS_VIOLATION, ExitCodeOf(child));
    EXPECT_TRUE(holder.held);
  }
}

}  // namespace
}  // namespace crash_reporter
