/*
 * Tests the crash handler by calling its installed top-level filter directly, on a fresh thread,
 * with a built exception record rather than a real fault. ScopedPreviousFilter first installs
 * known filter, terminate and abort handlers, so each test can tell from the verdict whether the
 * handler kept a failure or passed it on. Out-of-process cases start a CrashServer on a pipe and
 * count its dump callbacks. In-process cases write into a temporary folder and then parse the
 * minidumps for the requester stream. ScopedPreviousFilter must be built before any handler, so
 * that it is destroyed after the handler and restores the originals last.
 */
#include "desktop/windows/crash_reporter/client/exception_handler.h"

#include <windows.h>

#include <signal.h>
#include <stdlib.h>
#include <string.h>

#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/scoped_temp_dir.h"
#include "base/strings/stringprintf.h"
#include "base/synchronization/lock.h"
#include "desktop/windows/crash_reporter/reporter/crash_server.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

// The verdict of the filter that our handler replaced; distinct from every
// verdict the handler gives itself.
constexpr LONG kPreviousFilterResult = EXCEPTION_CONTINUE_EXECUTION;

// A test that gets kPreviousFilterResult from the installed filter knows the handler chained the
// failure on to this function.
LONG WINAPI PreviousFilter(EXCEPTION_POINTERS*) {
  return kPreviousFilterResult;
}

// Must not return, because returning from a terminate handler is not allowed; the tests only
// compare its address.
void PreviousTerminateHandler() {
  abort();
}

// Empty because only its address is compared.
void __cdecl PreviousAbortHandler(int) {}

// Installs PreviousFilter, PreviousTerminateHandler and PreviousAbortHandler
// for the test's duration and gives access to those installed on top.
class ScopedPreviousFilter {
 public:
  // Members are set in declaration order: filter, then terminate, then abort. Each setter returns
  // the handler it replaced, and that handler is kept for the destructor.
  ScopedPreviousFilter()
      : original_(::SetUnhandledExceptionFilter(&PreviousFilter)),
        original_terminate_(std::set_terminate(&PreviousTerminateHandler)),
        original_abort_(signal(SIGABRT, &PreviousAbortHandler)) {}
  // A handler built later in the same scope is destroyed before this runs, so the originals are
  // restored last.
  ~ScopedPreviousFilter() {
    ::SetUnhandledExceptionFilter(original_);
    std::set_terminate(original_terminate_);
    signal(SIGABRT, original_abort_);
  }

  // Whether all three are the previous ones, or none is.
  static bool PreviousInstalled() {
    return Current() == &PreviousFilter &&
           std::get_terminate() == &PreviousTerminateHandler &&
           CurrentAbortHandler() == &PreviousAbortHandler;
  }
  // Not the negation of PreviousInstalled: a mix of previous and other handlers fails both checks.
  static bool NoneOfThePreviousInstalled() {
    return Current() != &PreviousFilter &&
           std::get_terminate() != &PreviousTerminateHandler &&
           CurrentAbortHandler() != &PreviousAbortHandler;
  }

  // Windows has no getter for the filter, so this swaps in nullptr and puts the returned filter
  // back. Between the two calls no filter is installed.
  static LPTOP_LEVEL_EXCEPTION_FILTER Current() {
    LPTOP_LEVEL_EXCEPTION_FILTER current =
        ::SetUnhandledExceptionFilter(nullptr);
    ::SetUnhandledExceptionFilter(current);
    return current;
  }

 private:
  using AbortHandler = void(__cdecl*)(int);
  static AbortHandler CurrentAbortHandler() {
    // Same swap-and-restore read as Current(), with SIG_DFL briefly installed.
    AbortHandler current = signal(SIGABRT, SIG_DFL);
    signal(SIGABRT, current);
    return current;
  }

  LPTOP_LEVEL_EXCEPTION_FILTER original_;
  std::terminate_handler original_terminate_;
  AbortHandler original_abort_;
};

// Runs |filter| on a fresh thread (not the one owning a test server's alive
// mutex) for an exception of |code| raised there.
LONG RunFilterOnOtherThread(LPTOP_LEVEL_EXCEPTION_FILTER filter, DWORD code,
                            DWORD* thread_id) {
  // The lambda writes result and *thread_id by reference, so join() must finish before either is
  // read.
  LONG result = 0;
  std::thread thread([&] {
    *thread_id = ::GetCurrentThreadId();
    CONTEXT context = {};
    ::RtlCaptureContext(&context);
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = code;
    // The record's address is the instruction pointer captured on this same thread, so the filter
    // sees a consistent record and context.
    record.ExceptionAddress =
        reinterpret_cast<void*>(static_cast<uintptr_t>(context.Eip));
    EXCEPTION_POINTERS pointers = {&record, &context};
    result = filter(&pointers);
  });
  thread.join();
  return result;
}

// OnDump is the CrashServer dump callback, and its context is the counter passed beside it. It can
// run on a server thread, so both the increment and count() take the lock.
struct DumpCounter {
  static void OnDump(void* context, const ClientRecord* client,
                     const std::wstring*) {
    DumpCounter* self = static_cast<DumpCounter*>(context);
    base::AutoLock lock(self->lock);
    ++self->dumps;
  }
  int count() {
    base::AutoLock auto_lock(lock);
    return dumps;
  }
  base::Lock lock;
  int dumps = 0;
};

// Traced cases: "breakpoint passed on" has handle_debug_exceptions false, so EXCEPTION_BREAKPOINT
// goes to PreviousFilter and no dump is made. "reporter gone" destroys the server first, so the
// access violation is also passed on with 0 dumps.
TEST(ExceptionHandlerTest, UnhandledExceptionsGoToTheReporterOrOnward) {
  struct Case {
    const char* name;
    DWORD code;
    bool handle_debug_exceptions;
    bool reporter_alive;
    LONG expected_result;
    int expected_dumps;
  };
  const Case kCases[] = {
      {"access violation", EXCEPTION_ACCESS_VIOLATION, false, true,
       EXCEPTION_EXECUTE_HANDLER, 1},
      {"breakpoint passed on", EXCEPTION_BREAKPOINT, false, true,
       kPreviousFilterResult, 0},
      {"single step passed on", EXCEPTION_SINGLE_STEP, false, true,
       kPreviousFilterResult, 0},
      {"breakpoint handled", EXCEPTION_BREAKPOINT, true, true,
       EXCEPTION_EXECUTE_HANDLER, 1},
      {"reporter gone", EXCEPTION_ACCESS_VIOLATION, false, false,
       kPreviousFilterResult, 0},
  };
  int test_number = 0;
  for (const Case& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    ScopedPreviousFilter previous;
    // ++test_number makes each case's pipe distinct from the last case's, and the process id
    // separates concurrent runs.
    const std::wstring pipe_name =
        base::StringPrintf(L"\\\\.\\pipe\\BrivoExceptionHandlerTest%u-%d",
                           static_cast<unsigned>(::GetCurrentProcessId()),
                           ++test_number);
    DumpCounter counter;
    // Held by unique_ptr so the "reporter gone" case can destroy the server before the failure.
    std::unique_ptr<CrashServer> server(
        new CrashServer(pipe_name, nullptr, nullptr, nullptr,
                        &DumpCounter::OnDump, &counter, nullptr, nullptr,
                        nullptr, nullptr));
    ASSERT_TRUE(server->Start());
    {
      ExceptionHandler handler(L"", nullptr, nullptr, nullptr,
                               ExceptionHandler::kHandlerException,
                               MiniDumpNormal, pipe_name.c_str(), nullptr,
                               nullptr, nullptr, 0);
      ASSERT_TRUE(handler.IsOutOfProcess());
      handler.set_handle_debug_exceptions(test_case.handle_debug_exceptions);
      // Read while the handler is alive; the ASSERT_NE proves the handler replaced PreviousFilter.
      LPTOP_LEVEL_EXCEPTION_FILTER installed = ScopedPreviousFilter::Current();
      ASSERT_NE(&PreviousFilter, installed);
      if (!test_case.reporter_alive)
        server.reset();

      DWORD thread_id = 0;
      EXPECT_EQ(test_case.expected_result,
                RunFilterOnOtherThread(installed, test_case.code, &thread_id));
      // Read right after the filter returns, so the expected count of 1 needs the server's
      // callback to have run before the handler gave its verdict.
      EXPECT_EQ(test_case.expected_dumps, counter.count());
      // Handling leaves the handler installed.
      EXPECT_EQ(installed, ScopedPreviousFilter::Current());
    }
    // The handler is destroyed here but ScopedPreviousFilter is not yet, so PreviousFilter must be
    // back.
    EXPECT_EQ(&PreviousFilter, ScopedPreviousFilter::Current());
  }
}

// The filter of a handler that holds the first failure inside its handling
// until the test has looked at the process meanwhile.
struct HeldFailure {
  // Only the first call, the one whose InterlockedIncrement gives 1, holds. It re-enters the
  // installed filter with the same pointers as a nested failure of the handling thread, signals
  // inside, then blocks until the test signals looked. Returning true lets the dump go ahead.
  static bool Filter(void* context, EXCEPTION_POINTERS* exception_pointers,
                     AssertionRecord*) {
    HeldFailure* self = static_cast<HeldFailure*>(context);
    if (::InterlockedIncrement(&self->calls) != 1)
      return true;
    // A failure of this thread inside the handling.
    self->nested_result =
        ScopedPreviousFilter::Current()(exception_pointers);
    ::SetEvent(self->inside);
    ::WaitForSingleObject(self->looked, INFINITE);
    return true;
  }
  LONG calls = 0;
  LONG nested_result = 0;
  // Manual-reset and initially unset, so once set an event stays set for any later wait.
  HANDLE inside = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE looked = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~HeldFailure() {
    ::CloseHandle(inside);
    ::CloseHandle(looked);
  }
};

// Sequence: the first thread enters the filter and is held inside HeldFailure::Filter. The test
// then samples the handlers, starts a second failing thread, and releases the first. Both failures
// end with the handler's own verdict, and each produces one dump.
TEST(ExceptionHandlerTest, OtherThreadsFailingDuringHandlingWaitForIt) {
  ScopedPreviousFilter previous;
  const std::wstring pipe_name =
      base::StringPrintf(L"\\\\.\\pipe\\BrivoExceptionHandlerHeld%u",
                         static_cast<unsigned>(::GetCurrentProcessId()));
  DumpCounter counter;
  CrashServer server(pipe_name, nullptr, nullptr, nullptr,
                     &DumpCounter::OnDump, &counter, nullptr, nullptr, nullptr,
                     nullptr);
  ASSERT_TRUE(server.Start());
  HeldFailure held;
  ExceptionHandler handler(L"", &HeldFailure::Filter, nullptr, &held,
                           ExceptionHandler::kHandlerException, MiniDumpNormal,
                           pipe_name.c_str(), nullptr, nullptr, nullptr, 0);
  ASSERT_TRUE(handler.IsOutOfProcess());
  const LPTOP_LEVEL_EXCEPTION_FILTER installed = ScopedPreviousFilter::Current();

  LONG first_result = 0;
  std::thread first([&] {
    DWORD thread_id = 0;
    first_result = RunFilterOnOtherThread(
        installed, EXCEPTION_ACCESS_VIOLATION, &thread_id);
  });
  // The 60-second bound turns a hang into a failed assertion instead of a blocked test.
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(held.inside, 60000));
  // While the first failure is handled, what a failure of another thread
  // would reach: the filter, the terminate and the abort handlers are all
  // still this handler's.
  const LPTOP_LEVEL_EXCEPTION_FILTER during = ScopedPreviousFilter::Current();
  const bool none_of_the_previous =
      ScopedPreviousFilter::NoneOfThePreviousInstalled();
  LONG second_result = 0;
  std::thread second([&] {
    DWORD thread_id = 0;
    second_result =
        RunFilterOnOtherThread(during, EXCEPTION_ACCESS_VIOLATION, &thread_id);
  });
  ::SetEvent(held.looked);
  // Joining first is enough to release the second thread, which was held only by the first
  // failure's handling.
  first.join();
  second.join();

  EXPECT_EQ(installed, during);
  EXPECT_TRUE(none_of_the_previous);
  // The handling thread's own failure went on to the previous filter.
  EXPECT_EQ(kPreviousFilterResult, held.nested_result);
  // The second failure waited for the first and was handled after it.
  EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, first_result);
  EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER, second_result);
  // Two dumps, one per access violation; the nested failure was passed on and produced none.
  EXPECT_EQ(2, counter.count());
}

// The user streams of a minidump file, by type.
bool ReadUserStream(const base::FilePath& path, ULONG32 type,
                    std::string* data) {
  // The whole file is read into memory in 64 KiB chunks, until ReadFile fails or returns 0 bytes
  // at end of file.
  HANDLE file = ::CreateFileW(path.value().c_str(), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  std::string bytes;
  char buffer[65536];
  DWORD read = 0;
  while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read)
    bytes.append(buffer, read);
  ::CloseHandle(file);
  if (bytes.size() < sizeof(MINIDUMP_HEADER))
    return false;
  MINIDUMP_HEADER header;
  memcpy(&header, bytes.data(), sizeof(header));
  if (header.Signature != 0x504d444d)  // "MDMP"
    return false;
  // Each MINIDUMP_DIRECTORY entry is 12 bytes from StreamDirectoryRva. For example, with the
  // directory at 32, entry 2 sits at 56 and must end by 68 within the file. The first entry of the
  // wanted type is returned.
  for (ULONG32 i = 0; i < header.NumberOfStreams; ++i) {
    MINIDUMP_DIRECTORY entry;
    size_t offset = header.StreamDirectoryRva + i * sizeof(entry);
    if (offset + sizeof(entry) > bytes.size())
      return false;
    memcpy(&entry, bytes.data() + offset, sizeof(entry));
    if (entry.StreamType != type)
      continue;
    if (entry.Location.Rva + entry.Location.DataSize > bytes.size())
      return false;
    data->assign(bytes.data() + entry.Location.Rva, entry.Location.DataSize);
    return true;
  }
  // Also reached when the header lists 0 streams.
  return false;
}

// Collects *.dmp files directly in |folder|, not in subfolders. It gives an empty vector when none
// match or the folder is missing.
std::vector<base::FilePath> FindDumps(const base::FilePath& folder) {
  std::vector<base::FilePath> dumps;
  WIN32_FIND_DATAW found;
  HANDLE find = ::FindFirstFileW(
      folder.Append(L"*.dmp").value().c_str(), &found);
  if (find == INVALID_HANDLE_VALUE)
    return dumps;
  do {
    dumps.push_back(folder.Append(found.cFileName));
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return dumps;
}

// Without a pipe name the handler writes in process. For example, a 20-character folder gives a
// first path of 20+1+36+4 = 61 characters.
TEST(ExceptionHandlerTest, WritesItsOwnDumpWithoutAReporter) {
  base::ScopedTempDir temp_dir;
  ASSERT_TRUE(temp_dir.CreateUniqueTempDir());
  ScopedPreviousFilter previous;
  DWORD thread_id = 0;
  {
    ExceptionHandler handler(temp_dir.GetPath().value(), nullptr, nullptr,
                             nullptr, ExceptionHandler::kHandlerException,
                             MiniDumpNormal, nullptr, nullptr, nullptr,
                             nullptr, 0);
    ASSERT_FALSE(handler.IsOutOfProcess());
    const std::wstring first_path = handler.next_minidump_path();
    // folder\ + 36-character id + .dmp
    EXPECT_EQ(temp_dir.GetPath().value().size() + 1 + 36 + 4,
              first_path.size());
    // Assumed to hold EXCEPTION_EXECUTE_HANDLER because the dump was written into the existing
    // folder.
    EXPECT_EQ(EXCEPTION_EXECUTE_HANDLER,
              RunFilterOnOtherThread(ScopedPreviousFilter::Current(),
                                     EXCEPTION_ACCESS_VIOLATION, &thread_id));

    // A direct request writes a second dump under a fresh name.
    CONTEXT context = {};
    ::RtlCaptureContext(&context);
    EXCEPTION_RECORD record = {};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    EXCEPTION_POINTERS pointers = {&record, &context};
    // Called on the test thread itself, unlike the filter call above.
    EXPECT_TRUE(handler.WriteMinidumpForException(&pointers));
    EXPECT_NE(first_path, handler.next_minidump_path());
  }
  std::vector<base::FilePath> dumps = FindDumps(temp_dir.GetPath());
  // Exactly two: one from the filter, one from the direct request.
  ASSERT_EQ(2u, dumps.size());
  for (const base::FilePath& dump : dumps) {
    std::string stream;
    // kRequesterStreamType and validity are checked as the handler writes them; dump_thread_id
    // must differ from the requester's id.
    ASSERT_TRUE(ReadUserStream(dump, kRequesterStreamType, &stream));
    ASSERT_EQ(sizeof(RequesterStream), stream.size());
    RequesterStream requester;
    memcpy(&requester, stream.data(), sizeof(requester));
    EXPECT_EQ(3u, requester.validity);
    // Written by the handler thread, not by the requesting thread.
    EXPECT_NE(requester.requesting_thread_id, requester.dump_thread_id);
  }
}

// The folder does not exist, so no dump can be written, and the failure goes to PreviousFilter.
TEST(ExceptionHandlerTest, MissingDumpFolderLeavesTheDecisionToThePrevious) {
  base::ScopedTempDir temp_dir;
  ASSERT_TRUE(temp_dir.CreateUniqueTempDir());
  ScopedPreviousFilter previous;
  ExceptionHandler handler(temp_dir.GetPath().Append(L"missing").value(),
                           nullptr, nullptr, nullptr,
                           ExceptionHandler::kHandlerException, MiniDumpNormal,
                           nullptr, nullptr, nullptr, nullptr, 0);
  DWORD thread_id = 0;
  EXPECT_EQ(kPreviousFilterResult,
            RunFilterOnOtherThread(ScopedPreviousFilter::Current(),
                                   EXCEPTION_ACCESS_VIOLATION, &thread_id));
}

// Counts the filter and minidump callbacks of an in-process handler.
struct CallbackLog {
  // Returning allow_dump false stops the handler before any dump is written.
  static bool Filter(void* context, EXCEPTION_POINTERS*, AssertionRecord*) {
    CallbackLog* self = static_cast<CallbackLog*>(context);
    ++self->filter_calls;
    return self->allow_dump;
  }
  // The returned verdict decides the filter's result even when the file was written.
  static bool OnMinidump(const wchar_t* folder, const wchar_t* id,
                         void* context, EXCEPTION_POINTERS*, AssertionRecord*,
                         bool succeeded) {
    CallbackLog* self = static_cast<CallbackLog*>(context);
    ++self->minidump_calls;
    self->succeeded = succeeded;
    self->id = id;
    return self->verdict;
  }
  bool allow_dump = true;
  bool verdict = true;
  int filter_calls = 0;
  int minidump_calls = 0;
  bool succeeded = false;
  std::wstring id;
};

// Traced case: in "callback overrules success", allow_dump is true, so one file is written.
// OnMinidump then returns false, and the result is kPreviousFilterResult.
TEST(ExceptionHandlerTest, FilterAndMinidumpCallbackDecide) {
  struct Case {
    const char* name;
    bool allow_dump;
    bool verdict;
    LONG expected_result;
    int expected_minidump_calls;
    size_t expected_files;
  };
  const Case kCases[] = {
      {"filter refuses", false, true, kPreviousFilterResult, 0, 0},
      {"callback overrules success", true, false, kPreviousFilterResult, 1, 1},
      {"callback confirms", true, true, EXCEPTION_EXECUTE_HANDLER, 1, 1},
  };
  for (const Case& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    base::ScopedTempDir temp_dir;
    ASSERT_TRUE(temp_dir.CreateUniqueTempDir());
    ScopedPreviousFilter previous;
    CallbackLog log;
    log.allow_dump = test_case.allow_dump;
    log.verdict = test_case.verdict;
    ExceptionHandler handler(temp_dir.GetPath().value(), &CallbackLog::Filter,
                             &CallbackLog::OnMinidump, &log,
                             ExceptionHandler::kHandlerException,
                             MiniDumpNormal, nullptr, nullptr, nullptr,
                             nullptr, 0);
    DWORD thread_id = 0;
    EXPECT_EQ(test_case.expected_result,
              RunFilterOnOtherThread(ScopedPreviousFilter::Current(),
                                     EXCEPTION_ACCESS_VIOLATION, &thread_id));
    EXPECT_EQ(1, log.filter_calls);
    EXPECT_EQ(test_case.expected_minidump_calls, log.minidump_calls);
    // Only checked when the callback ran: the id has 36 characters, as in the file name.
    if (log.minidump_calls) {
      EXPECT_TRUE(log.succeeded);
      EXPECT_EQ(36u, log.id.size());
    }
    EXPECT_EQ(test_case.expected_files, FindDumps(temp_dir.GetPath()).size());
  }
}

// Removal in reverse order is silent and restores the previous handlers. Removing the older
// handler first leaves the newer one installed. Removing the newer one then warns once and
// restores what the older one replaced.
TEST(ExceptionHandlerTest, WarnsOnceWhenRemovedOutOfOrder) {
  auto make_handler = [] {
    return std::make_unique<ExceptionHandler>(
        L"", nullptr, nullptr, nullptr, ExceptionHandler::kHandlerException,
        MiniDumpNormal, nullptr, nullptr, nullptr, nullptr, 0);
  };
  {
    ScopedPreviousFilter previous;
    // Capture starts before the handlers exist, so any warning they print is caught.
    testing::internal::CaptureStderr();
    auto first = make_handler();
    auto second = make_handler();
    // abort() and std::terminate are handled as well.
    EXPECT_TRUE(ScopedPreviousFilter::NoneOfThePreviousInstalled());
    second.reset();
    first.reset();
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_TRUE(ScopedPreviousFilter::PreviousInstalled());
  }
  {
    ScopedPreviousFilter previous;
    testing::internal::CaptureStderr();
    auto first = make_handler();
    auto second = make_handler();
    first.reset();
    // The newer handler stays installed.
    EXPECT_TRUE(ScopedPreviousFilter::NoneOfThePreviousInstalled());
    second.reset();
    EXPECT_EQ("warning: removing crash handler out of order\n",
              testing::internal::GetCapturedStderr());
    // What the first one replaced is back, not a handler of a removed one.
    EXPECT_TRUE(ScopedPreviousFilter::PreviousInstalled());
  }
}

}  // namespace
}  // namespace crash_reporter
