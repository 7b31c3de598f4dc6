/*
 * Tests the plain-text crash report against a made-up process, comparing each section and the
 * whole report as exact text. FakeMemory holds the readable regions, and FakeReader and
 * FakeProcessState both read through it, so what CanReadMemory reports and what a read returns
 * always agree. FakeThread and FakeModule return fixed values that show up verbatim in the
 * expected text, such as Priority=00000002 and the module timestamp. FakeProcessState owns the
 * memory, modules and threads, and ReportOf runs the streaming BuildTextReport over it and
 * collects what it writes.
 */
#include "desktop/windows/crash_reporter/reporter/report/text_crash_report.h"

#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/strings/stringprintf.h"
#include "desktop/windows/crash_reporter/reporter/report/module_info.h"
#include "desktop/windows/crash_reporter/reporter/report/process_memory_reader.h"
#include "desktop/windows/crash_reporter/reporter/report/process_state.h"
#include "desktop/windows/crash_reporter/reporter/report/thread_info.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

// Readable regions of a made-up process. A read must lie inside one region
// entirely, as with ReadProcessMemory.
class FakeMemory {
 public:
  // Storing at an existing start replaces that region. Find only looks at the region with the
  // greatest start not above the address, so overlapping regions would hide each other's bytes.
  void AddRegion(uintptr_t start, std::vector<uint8_t> bytes) {
    regions_[start] = std::move(bytes);
  }
  void AddZeroRegion(uintptr_t start, size_t size) {
    AddRegion(start, std::vector<uint8_t>(size, 0));
  }
  void SetWord(uintptr_t address, uint32_t value) {
    // The word must lie inside one region. ASSERT_TRUE fails the test and returns from SetWord
    // without writing anything.
    uint8_t* byte = Find(address, 4);
    // The memcpy keeps the host's byte order, which is the order the report reads words back in.
    ASSERT_TRUE(byte);
    memcpy(byte, &value, 4);
  }
  const uint8_t* Find(uintptr_t address, size_t size) const {
    // Shares the lookup of the non-const overload, which only computes a pointer.
    return const_cast<FakeMemory*>(this)->Find(address, size);
  }
  uint8_t* Find(uintptr_t address, size_t size) {
    // upper_bound finds the first region starting above the address, so the one before it is the
    // only region that can hold the address. When there is none, the address lies below every
    // region.
    auto it = regions_.upper_bound(address);
    if (it == regions_.begin())
      return nullptr;
    --it;
    const uint64_t offset = address - it->first;
    // A read crossing the region's end fails as a whole. With a region of 0x100 bytes at 0x1000,
    // Find(0x10F0, 0x20) gives offset 0xF0, and 0xF0 + 0x20 = 0x110 > 0x100 returns null.
    if (offset + size > it->second.size())
      return nullptr;
    return it->second.data() + offset;
  }

 private:
  std::map<uintptr_t, std::vector<uint8_t>> regions_;
};

class FakeReader : public MemoryReader {
 public:
  explicit FakeReader(const FakeMemory* memory) : memory_(memory) {}
  const uint8_t* Read(uintptr_t address,
                      size_t size,
                      size_t* bytes_read) override {
    // All or nothing: bytes_read is either the full size or 0, never a partial count, so the stack
    // tests exercise the retry that cuts a read back.
    const uint8_t* bytes = memory_->Find(address, size);
    *bytes_read = bytes ? size : 0;
    return bytes;
  }

 private:
  const FakeMemory* memory_;
};

class FakeThread : public ThreadInfo {
 public:
  // Zeroing the context leaves every register except ESP at 0, and 0 never lies in a readable
  // region of these tests, so only ESP and the registers a test sets can add memory dumps.
  FakeThread(DWORD id, bool crashed, uint32_t esp, uint32_t stack_size)
      : id_(id), crashed_(crashed), stack_size_(stack_size) {
    memset(&context_, 0, sizeof(context_));
    context_.Esp = esp;
  }
  DWORD GetThreadId() const override { return id_; }
  int GetPriority() const override { return 2; }
  const CONTEXT& GetContext() const override { return context_; }
  uint32_t GetStackSize() const override { return stack_size_; }
  bool IsCrashed() const override { return crashed_; }

  // Public so a test can set registers such as EIP after AddThread has created the thread.
  CONTEXT context_;

 private:
  DWORD id_;
  bool crashed_;
  uint32_t stack_size_;
};

class FakeModule : public ModuleInfo {
 public:
  FakeModule(std::wstring name,
             std::wstring path,
             uintptr_t base,
             uint32_t size)
      : name_(name), path_(path), base_(base), size_(size) {}
  const std::wstring& GetName() const override { return name_; }
  uintptr_t GetBaseAddress() const override { return base_; }
  // The image base equals the load base, and the timestamp is constant, so the module lines of
  // WholeReport can be written out in full.
  uintptr_t GetEntryWord() const override { return 0; }
  uintptr_t GetImageBase() const override { return base_; }
  uint32_t GetSize() const override { return size_; }
  const std::wstring& GetPath() const override { return path_; }
  uint32_t GetTimeStamp() const override { return 0x57C3F2A0; }

 private:
  std::wstring name_;
  std::wstring path_;
  uintptr_t base_;
  uint32_t size_;
};

class FakeProcessState : public ProcessState {
 public:
  bool CanReadMemory(uintptr_t address) const override {
    // A one-byte lookup in the same FakeMemory that FakeReader reads from.
    return memory.Find(address, 1) != nullptr;
  }
  // The header prints this code as C0000005. The null name is what the Header test runs with.
  DWORD GetExceptionCode() const override { return 0xC0000005; }
  const char* GetExceptionName() const override { return nullptr; }
  uintptr_t GetExceptionAddress() const override { return exception_address; }
  std::vector<const ModuleInfo*> GetModules() const override {
    std::vector<const ModuleInfo*> result;
    for (const auto& module : modules)
      result.push_back(module.get());
    return result;
  }
  const ModuleInfo* GetCrashingModule() const override {
    // Returns the first module that contains the exception address, or null when none does. For
    // null the header prints <no name> with Base 00000000.
    for (const auto& module : modules) {
      if (module->Contains(exception_address))
        return module.get();
    }
    return nullptr;
  }
  std::vector<const ThreadInfo*> GetThreads() const override {
    std::vector<const ThreadInfo*> result;
    for (const auto& thread : threads)
      result.push_back(thread.get());
    return result;
  }
  std::unique_ptr<MemoryReader> CreateMemoryReader() const override {
    // The reader points at this state's memory, so it must not outlive the state.
    return std::make_unique<FakeReader>(&memory);
  }

  FakeThread* AddThread(DWORD id,
                        bool crashed,
                        uint32_t esp,
                        uint32_t stack_size) {
    // The returned pointer stays valid across later additions, because each thread lives in its
    // own unique_ptr allocation owned by |threads|.
    threads.push_back(
        std::make_unique<FakeThread>(id, crashed, esp, stack_size));
    return threads.back().get();
  }

  FakeMemory memory;
  // Inside brivo.exe as the tests place it at 0x00400000, so the header names that module by
  // default.
  uintptr_t exception_address = 0x00401000;
  std::vector<std::unique_ptr<FakeModule>> modules;
  std::vector<std::unique_ptr<FakeThread>> threads;
};

std::string ReportOf(const FakeProcessState& state,
                     const MetadataSet& metadata) {
  std::string report;
  // The writer accepts every piece, so BuildTextReport should report success and |report| ends up
  // holding the whole text.
  EXPECT_TRUE(BuildTextReport(state, metadata, [&](const std::string& text) {
    report += text;
    return true;
  }));
  return report;
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search resumes one character past each match, so overlapping occurrences are counted as
  // well.
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Each Add must return only the bytes it newly covers. In "bridges several", [150, 550) over [100,
// 200), [300, 400) and [500, 600) adds only 200..300 and 400..500, which is 200. The sum of these
// returns must equal total(). An empty interval adds nothing and leaves no range.
TEST(MemoryRangeSetTest, MergesOverlappingAndTouchingIntervals) {
  struct Add {
    uint64_t start, end, added;
  };
  const struct {
    const char* name;
    std::vector<Add> adds;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
  } kCases[] = {
      {"disjoint, out of order",
       {{300, 400, 100}, {100, 200, 100}},
       {{100, 200}, {300, 400}}},
      {"overlap", {{100, 200, 100}, {150, 260, 60}}, {{100, 260}}},
      {"touching", {{100, 200, 100}, {200, 300, 100}}, {{100, 300}}},
      {"contained", {{100, 200, 100}, {120, 130, 0}}, {{100, 200}}},
      {"bridges several",
       {{100, 200, 100}, {300, 400, 100}, {500, 600, 100}, {150, 550, 200}},
       {{100, 600}}},
      {"empty", {{100, 100, 0}}, {}},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    MemoryRangeSet set;
    uint64_t total = 0;
    for (const Add& add : test_case.adds) {
      EXPECT_EQ(add.added, set.Add(add.start, add.end));
      total += add.added;
    }
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (const auto& range : set.ranges())
      ranges.push_back({range.start, range.end});
    EXPECT_EQ(test_case.ranges, ranges);
    EXPECT_EQ(total, set.total());
  }
}

TEST(TextCrashReportTest, Header) {
  FakeProcessState state;
  state.modules.push_back(std::make_unique<FakeModule>(
      L"brivo.exe", L"C:\\b\\brivo.exe", 0x00400000, 0x10000));
  MetadataSet metadata;
  metadata.crash_log_product_suffix = "_next";
  metadata.version = "41.0.2220.62";
  metadata.build_number = "62";

  // The suffix is appended to "desktop", and the version and build number follow. With an empty
  // metadata list no metadata section follows.
  const std::string first_line =
      "BRIVO-CRASHLOG V1 desktop_next 41.0.2220.62 62 windows  release\n";
  state.exception_address = 0x00401000;
  EXPECT_EQ(first_line +
                "brivo.exe caused exception C0000005 at address 00401000 "
                "(Base: 00400000)\n",
            FormatReportHeader(metadata, state));

  // Outside every module.
  state.exception_address = 0x7FFE0010;
  // Entries print in list order, one per line, with each value in double quotes, after a blank
  // line and "metadata:".
  metadata.list = {{"process_type", "installer"}, {"os_version", "6.1.7601"}};
  EXPECT_EQ(first_line +
                "<no name> caused exception C0000005 at address 7FFE0010 "
                "(Base: 00000000)\n"
                "\nmetadata:\n"
                "process_type=\"installer\"\n"
                "os_version=\"6.1.7601\"\n",
            FormatReportHeader(metadata, state));
}

// The thread id prints as eight hex digits in both section titles. Each 10-byte FPU register
// prints most significant byte first, so the bytes of |one| read 3FFF8000000000000000. There are
// eight registers, three per line, and SW and CW follow the last one.
TEST(TextCrashReportTest, Registers) {
  CONTEXT context;
  memset(&context, 0, sizeof(context));
  context.Eax = 1;
  context.Ebx = 0x22;
  context.Ecx = 0x333;
  context.Edx = 0x4444;
  context.Esi = 0x55555;
  context.Edi = 0x666666;
  context.Ebp = 0x0012FF80;
  context.Esp = 0x0012FF00;
  context.Eip = 0x00401000;
  context.EFlags = 0x246;
  context.SegCs = 0x23;
  context.SegDs = 0x2B;
  context.SegSs = 0x2B;
  context.SegEs = 0x2B;
  context.SegFs = 0x53;
  context.SegGs = 0x2B;
  // ST0 = 1.0: mantissa 0x8000000000000000, exponent 0x3FFF.
  const uint8_t one[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  memcpy(context.FloatSave.RegisterArea, one, sizeof(one));
  context.FloatSave.StatusWord = 0x3800;
  context.FloatSave.ControlWord = 0x027F;

  EXPECT_EQ(
      "\nRegisters: 00000ABC\n"
      "EAX=00000001   EBX=00000022   ECX=00000333   EDX=00004444   "
      "ESI=00055555\n"
      "EDI=00666666   EBP=0012FF80   ESP=0012FF00   EIP=00401000 "
      "FLAGS=00000246\n"
      "CS=0023   DS=002B   SS=002B   ES=002B   FS=0053   GS=002B\n"
      "\nFPU stack: 00000ABC\n"
      "3FFF8000000000000000 00000000000000000000 00000000000000000000\n"
      "00000000000000000000 00000000000000000000 00000000000000000000\n"
      "00000000000000000000 00000000000000000000 SW=3800 CW=027F\n",
      FormatRegisters(0xABC, context));
}

// Each row shows its address, four 32-bit words and a 16-character column where unprintable bytes,
// 0x7F included, become '.'. '>' marks the words of the frame chain, here at 0x0012FF08 and
// 0x0012FF18, where the chain ends on a zero word. A size of 36 shows nine of the ten words, and
// the short last row is padded with 30 spaces so its characters line up.
TEST(TextCrashReportTest, StackDumpMarksTheFrameChain) {
  StackSnapshot stack;
  stack.start = 0x0012FF00;
  const uint32_t words[] = {0x64636261, 0,          0x0012FF18, 0x00401234, 0,
                            0,          0x00000000, 0x0000007F, 0x41424344, 0};
  stack.bytes.resize(sizeof(words));
  memcpy(stack.bytes.data(), words, sizeof(words));

  // EBP points at the third word, which links to the seventh.
  EXPECT_EQ(
      "\nStack dump: 00000007\n"
      "0012FF00  64636261  00000000 >0012FF18  00401234  abcd........4.@.\n"
      "0012FF10  00000000  00000000 >00000000  0000007F  ................\n"
      "0012FF20  41424344 " +
          std::string(30, ' ') + " DCBA\n",
      FormatStackDump(7, stack, 36, 0x0012FF08));
}

// Four-byte groups are separated by two spaces. The unreadable byte at index 1 is left blank in
// both the hex and the character column. The 4-byte last row is padded with 39 spaces.
TEST(TextCrashReportTest, MemoryRows) {
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 20; ++i)
    bytes.push_back(static_cast<uint8_t>('A' + i));
  std::vector<bool> readable(bytes.size(), true);
  readable[1] = false;
  EXPECT_EQ(
      "00500000  41    43 44  45 46 47 48  49 4A 4B 4C  4D 4E 4F 50 "
      "A CDEFGHIJKLMNOP\n"
      "00500010  51 52 53 54" +
          std::string(39, ' ') + " QRST\n",
      FormatMemoryRows(0x00500000, bytes, readable));

  // Rows without one readable byte are left out.
  std::vector<bool> none(bytes.size(), false);
  none[19] = true;
  // Only byte 19 is readable, so the first row is dropped, and the second row shows three blanks
  // and 54.
  EXPECT_EQ("00500010" + std::string(10, ' ') + " 54" + std::string(39, ' ') +
                "    T\n",
            FormatMemoryRows(0x00500000, bytes, none));
}

// Each case fits in the one readable page [0x10000, 0x11000). The stack pointer 0x10F03 rounds
// down to 0x10F00. A crashed thread with a size of 16 at 0x10C00 reads 512 bytes, which still end
// inside the page. Every case that cut back ends at 0x11000: 0x1000 - 0xF00 = 0x100, 0x1000 -
// 0x800 = 0x800 and 0x1000 - 0xF80 = 0x80. A stack pointer below 4096 and an unreadable one keep
// their start but read nothing.
TEST(TextCrashReportTest, ReadThreadStack) {
  FakeMemory memory;
  // One readable page of stack: a read running past it fails.
  memory.AddZeroRegion(0x00010000, 0x1000);
  FakeReader reader(&memory);
  const struct {
    const char* name;
    bool crashed;
    uint32_t esp;
    uint32_t stack_size;
    uintptr_t start;
    size_t size;
  } kCases[] = {
      {"known size", false, 0x00010F00, 0x100, 0x00010F00, 0x100},
      {"unaligned pointer", false, 0x00010F03, 0x40, 0x00010F00, 0x40},
      {"unknown size cut back to the page", false, 0x00010F00, 0, 0x00010F00,
       0x100},
      {"too large size cut back", false, 0x00010800, 0x100000, 0x00010800,
       0x800},
      {"crashed thread reads at least 512", true, 0x00010C00, 16, 0x00010C00,
       512},
      {"crashed thread cut back", true, 0x00010F80, 16, 0x00010F80, 0x80},
      {"pointer below 4096", true, 0x00000800, 0x100, 0x00000800, 0},
      {"unreadable", false, 0x00050000, 0x100, 0x00050000, 0},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    FakeThread thread(1, test_case.crashed, test_case.esp,
                      test_case.stack_size);
    const StackSnapshot stack = ReadThreadStack(thread, &reader);
    EXPECT_EQ(test_case.start, stack.start);
    EXPECT_EQ(test_case.size, stack.bytes.size());
  }
}

TEST(TextCrashReportTest, TrimmedStackSize) {
  StackSnapshot stack;
  stack.start = 0x00020000;
  stack.bytes.assign(2048, 0);
  // This nonzero byte lies before the frame links, so with a known size the link at 0x300 decides.
  stack.bytes[13] = 1;
  // Frame chain: 0x20010 -> 0x20300 -> 0x20200 (does not grow: stop).
  const uint32_t links[][2] = {{0x10, 0x00020300}, {0x300, 0x00020200}};
  for (const auto& link : links)
    memcpy(&stack.bytes[link[0]], &link[1], 4);
  StackSnapshot small = stack;
  small.bytes.resize(50);

  const struct {
    const char* name;
    const StackSnapshot* stack;
    uint32_t stack_size;
    uint32_t ebp;
    size_t expected;
  } kCases[] = {
      {"known size: last nonzero byte", &stack, 4096, 0, 0x300 + 4 + 64},
      {"known size, capped by the read", &small, 4096, 0, 50},
      {"unknown size: deepest frame", &stack, 0, 0x00020010, 0x308 + 64},
      {"unknown size: at least 512", &stack, 0, 0x00020100, 512 + 64},
      {"unknown size: chain outside the stack", &stack, 0, 0x00500000,
       512 + 64},
      {"unknown size, capped by the read", &small, 0, 0x00020010, 50},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    EXPECT_EQ(test_case.expected,
              TrimmedStackSize(*test_case.stack, test_case.stack_size,
                               test_case.ebp));
  }

  StackSnapshot zeros;
  zeros.start = 0x00020000;
  zeros.bytes.assign(256, 0);
  // No nonzero byte gives 0, plus 64.
  EXPECT_EQ(64u, TrimmedStackSize(zeros, 256, 0));
}

// For these cases each expected value equals the remaining 614400 - collected, split over the
// listed threads not yet handled, capped at 61440 and never below 0. At position 1 of 3 with 1000
// left, that is 1000 / 2 = 500. Position 0 with nothing collected gives 614400 / 3, capped to
// 61440.
TEST(TextCrashReportTest, ThreadDumpBudget) {
  const struct {
    bool crashed;
    size_t position;
    size_t listed;
    int64_t collected;
    int64_t expected;
  } kCases[] = {
      {true, 0, 3, 614400, -1},            // unlimited
      {false, 0, 3, 0, 61440},             // plenty left
      {false, 1, 3, 614400, 0},            // all taken
      {false, 1, 3, 700000, 0},            //
      {false, 1, 3, 614400 - 1000, 500},   // half of the rest
      {false, 2, 3, 614400 - 1000, 1000},  // the last thread takes it all
      {false, 2, 3, 614400 - 61440, 61440},
      {false, 1, 3, 614400 - 61440, 30720},
  };
  for (const auto& test_case : kCases) {
    EXPECT_EQ(test_case.expected,
              ThreadDumpBudget(test_case.crashed, test_case.position,
                               test_case.listed, test_case.collected))
        << test_case.position << " " << test_case.collected;
  }
}

TEST(TextCrashReportTest, NearbyPointersMergeIntoOneDump) {
  FakeProcessState state;
  // The module at 0x00508000 lies inside this readable region, so ECX counts as readable and gets
  // only 16 bytes on each side.
  state.memory.AddZeroRegion(0x00500000, 0x10000);
  state.modules.push_back(
      std::make_unique<FakeModule>(L"brivo.dll", L"", 0x00508000, 0x1000));
  CONTEXT context;
  memset(&context, 0, sizeof(context));
  context.Eax = 0x00502000;
  context.Ebx = 0x00502000 + 100;
  context.Ecx = 0x00508100;  // in a module: 16 bytes each side
  context.Edx = 0x00400000;  // unreadable
  StackSnapshot stack;
  stack.start = 0x00502010;  // the stack begins between the two pointers
  stack.bytes.assign(16, 0);

  MemoryRangeSet ranges;
  const PointerScan scan = ScanForPointers(state, context, stack, 16,
                                           0x00502010 + 0x100, -1, &ranges);
  std::vector<std::pair<uint64_t, uint64_t>> got;
  for (const auto& range : ranges.ranges())
    got.push_back({range.start, range.end});
  // EBX lies inside the stack and is skipped, so EAX alone makes a dump.
  std::vector<std::pair<uint64_t, uint64_t>> expected = {
      {0x00502000 - 1024, 0x00502000 + 1024},
      {0x00508100 - 16, 0x00508100 + 16}};
  EXPECT_EQ(expected, got);
  EXPECT_EQ(9u, scan.checked_context_values);
  EXPECT_EQ(4u, scan.checked_stack_values);

  // With the stack elsewhere, both pointers merge: 2148 bytes.
  stack.start = 0x00509000;
  MemoryRangeSet merged;
  ScanForPointers(state, context, stack, 16, 0x00509000 + 16, -1, &merged);
  ASSERT_EQ(2u, merged.ranges().size());
  EXPECT_EQ(0x00502000u - 1024, merged.ranges()[0].start);
  EXPECT_EQ(2148u, merged.ranges()[0].end - merged.ranges()[0].start);
}

// A stack full of far pointers (2048 new bytes each) to readable memory.
FakeThread* AddPointerThread(FakeProcessState* state,
                             DWORD id,
                             bool crashed,
                             uint32_t stack_address) {
  // The stack holds 128 words, each pointing at its own page inside the 16 MiB readable region at
  // 0x01000000. The pages are 4096 bytes apart and outside every module, so each pointer adds 2048
  // bytes and no two ranges merge. The id keeps the pages of different threads apart.
  state->memory.AddZeroRegion(stack_address, 0x200);
  for (uint32_t i = 0; i < 0x200 / 4; ++i)
    state->memory.SetWord(stack_address + i * 4,
                          0x01000000 + (id * 0x100 + i) * 0x1000);
  return state->AddThread(id, crashed, stack_address, 0x200);
}

TEST(TextCrashReportTest, BudgetLimitsOtherThreadsOnly) {
  FakeProcessState state;
  state.memory.AddZeroRegion(0x01000000, 0x01000000);
  AddPointerThread(&state, 1, true, 0x00100000);
  AddPointerThread(&state, 2, false, 0x00110000);

  // Thread 2 is the last listed thread, and nothing from other non-crashed threads has been
  // counted yet, so it gets the full 61440 bytes. 61440 / 2048 = 30 pointers fit. Its registers
  // add nothing: ESP lies in its own stack and the others are 0.
  const std::string report = ReportOf(state, MetadataSet());
  // The crashed thread checks its 9 registers and all 128 stack words; the
  // other one (the last, with 61440 bytes) stops after 30 pointers.
  EXPECT_NE(std::string::npos,
            report.find("\nThreadInfo: 00000001\nPriority=00000002\n"
                        "Crashed=1\nchecked_context_values=9 (all)\n"
                        "checked_stack_values=128 (all)\n"));
  EXPECT_NE(std::string::npos,
            report.find("\nThreadInfo: 00000002\nPriority=00000002\n"
                        "Crashed=0\nchecked_context_values=9 (all)\n"
                        "checked_stack_values=30\n"));
}

TEST(TextCrashReportTest, ListsThe499FirstThreadsThenCrashedOnes) {
  FakeProcessState state;
  // Zero stack pointers and sizes keep every stack empty. Thread i has id 0x1000 + i, and only i
  // == 550 has crashed.
  for (DWORD i = 0; i < 600; ++i)
    state.AddThread(0x1000 + i, i == 550, 0, 0);
  const std::string report = ReportOf(state, MetadataSet());
  // 499 listed threads plus the crashed one beyond them.
  EXPECT_EQ(500u, CountOf(report, "\nThread: "));
  EXPECT_NE(std::string::npos, report.find("\nThread: 000011F2\n"));  // 498
  EXPECT_EQ(std::string::npos, report.find("\nThread: 000011F3\n"));  // 499
  EXPECT_NE(std::string::npos, report.find("\nThread: 00001226\n"));  // 550
}

TEST(TextCrashReportTest, WholeReport) {
  FakeProcessState state;
  state.modules.push_back(std::make_unique<FakeModule>(
      L"brivo.exe", L"C:\\b\\brivo.exe", 0x00400000, 0x2000));
  state.modules.push_back(
      std::make_unique<FakeModule>(L"", L"C:\\hidden.dll", 0x00600000, 0x1000));
  std::vector<uint8_t> code(0x2000);
  for (size_t i = 0; i < code.size(); ++i)
    code[i] = static_cast<uint8_t>(i);
  // Byte i of the module holds i & 0xFF, which makes the dump rows easy to recognize.
  state.memory.AddRegion(0x00400000, code);
  state.memory.AddZeroRegion(0x00012000, 0x1000);
  state.memory.SetWord(0x00012FF0, 0x00401000);  // a return address
  // Crashed with a stack size of 16: 512 bytes are wanted from 0x12FF0, but the page ends at
  // 0x13000, so 16 bytes are read. That is four words, hence checked_stack_values=4 (all).
  FakeThread* thread = state.AddThread(0x10, true, 0x00012FF0, 0x10);
  thread->context_.Eip = 0x00400008;  // near the start of the module

  MetadataSet metadata;
  metadata.version = "1.0";
  metadata.build_number = "5";
  const std::string report = ReportOf(state, metadata);

  // The header must open the report. The default exception address 0x00401000 lies in brivo.exe,
  // whose base prints.
  const size_t header = report.find(
      "BRIVO-CRASHLOG V1 desktop 1.0 5 windows  release\n"
      "brivo.exe caused exception C0000005 at address 00401000 "
      "(Base: 00400000)\n");
  const size_t thread_info = report.find(
      "\nThread: 00000010\n\nThreadInfo: 00000010\nPriority=00000002\n"
      "Crashed=1\nchecked_context_values=9 (all)\n"
      "checked_stack_values=4 (all)\n\nRegisters: 00000010\n");
  // The crashed thread's 16-byte stack reads 512 bytes, trimmed to 16 + 64.
  const size_t stack = report.find(
      "\nStack dump: 00000010\n"
      "00012FF0  00401000  00000000  00000000  00000000  ..@.............\n"
      "\nUsed DLLs:\n");
  const size_t modules = report.find(
      "\nUsed DLLs:\n"
      "brivo.exe                  C:\\b\\brivo.exe"
      "                                 Base: 00400000 Size: 00002000 "
      "Timestamp: 57C3F2A0\n"
      "\nMemory dumps:\n");
  ASSERT_NE(std::string::npos, header);
  EXPECT_EQ(0u, header);
  EXPECT_NE(std::string::npos, thread_info);
  EXPECT_NE(std::string::npos, stack);  // cut back to the stack's page
  EXPECT_NE(std::string::npos, modules);
  EXPECT_EQ(std::string::npos, report.find("hidden.dll"));

  // EIP 0x400008: [0x3FFFF8, 0x400018) starts unreadable and is rounded up
  // to the page; the return address gives [0x400FF0, 0x401010).
  const std::string dumps = report.substr(report.find("\nMemory dumps:\n"));
  EXPECT_EQ(
      "\nMemory dumps:\n"
      "00400000  00 01 02 03  04 05 06 07  08 09 0A 0B  0C 0D 0E 0F "
      "................\n"
      "00400010  10 11 12 13  14 15 16 17" +
          std::string(26, ' ') +
          " ........\n"
          "\n"
          "00400FF0  F0 F1 F2 F3  F4 F5 F6 F7  F8 F9 FA FB  FC FD FE FF "
          "................\n"
          "00401000  00 01 02 03  04 05 06 07  08 09 0A 0B  0C 0D 0E 0F "
          "................\n",
      dumps);
}

// The writer accepts the first piece and refuses the second. BuildTextReport must return false at
// once, without a third call.
TEST(TextCrashReportTest, WriteStopsAtTheFirstFailure) {
  FakeProcessState state;
  state.AddThread(1, true, 0, 0);
  int calls = 0;
  EXPECT_FALSE(BuildTextReport(
      state, MetadataSet(), [&](const std::string&) { return ++calls < 2; }));
  EXPECT_EQ(2, calls);
}

TEST(TextCrashReportTest, BuiltReportIsWrittenInTextMode) {
  base::ScopedTempDir temp_dir;
  ASSERT_TRUE(temp_dir.CreateUniqueTempDir());
  FakeProcessState state;
  // Empty version and build number leave blank fields in the first line of the report read back
  // below.
  state.AddThread(1, true, 0, 0);
  std::string report;
  ASSERT_TRUE(BuildTextReport(state, MetadataSet(), &report));
  const base::FilePath path = temp_dir.GetPath().Append(L"report.txt");
  ASSERT_TRUE(WriteTextReport(report, path));
  std::string text;
  ASSERT_TRUE(base::ReadFileToString(path, &text));
  EXPECT_EQ(0u, text.find("BRIVO-CRASHLOG V1 desktop   windows  release\r\n"
                          "<no name> caused exception C0000005"));
  // Text mode turns every "\n" into "\r\n", so even blank lines never leave two "\n" next to each
  // other.
  EXPECT_EQ(std::string::npos, text.find("\n\n"));

  EXPECT_FALSE(
      WriteTextReport(report, temp_dir.GetPath().Append(L"no\\such\\dir.txt")));
}

}  // namespace
}  // namespace crash_reporter
