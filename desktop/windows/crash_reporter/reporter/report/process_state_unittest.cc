/*
 * Tests ProcessStateImpl against a real child process that has raised an exception and waits in
 * its handler, along with direct tests of fallback-module parsing, device-path conversion, stack
 * size from a memory region and ProcessMemoryReader's cap on failure logging. CrashedChild
 * launches the fixture with a pipe as its standard handles and reads back one line holding the
 * three values that Init needs. The child is terminated when the helper is destroyed, so each test
 * keeps it in scope for as long as a state reads from it. BadLengthProcessState overrides the
 * snapshot hook so that Init has to take the fallback-module path.
 */
#include "desktop/windows/crash_reporter/reporter/report/process_state.h"

#include <windows.h>
#include <stdio.h>

#include <algorithm>
#include <memory>
#include <string>

#include "base/process/launch.h"
#include "base/process/process.h"
#include "base/strings/string_util.h"
#include "base/strings/stringprintf.h"
#include "base/win/scoped_handle.h"
#include "desktop/product/scoped_log_capture_for_testing.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"

namespace crash_reporter {
namespace {

// The exception code the fixture program is expected to raise; the crashed-child test compares
// GetExceptionCode against it.
constexpr DWORD kChildExceptionCode = 0xE0C0FFEE;

// The fixture program, waiting in its exception handler; terminated when
// destroyed.
class CrashedChild {
 public:
  // Returns false when the pipe cannot be made, the launch fails or the child's line does not
  // parse; on true the three address and id fields hold the child's values.
  bool Start() {
    // The handles must be inheritable so the child can receive the write end; the read end has its
    // inherit flag cleared just below, so only the write end reaches the child.
    SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &inheritable, 0))
      return false;
    base::win::ScopedHandle reader(read_end);
    base::win::ScopedHandle writer(write_end);
    ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    // handles_to_inherit limits inheritance to the handles listed, here only the write end.
    base::HandlesToInheritVector inherited = {write_end};
    base::LaunchOptions options;
    options.handles_to_inherit = &inherited;
    options.stdout_handle = write_end;
    options.stderr_handle = write_end;
    options.stdin_handle = write_end;
    path_ = base::test::WinePathFromBuildPath(CRASH_STATE_CHILD_PATH).value();
    // The path is quoted so that spaces in it do not split the command line.
    process_ = base::LaunchProcess(L"\"" + path_ + L"\"", options);
    // The parent's copy of the write end has to be closed, or ReadFile would never report end of
    // file and the loop below could block forever on a child that exits without writing.
    writer.Close();
    if (!process_.IsValid())
      return false;
    // The child's one line says that it is ready.
    std::string line;
    char c;
    DWORD read = 0;
    // Reads one byte at a time until a newline, end of file or a failed read; the newline is not
    // stored.
    while (::ReadFile(reader.Get(), &c, 1, &read, nullptr) && read == 1 &&
           c != '\n') {
      line.push_back(c);
    }
    // unsigned long is 32 bits on Windows, which matches %lx and the 32-bit child process these
    // tests assume.
    unsigned long pointers = 0, thread_id_address = 0, thread_id = 0;
    // A line such as "12ff40 403010 1a4" yields all three values; any line with fewer hex fields
    // returns false, and the destructor then ends the child.
    if (sscanf(line.c_str(), "%lx %lx %lx", &pointers, &thread_id_address,
               &thread_id) != 3) {
      return false;
    }
    exception_pointers_address_ = pointers;
    thread_id_address_ = thread_id_address;
    crashed_thread_id_ = thread_id;
    return true;
  }

  // Terminate waits for the exit, so no child outlives its test.
  ~CrashedChild() {
    if (process_.IsValid())
      process_.Terminate(0, true);
  }

  DWORD pid() const { return ::GetProcessId(process_.Handle()); }
  const std::wstring& path() const { return path_; }
  uintptr_t exception_pointers_address() const {
    return exception_pointers_address_;
  }
  uintptr_t thread_id_address() const { return thread_id_address_; }
  DWORD crashed_thread_id() const { return crashed_thread_id_; }

 private:
  base::Process process_;
  std::wstring path_;
  uintptr_t exception_pointers_address_ = 0;
  uintptr_t thread_id_address_ = 0;
  DWORD crashed_thread_id_ = 0;
};

// A state whose module snapshot always fails with ERROR_BAD_LENGTH.
class BadLengthProcessState : public ProcessStateImpl {
 public:
  // Counts snapshot attempts so the test can check how many times Init retried.
  int snapshot_calls = 0;

 protected:
  // Each call sets ERROR_BAD_LENGTH, the error Init retries on up to kModuleSnapshotTries times,
  // so every try fails.
  HANDLE CreateModuleSnapshot(DWORD) override {
    ++snapshot_calls;
    ::SetLastError(ERROR_BAD_LENGTH);
    return INVALID_HANDLE_VALUE;
  }
};

// Windows paths and module names can differ in letter case, so only the ASCII-case-insensitive
// suffix is compared.
bool EndsWithName(const std::wstring& path, const wchar_t* name) {
  return base::EndsWith(path, name, base::CompareCase::INSENSITIVE_ASCII);
}

TEST(ProcessStateTest, CollectsStateOfACrashedChild) {
  CrashedChild child;
  ASSERT_TRUE(child.Start());
  ProcessStateImpl state;
  // With empty fallback text, every module has to come from a real snapshot of the child.
  ASSERT_TRUE(state.Init(child.pid(), child.exception_pointers_address(),
                         child.thread_id_address(), L""));

  EXPECT_EQ(kChildExceptionCode, state.GetExceptionCode());
  EXPECT_EQ(nullptr, state.GetExceptionName());
  ASSERT_TRUE(state.GetCrashingModule());
  // The crashing module must be the one whose range holds the exception address.
  EXPECT_TRUE(state.GetCrashingModule()->Contains(state.GetExceptionAddress()));

  // The program's own module, with its file's version data.
  const ModuleInfo* main = state.main_module();
  ASSERT_TRUE(main);
  EXPECT_TRUE(EndsWithName(main->GetPath(), L"crash_state_child.exe"))
      << main->GetPath();
  EXPECT_TRUE(base::EqualsCaseInsensitiveASCII(main->GetName(),
                                         L"crash_state_child.exe"));
  EXPECT_GT(main->GetSize(), 0u);
  EXPECT_EQ(main->GetBaseAddress(), main->GetImageBase());
  EXPECT_TRUE(main->Contains(main->GetEntryWord()));
  const auto* main_impl = static_cast<const ModuleInfoImpl*>(main);
  // The file version and the original file name are expected to match the fixture program's
  // version data.
  EXPECT_EQ("7.8.9.10", main_impl->file_version());
  EXPECT_EQ("crash_state_child.exe", main_impl->original_file_name());
  auto modules = state.GetModules();
  EXPECT_TRUE(std::any_of(modules.begin(), modules.end(), [](auto* module) {
    return base::EqualsCaseInsensitiveASCII(module->GetName(), L"kernel32.dll");
  }));

  // The crashed thread first, then the two idle ones.
  auto threads = state.GetThreads();
  // At least three threads: the crashed one and the two idle threads the child keeps.
  ASSERT_GE(threads.size(), 3u);
  EXPECT_TRUE(threads[0]->IsCrashed());
  EXPECT_EQ(child.crashed_thread_id(), threads[0]->GetThreadId());
  EXPECT_GT(threads[0]->GetStackSize(), 0u);
  for (size_t i = 1; i < threads.size(); ++i) {
    EXPECT_FALSE(threads[i]->IsCrashed());
    EXPECT_NE(child.crashed_thread_id(), threads[i]->GetThreadId());
    // A nonzero Esp shows that a context was captured for each thread that did not crash.
    EXPECT_NE(0u, threads[i]->GetContext().Esp);
    EXPECT_GT(threads[i]->GetStackSize(), 0u);
  }

  EXPECT_GT(state.memory_counters().working_set_size, 0u);
  EXPECT_TRUE(state.CanReadMemory(child.thread_id_address()));
  // No negative case here: Wine's ReadProcessMemory reads reserved and
  // no-access pages of another process too.
  std::unique_ptr<MemoryReader> reader = state.CreateMemoryReader();
  ASSERT_TRUE(reader);
  size_t bytes_read = 0;
  // Reading back the crashed thread's id from the child's memory shows that the reader reads the
  // other process, not this one.
  const uint8_t* bytes = reader->Read(child.thread_id_address(), 4,
                                      &bytes_read);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(4u, bytes_read);
  EXPECT_EQ(child.crashed_thread_id(),
            *reinterpret_cast<const DWORD*>(bytes));
}

// The last page of a 32-bit process's address space, never mapped. Under
// Wine a reserved, uncommitted region reads as if committed, and a fixed high
// address such as 0xFFFF0000 is sometimes mapped.
const uintptr_t kUnmappable = 0xFFFFF000u;

// Covers both cases in which Init is documented to return false: the process cannot be opened, or
// the crashed thread cannot be read.
TEST(ProcessStateTest, FailsWithoutProcessOrCrashedThread) {
  ProcessStateImpl no_process;
  // A process id that is expected not to exist, with placeholder addresses.
  EXPECT_FALSE(no_process.Init(0xFFFFFFF0u, 0x1000, 0x1000, L""));

  CrashedChild child;
  ASSERT_TRUE(child.Start());
  // Captures the warnings Init logs so that the failure message can be checked.
  brivo::ScopedLogCaptureForTesting log;
  ProcessStateImpl bad_thread_id;
  // The exception pointers are valid, but the thread-id address is not readable.
  EXPECT_FALSE(bad_thread_id.Init(child.pid(),
                                  child.exception_pointers_address(),
                                  kUnmappable, L""));
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING,
                           "Could not read ID of crashed thread"));
  // The pointers variable read as a pointer to nowhere.
  ProcessStateImpl bad_pointers;
  // The thread-id address is valid, but the pointers address is not readable.
  EXPECT_FALSE(bad_pointers.Init(child.pid(), kUnmappable,
                                 child.thread_id_address(), L""));
}

TEST(ProcessStateTest, FallbackModulesAfterTenBadLengthSnapshots) {
  CrashedChild child;
  ASSERT_TRUE(child.Start());
  // Two entries in the "name:base:size:path::" form; the first carries the child's real path, so
  // it becomes the main module, since the main module is chosen by path.
  const std::wstring fallback = base::StringPrintf(
      L"crash_state_child.exe:400000:2000:%ls::kernel32.dll:7b000000:"
      L"1000:C:\\windows\\system32\\kernel32.dll::",
      child.path().c_str());
  brivo::ScopedLogCaptureForTesting log;
  BadLengthProcessState state;
  ASSERT_TRUE(state.Init(child.pid(), child.exception_pointers_address(),
                         child.thread_id_address(), fallback));
  // Exactly kModuleSnapshotTries snapshot calls are made before Init falls back.
  EXPECT_EQ(10, state.snapshot_calls);
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "Using fallback modules"));
  // The warning from the last try shows the retry count has run down to zero.
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING,
                           "TH32CS_SNAPMODULE failed, retries_left=0"));
  auto modules = state.GetModules();
  ASSERT_EQ(2u, modules.size());
  // The fallback entry whose path matches the program becomes the main module, and it keeps the
  // base and size given in the text.
  EXPECT_EQ(modules[0], state.main_module());
  EXPECT_EQ(0x400000u, modules[0]->GetBaseAddress());
  EXPECT_EQ(0x2000u, modules[0]->GetSize());
  EXPECT_EQ(L"kernel32.dll", modules[1]->GetName());
}

TEST(ProcessStateTest, ParseFallbackModules) {
  // "broken" has too few fields and b.dll has a base that is not hex, so both are dropped; c.dll
  // has no trailing "::" and is still parsed.
  auto modules = ParseFallbackModules(
      L"a.exe:400000:1F000:C:\\dir\\a.exe::"
      L"broken::"
      L"b.dll:zz:10:C:\\b.dll::"
      L"c.dll:10000000:2000:C:\\c.dll");
  ASSERT_EQ(2u, modules.size());
  EXPECT_EQ(L"a.exe", modules[0].name);
  EXPECT_EQ(0x400000u, modules[0].base);
  EXPECT_EQ(0x1F000u, modules[0].size);
  EXPECT_EQ(L"C:\\dir\\a.exe", modules[0].path);
  EXPECT_EQ(L"c.dll", modules[1].name);
  EXPECT_EQ(L"C:\\c.dll", modules[1].path);
  // Empty text yields no modules.
  EXPECT_TRUE(ParseFallbackModules(L"").empty());
}

// Drive C's device name is also a string prefix of the HarddiskVolume10 path, so the second case
// checks that the conversion picks D and does not split a path component; a device with no drive
// and an empty path both return false.
TEST(ProcessStateTest, ConvertDevicePath) {
  const std::vector<std::pair<std::wstring, std::wstring>> drives = {
      {L"C:", L"\\Device\\HarddiskVolume1"},
      {L"D:", L"\\Device\\HarddiskVolume10"},
  };
  const struct {
    const wchar_t* device_path;
    const wchar_t* drive_path;  // null: not converted
  } kCases[] = {
      {L"\\Device\\HarddiskVolume1\\x\\a.exe", L"C:\\x\\a.exe"},
      {L"\\Device\\HarddiskVolume10\\b.exe", L"D:\\b.exe"},
      {L"\\Device\\HarddiskVolume2\\c.exe", nullptr},
      {L"", nullptr},
  };
  for (const auto& test : kCases) {
    std::wstring converted;
    EXPECT_EQ(test.drive_path != nullptr,
              ConvertDevicePath(test.device_path, drives, &converted))
        << test.device_path;
    if (test.drive_path) {
      EXPECT_EQ(test.drive_path, converted);
    }
  }
}

// The region spans 0x100000 to 0x102000. A stack pointer at 0x101F00 gives 0x100, and one at the
// base gives the whole 0x2000. Each other case gives 0: a guard page, reserved memory, image
// memory, read-only memory, a pointer below the base, or a region query that returned 0.
TEST(ThreadInfoTest, StackSizeFromRegion) {
  const uintptr_t kBase = 0x100000;
  const struct {
    DWORD state;
    DWORD type;
    DWORD protect;
    uintptr_t stack_pointer;
    SIZE_T result;
    uint32_t expected;
  } kCases[] = {
      {MEM_COMMIT, MEM_PRIVATE, PAGE_READWRITE, kBase + 0x1F00,
       sizeof(MEMORY_BASIC_INFORMATION), 0x100},
      {MEM_COMMIT, MEM_PRIVATE, PAGE_READWRITE, kBase,
       sizeof(MEMORY_BASIC_INFORMATION), 0x2000},
      // A stack pointer in the guard page.
      {MEM_COMMIT, MEM_PRIVATE, PAGE_READWRITE | PAGE_GUARD, kBase + 0x1F00,
       sizeof(MEMORY_BASIC_INFORMATION), 0},
      {MEM_RESERVE, MEM_PRIVATE, PAGE_READWRITE, kBase + 0x1F00,
       sizeof(MEMORY_BASIC_INFORMATION), 0},
      {MEM_COMMIT, MEM_IMAGE, PAGE_READWRITE, kBase + 0x1F00,
       sizeof(MEMORY_BASIC_INFORMATION), 0},
      {MEM_COMMIT, MEM_PRIVATE, PAGE_READONLY, kBase + 0x1F00,
       sizeof(MEMORY_BASIC_INFORMATION), 0},
      {MEM_COMMIT, MEM_PRIVATE, PAGE_READWRITE, kBase - 4,
       sizeof(MEMORY_BASIC_INFORMATION), 0},
      {MEM_COMMIT, MEM_PRIVATE, PAGE_READWRITE, kBase + 0x1F00, 0, 0},
  };
  for (const auto& test : kCases) {
    MEMORY_BASIC_INFORMATION region = {};
    region.BaseAddress = reinterpret_cast<void*>(kBase);
    region.RegionSize = 0x2000;
    region.State = test.state;
    region.Type = test.type;
    region.Protect = test.protect;
    EXPECT_EQ(test.expected,
              ThreadInfoImpl::StackSizeFromRegion(test.stack_pointer, region,
                                                  test.result))
        << std::hex << test.state << " " << test.type << " " << test.protect;
  }
}

TEST(ProcessMemoryReaderTest, ReadsAndLimitsFailureLogging) {
  // A reader on this process, so a local buffer can be read and compared.
  ProcessMemoryReader reader(::GetCurrentProcess());
  const char kText[] = "abcdefgh";
  size_t bytes_read = 0;
  const uint8_t* bytes =
      reader.Read(reinterpret_cast<uintptr_t>(kText), sizeof(kText),
                  &bytes_read);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(sizeof(kText), bytes_read);
  EXPECT_STREQ(kText, reinterpret_cast<const char*>(bytes));

  brivo::ScopedLogCaptureForTesting log;
  // 101 failed reads: the first 100 are logged, the limit message follows the 100th, and the 101st
  // logs nothing.
  for (int i = 1; i <= 101; ++i) {
    EXPECT_FALSE(reader.Read(kUnmappable, 16, &bytes_read));
    EXPECT_EQ(0u, bytes_read);
    // After 99 failures the limit has not been reached, so no limit message may be logged yet.
    if (i == 99) {
      EXPECT_FALSE(log.Contains(logging::LOG_WARNING, "Reached limit"));
    }
  }
  EXPECT_EQ(101, reader.failed_reads());
  // 100 failures, the limit message right after the 100th, none after it.
  ASSERT_EQ(101u, log.lines().size());
  // The 100th failure is still logged, with the address shown as lowercase hex.
  EXPECT_NE(std::string::npos,
            log.lines()[99].message.find(
                "ReadProcessMemory failed for address 0xfffff000 and size 16"));
  EXPECT_NE(std::string::npos,
            log.lines()[100].message.find(
                "Reached limit of logged memory read errors"));
}

}  // namespace
}  // namespace crash_reporter
