/*
 * Builds the plain-text crash report from a ProcessState: a header naming the product and crash
 * location, then each listed thread's info, registers and stack dump, then the module list and hex
 * dumps of the memory that register and stack values point at. BuildTextReport drives the steps.
 * For each thread it reads the stack, trims it, gets a byte budget and scans the register and
 * stack words for readable pointers. The areas around them go into one MemoryRangeSet shared by
 * all threads, which merges overlaps, and FormatMemoryDumps reads and prints those areas only
 * after the thread loop. Each section goes out through a write callback, and the first false
 * result stops the report.
 */
#include "desktop/windows/crash_reporter/reporter/report/text_crash_report.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <memory>

#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/windows/crash_reporter/reporter/report/module_info.h"
#include "desktop/windows/crash_reporter/reporter/report/process_memory_reader.h"
#include "desktop/windows/crash_reporter/reporter/report/process_state.h"
#include "desktop/windows/crash_reporter/reporter/report/report_file.h"
#include "desktop/windows/crash_reporter/reporter/report/thread_info.h"

namespace crash_reporter {

namespace {

// Reads are split at page boundaries, so a page that cannot be read marks only its own bytes as
// unreadable.
const uint64_t kPageSize = 4096;
// A stack pointer below the first page is not read at all.
const uintptr_t kLowestStackPointer = 4096;
// Extra bytes kept past the computed used part of a stack.
const uint32_t kStackSlack = 64;
// A value that points into a module gets 16 bytes dumped on each side; any other readable value
// gets 1024.
const uint64_t kModulePointerRadius = 16;
const uint64_t kPointerRadius = 1024;
// Bytes per row in both the stack dump and the memory dumps.
const size_t kRowBytes = 16;

// memcpy reads a 32-bit word from any byte offset without needing alignment.
uint32_t ReadWord(const uint8_t* bytes) {
  uint32_t word;
  memcpy(&word, bytes, sizeof(word));
  return word;
}

// Only printable ASCII (0x20 to 0x7E) is shown; every other byte prints as '.'.
char Printable(uint8_t byte) {
  return byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
}

bool InAnyModule(const std::vector<const ModuleInfo*>& modules,
                 uintptr_t address) {
  for (const ModuleInfo* module : modules) {
    if (module->Contains(address))
      return true;
  }
  return false;
}

// The 9 checked registers in the order the report prints them.
void ContextValues(const CONTEXT& context,
                   uint32_t values[kCheckedRegisterCount]) {
  const uint32_t registers[kCheckedRegisterCount] = {
      context.Eax, context.Ebx, context.Ecx, context.Edx, context.Esi,
      context.Edi, context.Ebp, context.Esp, context.Eip};
  memcpy(values, registers, sizeof(registers));
}

// The bytes of [start, end) read page by page; unreadable pages are marked.
void ReadInterval(MemoryReader* reader,
                  uint64_t start,
                  uint64_t end,
                  std::vector<uint8_t>* bytes,
                  std::vector<bool>* readable) {
  // The buffers start zeroed and marked unreadable, so any page whose read fails keeps that mark.
  bytes->assign(static_cast<size_t>(end - start), 0);
  readable->assign(bytes->size(), false);
  uint64_t chunk = start;
  while (chunk < end) {
    // Each chunk ends at the next page boundary or at |end|; for example, [0x1FF0, 0x2010) is read
    // as [0x1FF0, 0x2000) and then [0x2000, 0x2010).
    const uint64_t chunk_end =
        std::min(end, (chunk / kPageSize + 1) * kPageSize);
    size_t read = 0;
    const uint8_t* data =
        reader ? reader->Read(static_cast<uintptr_t>(chunk),
                              static_cast<size_t>(chunk_end - chunk), &read)
               : nullptr;
    if (data) {
      // The reported size is clamped to the chunk so that the memcpy stays inside the buffer.
      read = std::min(read, static_cast<size_t>(chunk_end - chunk));
      const size_t offset = static_cast<size_t>(chunk - start);
      memcpy(bytes->data() + offset, data, read);
      std::fill(readable->begin() + offset, readable->begin() + offset + read,
                true);
    }
    chunk = chunk_end;
  }
}

}  // namespace

MemoryRangeSet::MemoryRangeSet() = default;
MemoryRangeSet::~MemoryRangeSet() = default;

// Returns only the bytes newly covered. For example, with [10,20) and [30,40) stored, Add(15,35)
// merges all three into [10,40), takes away the 20 bytes covered before and returns 10, the gap
// [20,30). An empty or inverted interval returns 0.
uint64_t MemoryRangeSet::Add(uint64_t start, uint64_t end) {
  if (start >= end)
    return 0;
  uint64_t merged_start = start;
  uint64_t merged_end = end;
  uint64_t covered_before = 0;
  // The first interval that could touch [start, end): the one starting at or
  // before |start|, if it reaches |start|.
  auto it = ranges_.upper_bound(start);
  if (it != ranges_.begin()) {
    auto previous = std::prev(it);
    // Using >= means a range that ends exactly at |start| is merged too, so touching ranges become
    // one.
    if (previous->second >= start)
      it = previous;
  }
  // Likewise, a range that starts exactly at |end| is absorbed.
  while (it != ranges_.end() && it->first <= end) {
    merged_start = std::min(merged_start, it->first);
    merged_end = std::max(merged_end, it->second);
    covered_before += it->second - it->first;
    it = ranges_.erase(it);
  }
  ranges_[merged_start] = merged_end;
  const uint64_t added = (merged_end - merged_start) - covered_before;
  // total_ grows only by bytes not already covered, so it always equals the summed length of the
  // stored ranges.
  total_ += added;
  return added;
}

// The ranges come out in ascending start order, and no two of them overlap or touch.
std::vector<MemoryRangeSet::Range> MemoryRangeSet::ranges() const {
  std::vector<Range> result;
  for (const auto& range : ranges_)
    result.push_back({range.first, range.second});
  return result;
}

StackSnapshot::StackSnapshot() = default;
StackSnapshot::StackSnapshot(const StackSnapshot& other) = default;
StackSnapshot::~StackSnapshot() = default;

// The read starts at Esp rounded down to 4. Its length is the thread's stack size when that is
// between 1 and kMaxStackBytes, and kMaxStackBytes otherwise; a crashed thread reads at least
// kMinCrashedStackBytes. When a read fails, the end drops to the page boundary below it and the
// read is tried again. For example, start 0x12F010 with length 0x3000 retries with 0x2FF0 and then
// 0x1FF0, until it succeeds or the length reaches 0, which leaves no bytes.
StackSnapshot ReadThreadStack(const ThreadInfo& thread, MemoryReader* reader) {
  StackSnapshot stack;
  stack.start = thread.GetContext().Esp & ~static_cast<uintptr_t>(3);
  if (stack.start < kLowestStackPointer || !reader)
    return stack;
  const uint32_t stack_size = thread.GetStackSize();
  uint64_t length = stack_size >= 1 && stack_size <= kMaxStackBytes
                        ? stack_size
                        : kMaxStackBytes;
  if (thread.IsCrashed())
    length = std::max<uint64_t>(length, kMinCrashedStackBytes);
  while (length > 0) {
    size_t read = 0;
    const uint8_t* data =
        reader->Read(stack.start, static_cast<size_t>(length), &read);
    if (data) {
      // Never keep more than was asked for, even if the reader reports more.
      read = std::min(read, static_cast<size_t>(length));
      stack.bytes.assign(data, data + read);
      break;
    }
    const uint64_t end = stack.start + length;
    const uint64_t cut_end = ((end - 1) / kPageSize) * kPageSize;
    length = cut_end > stack.start ? cut_end - stack.start : 0;
  }
  return stack;
}

// When the stack size is known, trailing zero bytes are dropped, the rest is rounded up to 4 and
// kStackSlack is added: a last nonzero byte at index 0x52 gives 0x54 + 64 = 0x94. Otherwise the
// saved-EBP chain sets the depth. The result never exceeds the bytes read.
size_t TrimmedStackSize(const StackSnapshot& stack,
                        uint32_t stack_size,
                        uint32_t ebp) {
  const size_t read = stack.bytes.size();
  size_t keep = 0;
  if (stack_size > 0) {
    size_t used = read;
    while (used > 0 && stack.bytes[used - 1] == 0)
      --used;
    keep = (used + 3) / 4 * 4 + kStackSlack;
  } else {
    // Follow the saved frame pointers while they stay inside the stack and
    // grow; each frame holds the saved EBP and the return address.
    size_t deepest = 0;
    uint64_t frame = ebp;
    // A frame counts only when its 8 bytes lie inside the bytes read.
    while (frame >= stack.start && frame + 8 <= stack.start + read) {
      const size_t offset = static_cast<size_t>(frame - stack.start);
      deepest = offset + 8;
      const uint32_t next = ReadWord(&stack.bytes[offset]);
      // Frames must strictly increase, which also ensures that a looping chain ends.
      if (next <= frame)
        break;
      frame = next;
    }
    // At least kMinCrashedStackBytes is kept, even when EBP leads to no frame.
    keep = std::max<size_t>(kMinCrashedStackBytes, deepest) + kStackSlack;
  }
  return std::min(keep, read);
}

// The crashed thread gets -1, meaning no limit. Other threads share what is left of
// kTotalDumpBudget after earlier non-crashed threads, at most kThreadDumpBudget each. Once the
// rest falls below that cap, a thread gets half the rest, and the last listed thread gets all of
// it; with 600 bytes left, a thread that is not last gets 300.
int64_t ThreadDumpBudget(bool crashed,
                         size_t position,
                         size_t listed_count,
                         int64_t collected) {
  if (crashed)
    return -1;
  const int64_t rest = kTotalDumpBudget - collected;
  if (rest <= 0)
    return 0;
  if (rest > kThreadDumpBudget)
    return kThreadDumpBudget;
  return position + 1 == listed_count ? rest : rest / 2;
}

// Values that lie inside the thread's own stack [start, stack_end), or that cannot be read, are
// skipped. Each other value adds a range around itself to the shared set. The budget is checked
// before each value, so the last range added can take |left| below zero.
PointerScan ScanForPointers(const ProcessState& state,
                            const CONTEXT& context,
                            const StackSnapshot& stack,
                            size_t stack_size,
                            uint64_t stack_end,
                            int64_t budget,
                            MemoryRangeSet* ranges) {
  const std::vector<const ModuleInfo*> modules = state.GetModules();
  PointerScan scan;
  scan.context_candidates = kCheckedRegisterCount;
  // Only words in the trimmed part count: a kept size of 0x94 gives 37 candidates.
  scan.stack_candidates = std::min(stack_size, stack.bytes.size()) / 4;
  const bool unlimited = budget < 0;
  int64_t left = budget;

  auto check = [&](uint32_t value) {
    if (value >= stack.start && value < stack_end)
      return;
    if (!state.CanReadMemory(value))
      return;
    const uint64_t radius =
        InAnyModule(modules, value) ? kModulePointerRadius : kPointerRadius;
    // The clamp at 0 keeps small values from wrapping; the end is computed in 64 bits, so value +
    // radius cannot overflow.
    const uint64_t start = value > radius ? value - radius : 0;
    const uint64_t added = ranges->Add(start, uint64_t{value} + radius);
    // Only newly covered bytes are charged, so an area that an earlier thread already added costs
    // nothing.
    scan.collected += added;
    left -= static_cast<int64_t>(added);
  };

  uint32_t registers[kCheckedRegisterCount];
  ContextValues(context, registers);
  for (size_t i = 0; i < kCheckedRegisterCount && (unlimited || left > 0);
       ++i) {
    check(registers[i]);
    ++scan.checked_context_values;
  }
  for (size_t i = 0; i < scan.stack_candidates && (unlimited || left > 0);
       ++i) {
    check(ReadWord(&stack.bytes[i * 4]));
    ++scan.checked_stack_values;
  }
  return scan;
}

std::string FormatReportHeader(const MetadataSet& metadata,
                               const ProcessState& state) {
  std::string text = base::StringPrintf(
      "BRIVO-CRASHLOG V1 desktop%s %s %s windows  release\n",
      metadata.crash_log_product_suffix.c_str(), metadata.version.c_str(),
      metadata.build_number.c_str());
  const ModuleInfo* module = state.GetCrashingModule();
  // "<no name>" is used when there is no crashing module or its name is empty.
  const std::string name = module && !module->GetName().empty()
                               ? base::WideToUTF8(module->GetName())
                               : std::string("<no name>");
  const std::string code =
      base::StringPrintf("%X", static_cast<unsigned>(state.GetExceptionCode()));
  base::StringAppendF(&text, "%s caused exception %s at address %08IX ",
                      name.c_str(), code.c_str(), state.GetExceptionAddress());
  // The base prints as 0 when no module holds the exception address.
  base::StringAppendF(&text, "(Base: %08IX)\n",
                      module ? module->GetBaseAddress() : uintptr_t{0});
  // The metadata section appears only when there are entries.
  if (!metadata.list.empty()) {
    text += "\nmetadata:\n";
    for (const auto& entry : metadata.list) {
      base::StringAppendF(&text, "%s=\"%s\"\n", entry.first.c_str(),
                          entry.second.c_str());
    }
  }
  return text;
}

// "(all)" marks a count that reached its candidate total, meaning the budget did not stop the
// scan.
std::string FormatThreadInfo(const ThreadInfo& thread,
                             const PointerScan& scan) {
  const unsigned id = thread.GetThreadId();
  return base::StringPrintf(
      "\nThread: %08X\n"
      "\nThreadInfo: %08X\nPriority=%08X\nCrashed=%d\n"
      "checked_context_values=%Iu%s\nchecked_stack_values=%Iu%s\n",
      id, id, static_cast<unsigned>(thread.GetPriority()),
      thread.IsCrashed() ? 1 : 0, scan.checked_context_values,
      scan.checked_context_values == scan.context_candidates ? " (all)" : "",
      scan.checked_stack_values,
      scan.checked_stack_values == scan.stack_candidates ? " (all)" : "");
}

std::string FormatRegisters(DWORD thread_id, const CONTEXT& context) {
  std::string text = base::StringPrintf(
      "\nRegisters: %08X\n"
      "EAX=%08X   EBX=%08X   ECX=%08X   EDX=%08X   ESI=%08X\n"
      "EDI=%08X   EBP=%08X   ESP=%08X   EIP=%08X FLAGS=%08X\n"
      "CS=%04X   DS=%04X   SS=%04X   ES=%04X   FS=%04X   GS=%04X\n",
      static_cast<unsigned>(thread_id), static_cast<unsigned>(context.Eax),
      static_cast<unsigned>(context.Ebx), static_cast<unsigned>(context.Ecx),
      static_cast<unsigned>(context.Edx), static_cast<unsigned>(context.Esi),
      static_cast<unsigned>(context.Edi), static_cast<unsigned>(context.Ebp),
      static_cast<unsigned>(context.Esp), static_cast<unsigned>(context.Eip),
      static_cast<unsigned>(context.EFlags),
      static_cast<unsigned>(context.SegCs),
      static_cast<unsigned>(context.SegDs),
      static_cast<unsigned>(context.SegSs),
      static_cast<unsigned>(context.SegEs),
      static_cast<unsigned>(context.SegFs),
      static_cast<unsigned>(context.SegGs));
  base::StringAppendF(&text, "\nFPU stack: %08X\n",
                      static_cast<unsigned>(thread_id));
  // The x87 register area holds eight 10-byte registers, each a 64-bit mantissa followed by the
  // 16-bit sign and exponent; each register prints as exponent, high word, low word.
  const uint8_t* area = context.FloatSave.RegisterArea;
  for (int i = 0; i < 8; ++i) {
    const uint8_t* reg = area + i * 10;
    uint16_t exponent;
    memcpy(&exponent, reg + 8, sizeof(exponent));
    base::StringAppendF(&text, "%04X%08X%08X", exponent,
                        static_cast<unsigned>(ReadWord(reg + 4)),
                        static_cast<unsigned>(ReadWord(reg)));
    // The eight registers are printed as rows of three, three and two.
    text += (i == 2 || i == 5) ? "\n" : " ";
  }
  base::StringAppendF(&text, "SW=%04X CW=%04X\n",
                      static_cast<unsigned>(context.FloatSave.StatusWord),
                      static_cast<unsigned>(context.FloatSave.ControlWord));
  return text;
}

// Each row shows 16 bytes as four words and then their characters. Starting at |ebp|, the word at
// the current link address gets '>' and its value becomes the next link; for example, with ebp at
// start+0x20, the word at +0x20 is marked and the address it holds is looked for next. A word cut
// off by |size| prints as 10 spaces, the width of a printed word.
std::string FormatStackDump(DWORD thread_id,
                            const StackSnapshot& stack,
                            size_t size,
                            uint32_t ebp) {
  size = std::min(size, stack.bytes.size());
  std::string text = base::StringPrintf("\nStack dump: %08X\n",
                                        static_cast<unsigned>(thread_id));
  uint64_t next_link = ebp;
  for (size_t row = 0; row < size; row += kRowBytes) {
    base::StringAppendF(&text, "%08IX ", stack.start + row);
    for (size_t word = row; word < row + kRowBytes; word += 4) {
      if (word + 4 > size) {
        text.append(10, ' ');
        continue;
      }
      const uint64_t address = uint64_t{stack.start} + word;
      const uint32_t value = ReadWord(&stack.bytes[word]);
      const bool link = address == next_link;
      if (link)
        next_link = value;
      base::StringAppendF(&text, "%c%08IX ", link ? '>' : ' ',
                          static_cast<uintptr_t>(value));
    }
    text += ' ';
    for (size_t i = row; i < std::min(row + kRowBytes, size); ++i)
      text += Printable(stack.bytes[i]);
    text += '\n';
  }
  return text;
}

std::string FormatModules(const std::vector<const ModuleInfo*>& modules) {
  std::string text = "\nUsed DLLs:\n";
  for (const ModuleInfo* module : modules) {
    // Modules with empty names are left out of the list.
    if (module->GetName().empty())
      continue;
    base::StringAppendF(
        &text, "%-26s %-46s Base: %08IX Size: %08X Timestamp: %08X\n",
        base::WideToUTF8(module->GetName()).c_str(),
        base::WideToUTF8(module->GetPath()).c_str(), module->GetBaseAddress(),
        static_cast<unsigned>(module->GetSize()),
        static_cast<unsigned>(module->GetTimeStamp()));
  }
  return text;
}

// Rows with no readable byte are left out; unreadable bytes in a printed row appear as blanks in
// both the hex and the text columns.
std::string FormatMemoryRows(uintptr_t start,
                             const std::vector<uint8_t>& bytes,
                             const std::vector<bool>& readable) {
  std::string text;
  for (size_t row = 0; row < bytes.size(); row += kRowBytes) {
    const size_t row_end = std::min(row + kRowBytes, bytes.size());
    if (std::find(readable.begin() + row, readable.begin() + row_end, true) ==
        readable.begin() + row_end) {
      continue;
    }
    base::StringAppendF(&text, "%08IX", start + row);
    for (size_t i = 0; i < kRowBytes; ++i) {
      // Two spaces before every fourth byte group the hex into 32-bit words.
      text += (i % 4 == 0) ? "  " : " ";
      const size_t index = row + i;
      if (index < row_end && readable[index])
        base::StringAppendF(&text, "%02X", bytes[index]);
      else
        text += "  ";
    }
    text += ' ';
    for (size_t i = row; i < row_end; ++i)
      text += readable[i] ? Printable(bytes[i]) : ' ';
    text += '\n';
  }
  return text;
}

// Only the two edges of each range are checked: if the first byte cannot be read, the start moves
// up to the next page, and if the last byte cannot be read, the end moves down. For example,
// [0x7FFC00, 0x801000) with an unreadable first page starts at 0x800000. Pages inside the range
// are marked by ReadInterval.
std::string FormatMemoryDumps(const ProcessState& state,
                              const MemoryRangeSet& ranges) {
  std::string text = "\nMemory dumps:\n";
  std::unique_ptr<MemoryReader> reader = state.CreateMemoryReader();
  bool first = true;
  for (const MemoryRangeSet::Range& range : ranges.ranges()) {
    uint64_t start = range.start;
    uint64_t end = range.end;
    if (!state.CanReadMemory(static_cast<uintptr_t>(start)))
      start = (start + kPageSize - 1) / kPageSize * kPageSize;
    if (!state.CanReadMemory(static_cast<uintptr_t>(end - 1)))
      end = end / kPageSize * kPageSize;
    if (start >= end)
      continue;
    std::vector<uint8_t> bytes;
    std::vector<bool> readable;
    ReadInterval(reader.get(), start, end, &bytes, &readable);
    const std::string rows =
        FormatMemoryRows(static_cast<uintptr_t>(start), bytes, readable);
    if (rows.empty())
      continue;
    // A blank line separates consecutive dumps.
    if (!first)
      text += '\n';
    first = false;
    text += rows;
  }
  return text;
}

bool BuildTextReport(const ProcessState& state,
                     const MetadataSet& metadata,
                     const std::function<bool(const std::string&)>& write) {
  if (!write(FormatReportHeader(metadata, state)))
    return false;

  const std::vector<const ThreadInfo*> threads = state.GetThreads();
  std::vector<const ThreadInfo*> listed;
  for (size_t i = 0; i < threads.size(); ++i) {
    // The first kMaxListedThreads threads are listed, plus the crashed thread wherever it appears.
    if (i < kMaxListedThreads || threads[i]->IsCrashed())
      listed.push_back(threads[i]);
  }

  // One reader serves every stack read in the loop.
  std::unique_ptr<MemoryReader> reader = state.CreateMemoryReader();
  MemoryRangeSet ranges;
  int64_t collected_by_others = 0;
  for (size_t position = 0; position < listed.size(); ++position) {
    const ThreadInfo& thread = *listed[position];
    const CONTEXT& context = thread.GetContext();
    const StackSnapshot stack = ReadThreadStack(thread, reader.get());
    const size_t kept =
        TrimmedStackSize(stack, thread.GetStackSize(), context.Ebp);
    // The larger of the reported stack size and the bytes read, so that pointers into any part of
    // the thread's own stack are skipped.
    const uint64_t stack_end =
        uint64_t{stack.start} +
        std::max<uint64_t>(thread.GetStackSize(), stack.bytes.size());
    const int64_t budget = ThreadDumpBudget(thread.IsCrashed(), position,
                                            listed.size(), collected_by_others);
    const PointerScan scan = ScanForPointers(state, context, stack, kept,
                                             stack_end, budget, &ranges);
    // The crashed thread's bytes do not count against the budget that the other threads share.
    if (!thread.IsCrashed())
      collected_by_others += static_cast<int64_t>(scan.collected);

    const DWORD id = thread.GetThreadId();
    // Each section is written as soon as it is built, and the first failed write ends the report.
    if (!write(FormatThreadInfo(thread, scan)) ||
        !write(FormatRegisters(id, context)) ||
        !write(FormatStackDump(id, stack, kept, context.Ebp))) {
      return false;
    }
  }

  // Modules and memory dumps come last, because the ranges are only complete after every thread
  // has been scanned.
  return write(FormatModules(state.GetModules())) &&
         write(FormatMemoryDumps(state, ranges));
}

// The callback always returns true, so this overload returns true once |report| holds the full
// text.
bool BuildTextReport(const ProcessState& state,
                     const MetadataSet& metadata,
                     std::string* report) {
  report->clear();
  return BuildTextReport(state, metadata, [report](const std::string& text) {
    report->append(text);
    return true;
  });
}

// Mode "w" opens the file in text mode, so the CRT writes each "\n" as "\r\n".
bool WriteTextReport(const std::string& report, const base::FilePath& path) {
  return WriteReportFile(path, L"w", [&report](FILE* file) {
    return fwrite(report.data(), 1, report.size(), file) == report.size();
  });
}

}  // namespace crash_reporter
