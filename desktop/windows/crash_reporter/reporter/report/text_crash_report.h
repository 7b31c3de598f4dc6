// The plain-text crash report of a crashed process: a header, the crash
// metadata, every thread with its registers and a bounded piece of its
// stack, the loaded modules, and small memory dumps around the addresses
// that registers and stacks point at.
//
//   std::string report;
//   crash_reporter::BuildTextReport(state, MakeClientMetadataSet(...),
//                                   &report);
//   crash_reporter::WriteTextReport(report, path);
//
// The pieces are pure functions over the process-state interfaces, so that
// tests can compare exact text.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_TEXT_CRASH_REPORT_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_TEXT_CRASH_REPORT_H_

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "desktop/windows/crash_reporter/reporter/report/crash_metadata_set.h"

namespace crash_reporter {

class MemoryReader;
class ModuleInfo;
class ProcessState;
class ThreadInfo;

// Memory-dump budget of all threads but the crashed one, and of one thread.
constexpr int64_t kTotalDumpBudget = 614400;
constexpr int64_t kThreadDumpBudget = 61440;
// Threads listed whether or not they crashed.
constexpr size_t kMaxListedThreads = 499;
// Stack bytes read per thread: at most, and at least for the crashed one.
constexpr uint32_t kMaxStackBytes = 8192;
constexpr uint32_t kMinCrashedStackBytes = 512;
// Registers whose values are checked for pointers (EAX to EIP).
constexpr size_t kCheckedRegisterCount = 9;

// Disjoint address intervals [start, end) in ascending order; adding one
// merges it with every interval it overlaps or touches.
class MemoryRangeSet {
 public:
  struct Range {
    uint64_t start;
    uint64_t end;
  };

  MemoryRangeSet();
  ~MemoryRangeSet();

  // Adds [start, end); returns the number of bytes not covered before.
  uint64_t Add(uint64_t start, uint64_t end);

  uint64_t total() const { return total_; }
  std::vector<Range> ranges() const;

 private:
  std::map<uint64_t, uint64_t> ranges_;  // start -> end
  uint64_t total_ = 0;
};

// A piece of a thread's stack read out of the crashed process.
struct StackSnapshot {
  StackSnapshot();
  StackSnapshot(const StackSnapshot& other);
  ~StackSnapshot();

  uintptr_t start = 0;
  std::vector<uint8_t> bytes;
};

// Reads the stack of |thread| from its stack pointer (rounded down to 4):
// the thread's stack size when it is 1 to 8192 bytes, else 8192, at least
// 512 for a crashed thread. A failed read is retried cut back to the page
// boundary before its end. Empty for a stack pointer below 4096.
StackSnapshot ReadThreadStack(const ThreadInfo& thread, MemoryReader* reader);

// How many bytes of |stack| the report keeps. With a known |stack_size|: up
// to the last nonzero byte, rounded up to 4, plus 64. Otherwise: the deeper
// of 512 bytes and the frame-pointer chain from |ebp|, plus 64. Never more
// than was read.
size_t TrimmedStackSize(const StackSnapshot& stack,
                        uint32_t stack_size,
                        uint32_t ebp);

// Memory-dump budget of the thread at |position| of |listed_count| listed
// threads, when the non-crashed threads before it took |collected| bytes.
// Negative for unlimited (a crashed thread).
int64_t ThreadDumpBudget(bool crashed,
                         size_t position,
                         size_t listed_count,
                         int64_t collected);

// What one thread added to the memory ranges.
struct PointerScan {
  size_t checked_context_values = 0;
  size_t context_candidates = 0;
  size_t checked_stack_values = 0;
  size_t stack_candidates = 0;
  // Bytes newly covered.
  uint64_t collected = 0;
};

// Adds, for the first 9 register values and then every 32-bit word of
// |stack|'s first |stack_size| bytes, while |budget| (negative: unlimited)
// lasts, the memory around each value that points outside the thread's
// stack [stack.start, stack_end) at readable memory: 16 bytes on each side
// within a module, else 1024.
PointerScan ScanForPointers(const ProcessState& state,
                            const CONTEXT& context,
                            const StackSnapshot& stack,
                            size_t stack_size,
                            uint64_t stack_end,
                            int64_t budget,
                            MemoryRangeSet* ranges);

// The report's sections, in report order.
std::string FormatReportHeader(const MetadataSet& metadata,
                               const ProcessState& state);
std::string FormatThreadInfo(const ThreadInfo& thread, const PointerScan& scan);
std::string FormatRegisters(DWORD thread_id, const CONTEXT& context);
// Rows of 16 bytes of the first |size| bytes of |stack|, marking the
// frame-pointer chain that starts at |ebp|.
std::string FormatStackDump(DWORD thread_id,
                            const StackSnapshot& stack,
                            size_t size,
                            uint32_t ebp);
std::string FormatModules(const std::vector<const ModuleInfo*>& modules);
// One dumped interval; |readable| tells which of |bytes| could be read.
std::string FormatMemoryRows(uintptr_t start,
                             const std::vector<uint8_t>& bytes,
                             const std::vector<bool>& readable);
std::string FormatMemoryDumps(const ProcessState& state,
                              const MemoryRangeSet& ranges);

// Produces the report piece by piece into |write|; stops with false as soon
// as |write| fails.
bool BuildTextReport(const ProcessState& state,
                     const MetadataSet& metadata,
                     const std::function<bool(const std::string&)>& write);

// The whole report as one text.
bool BuildTextReport(const ProcessState& state,
                     const MetadataSet& metadata,
                     std::string* report);

// Writes a built |report| to |path| (text mode); the file is deleted when
// the write fails.
bool WriteTextReport(const std::string& report, const base::FilePath& path);

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_TEXT_CRASH_REPORT_H_
