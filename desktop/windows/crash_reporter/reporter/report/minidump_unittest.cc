/*
 * Tests the minidump writer in two ways. FakeMinidumpWriter stands in for dbghelp, so
 * WriteCappedMinidumpWith's cap-and-retry loop and the arguments it passes can be checked against
 * scripted results. A live child from MinidumpTestChild is dumped for real through
 * WriteReporterMinidump and WriteClientMinidump. MinidumpTest gives each test a temporary
 * directory and one dump path, which CreateDumpFile and ReadDump share. Real dumps are parsed with
 * ReadMinidumpStreams to check which streams they contain and what the version, assertion and
 * exception streams hold.
 */
#include "desktop/windows/crash_reporter/reporter/report/minidump.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/strings/stringprintf.h"
#include "base/win/scoped_handle.h"
#include "desktop/product/product_info.h"
#include "desktop/windows/crash_reporter/reporter/report/minidump_test_child.h"
#include "desktop/windows/crash_reporter/reporter/report/minidump_test_util.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

// E_INVALIDARG in the DWORD form that WriteCappedMinidumpWith compares against.
const DWORD kEInvalidArg = static_cast<DWORD>(E_INVALIDARG);

// One answer of the fake writer: fail with |error|, or write |bytes| bytes.
struct WriteResult {
  // When ok is false, WriteDump fails and reports |error|; |bytes| is used only when ok is true.
  bool ok;
  DWORD error;
  DWORD bytes;
};

// Records every call's dump type and exception argument, keeps only the last call's user streams,
// and answers call n with results_[n-1].
class FakeMinidumpWriter : public MinidumpWriter {
 public:
  explicit FakeMinidumpWriter(std::vector<WriteResult> results)
      : results_(std::move(results)) {}

  bool WriteDump(HANDLE process,
                 DWORD process_id,
                 HANDLE file,
                 MINIDUMP_TYPE type,
                 MINIDUMP_EXCEPTION_INFORMATION* exception,
                 MINIDUMP_USER_STREAM_INFORMATION* user_streams,
                 DWORD* error) override {
    types.push_back(type);
    if (exception)
      exceptions.push_back(*exception);
    // Cleared on each call, so after a retry it holds the streams of the last try only.
    streams.clear();
    for (ULONG i = 0; i < user_streams->UserStreamCount; ++i) {
      const MINIDUMP_USER_STREAM& stream = user_streams->UserStreamArray[i];
      streams.push_back(
          {stream.Type, std::string(static_cast<const char*>(stream.Buffer),
                                    stream.BufferSize)});
    }
    // at() throws std::out_of_range when the loop makes more calls than the case scripted, which
    // gtest reports as a failure.
    const WriteResult result = results_.at(types.size() - 1);
    if (!result.ok) {
      *error = result.error;
      return false;
    }
    // Each call fills the file with its own letter, 'b' for the first call and 'c' for the second,
    // so CapAndRetry can tell whether bytes from an earlier try remain.
    std::string data(result.bytes, static_cast<char>('a' + types.size()));
    DWORD written = 0;
    // Writes at the file's current position; only the real truncation in WriteCappedMinidumpWith
    // makes a retry start at offset 0.
    return ::WriteFile(file, data.data(), result.bytes, &written, nullptr) &&
           written == result.bytes;
  }

  struct Stream {
    ULONG type;
    std::string data;
  };
  // Public so tests can inspect what the code under test passed to the writer.
  std::vector<MINIDUMP_TYPE> types;
  std::vector<MINIDUMP_EXCEPTION_INFORMATION> exceptions;
  std::vector<Stream> streams;

 private:
  std::vector<WriteResult> results_;
};

// Fixed, recognizable values; the fake never dereferences exception_pointers, so any address
// works.
ExceptionInformation MakeBlock(uint32_t assertion_type) {
  ExceptionInformation block = {};
  block.thread_id = 0x1234;
  block.exception_pointers = 0x00ABCDE0;
  block.assertion.expression[0] = L'x';
  block.assertion.line = 12;
  block.assertion.type = assertion_type;
  return block;
}

class MinidumpTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    path_ = temp_dir_.GetPath().Append(L"test.dmp");
  }

  base::win::ScopedHandle CreateDumpFile() {
    return base::win::ScopedHandle(
        ::CreateFileW(path_.value().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  }

  std::string ReadDump() {
    std::string data;
    EXPECT_TRUE(base::ReadFileToString(path_, &data));
    return data;
  }

  base::ScopedTempDir temp_dir_;
  base::FilePath path_;
};

// Each case scripts the fake's answers and checks three things: the result, the dump types tried
// in order and, unless expected_size is -1, the final file's size and that it holds bytes from one
// try only.
TEST_F(MinidumpTest, CapAndRetry) {
  const uint64_t kCap = 3072000;
  // kCap is 3072000. A first dump of 3100000 bytes is over it and triggers the normal dump, while
  // exactly kCap bytes still fits.
  const struct {
    const char* name;
    std::vector<WriteResult> results;
    bool expected;
    std::vector<int> expected_types;
    int64_t expected_size;  // -1: not checked
  } kCases[] = {
      {"fits at once", {{true, 0, 1000}}, true, {0x40}, 1000},
      {"exactly the cap", {{true, 0, kCap}}, true, {0x40}, kCap},
      {"3 MB rewritten as a normal dump",
       {{true, 0, 3000000 + 100000}, {true, 0, 2000}},
       true,
       {0x40, 0},
       2000},
      {"E_INVALIDARG tries the normal dump",
       {{false, kEInvalidArg, 0}, {true, 0, 500}},
       true,
       {0x40, 0},
       500},
      {"other error stops", {{false, 0x8007001F, 0}}, false, {0x40}, -1},
      {"too large twice",
       {{true, 0, kCap + 1}, {true, 0, kCap + 1}},
       false,
       {0x40, 0},
       -1},
      {"normal dump fails",
       {{true, 0, kCap + 1}, {false, kEInvalidArg, 0}},
       false,
       {0x40, 0},
       -1},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    FakeMinidumpWriter writer(test_case.results);
    {
      // Scoped to this block so the handle is closed before ReadDump opens the file.
      base::win::ScopedHandle file = CreateDumpFile();
      ASSERT_TRUE(file.IsValid());
      EXPECT_EQ(test_case.expected,
                WriteCappedMinidumpWith(&writer, ::GetCurrentProcess(), 7,
                                        MakeBlock(0), file.Get(), kCap));
    }
    // Converted to int so that EXPECT_EQ can compare it with expected_types and print both.
    std::vector<int> types(writer.types.begin(), writer.types.end());
    EXPECT_EQ(test_case.expected_types, types);
    if (test_case.expected_size >= 0) {
      // The retry starts from an empty file.
      const std::string data = ReadDump();
      EXPECT_EQ(static_cast<size_t>(test_case.expected_size), data.size());
      // Every byte matching the first one shows the file holds a single try's letter, with nothing
      // left over from an earlier try.
      EXPECT_EQ(std::string::npos,
                data.find_first_not_of(data.empty() ? 'x' : data[0]));
    }
  }
}

// Checks what WriteCappedMinidumpWith passes to the writer: the block's thread id and pointers
// with ClientPointers set, the version stream first, and the raw assertion record second only when
// that stream is expected.
TEST_F(MinidumpTest, ExceptionAndUserStreams) {
  const std::string version =
      base::StringPrintf("%s %d", brivo::product::GetVersion().c_str(),
                         brivo::product::GetBuildNumber());
  const struct {
    uint32_t assertion_type;
    bool has_assertion_stream;
  } kCases[] = {{0, false}, {1, true}, {2, false}};
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.assertion_type);
    FakeMinidumpWriter writer({{true, 0, 10}});
    base::win::ScopedHandle file = CreateDumpFile();
    const ExceptionInformation block = MakeBlock(test_case.assertion_type);
    ASSERT_TRUE(WriteCappedMinidumpWith(&writer, ::GetCurrentProcess(), 7,
                                        block, file.Get(), 100));

    ASSERT_EQ(1u, writer.exceptions.size());
    EXPECT_EQ(0x1234u, writer.exceptions[0].ThreadId);
    EXPECT_EQ(reinterpret_cast<PEXCEPTION_POINTERS>(0x00ABCDE0),
              writer.exceptions[0].ExceptionPointers);
    EXPECT_TRUE(writer.exceptions[0].ClientPointers);

    ASSERT_EQ(test_case.has_assertion_stream ? 2u : 1u, writer.streams.size());
    EXPECT_EQ(kVersionStreamType, writer.streams[0].type);
    EXPECT_EQ(version, writer.streams[0].data);
    if (test_case.has_assertion_stream) {
      EXPECT_EQ(kAssertionStreamType, writer.streams[1].type);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block.assertion),
                            sizeof(block.assertion)),
                writer.streams[1].data);
    }
  }
}

// Stream types come out in ascending order because they are the keys of a std::map.
std::vector<ULONG32> ReadStreamTypes(const std::string& dump) {
  std::vector<ULONG32> types;
  for (const auto& stream : test::ReadMinidumpStreams(dump))
    types.push_back(stream.first);
  return types;
}

bool HasStream(const std::vector<ULONG32>& types, ULONG32 type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

// Dumps a real child through both entry points to the same path; each write replaces the file, so
// each ReadDump sees only the latest dump.
TEST_F(MinidumpTest, DumpsOfALiveChild) {
  MinidumpTestChild child;
  ASSERT_TRUE(child.Start());

  // The reporter's form: the whole block at one address.
  ASSERT_TRUE(WriteReporterMinidump(child.pid(), child.block_address(), path_,
                                    3072000));
  std::string dump = ReadDump();
  ASSERT_EQ("MDMP", dump.substr(0, 4));
  std::vector<ULONG32> types = ReadStreamTypes(dump);
  EXPECT_TRUE(HasStream(types, ThreadListStream));
  EXPECT_TRUE(HasStream(types, ModuleListStream));
  EXPECT_TRUE(HasStream(types, ExceptionStream));
  EXPECT_TRUE(HasStream(types, kVersionStreamType));
  // The child's block carries an invalid-parameter record.
  EXPECT_TRUE(HasStream(types, kAssertionStreamType));
  const std::map<ULONG32, std::string> streams = test::ReadMinidumpStreams(dump);
  EXPECT_EQ(base::StringPrintf("%s %d", brivo::product::GetVersion().c_str(),
                               brivo::product::GetBuildNumber()),
            streams.at(kVersionStreamType));
  // The stream holds the raw record; the comparison reads a null-terminated wide string starting
  // at its first byte.
  EXPECT_EQ(L"index < size", std::wstring(reinterpret_cast<const wchar_t*>(
                                 streams.at(kAssertionStreamType).c_str())));
  // The exception came through the child's own pointers.
  MINIDUMP_EXCEPTION_STREAM exception;
  // The stream must hold at least a full MINIDUMP_EXCEPTION_STREAM before it is copied out.
  ASSERT_LE(sizeof(exception), streams.at(ExceptionStream).size());
  memcpy(&exception, streams.at(ExceptionStream).data(), sizeof(exception));
  EXPECT_EQ(0xC0000005u, exception.ExceptionRecord.ExceptionCode);
  EXPECT_EQ(0x401000u, exception.ExceptionRecord.ExceptionAddress);

  // The client's form, without and with the assertion record.
  const uintptr_t block = child.block_address();
  // With two 32-bit fields first, the block has the thread id at offset 0, the pointers at 4 and
  // the assertion record at 8, so the client form can point into the same memory; an assertion
  // address of 0 skips the record.
  ASSERT_TRUE(
      WriteClientMinidump(child.pid(), block, block + 4, 0, path_, 3072000));
  types = ReadStreamTypes(ReadDump());
  EXPECT_TRUE(HasStream(types, ExceptionStream));
  EXPECT_FALSE(HasStream(types, kAssertionStreamType));

  ASSERT_TRUE(WriteClientMinidump(child.pid(), block, block + 4, block + 8,
                                  path_, 3072000));
  EXPECT_TRUE(HasStream(ReadStreamTypes(ReadDump()), kAssertionStreamType));
}

// Crash requests are handled on several threads at once.
TEST_F(MinidumpTest, ConcurrentDumps) {
  // Four threads dump the same child into separate files at once, which exercises the lock around
  // dbghelp.
  MinidumpTestChild child;
  ASSERT_TRUE(child.Start());
  const int kThreads = 4;
  std::vector<base::FilePath> paths;
  for (int i = 0; i < kThreads; ++i)
    paths.push_back(
        temp_dir_.GetPath().Append(base::StringPrintf(L"%d.dmp", i)));
  bool written[kThreads] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // Each thread writes only its own written[i] and uses only paths[i], so join is the only
    // synchronization needed.
    threads.emplace_back([&, i] {
      written[i] = WriteReporterMinidump(child.pid(), child.block_address(),
                                         paths[i], 3072000);
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (int i = 0; i < kThreads; ++i) {
    EXPECT_TRUE(written[i]) << i;
    std::string dump;
    ASSERT_TRUE(base::ReadFileToString(paths[i], &dump));
    const std::vector<ULONG32> types = ReadStreamTypes(dump);
    EXPECT_TRUE(HasStream(types, ExceptionStream)) << i;
    EXPECT_TRUE(HasStream(types, kVersionStreamType)) << i;
  }
}

// Every failure must leave no file at path_, whether it happens before the file is created or
// after.
TEST_F(MinidumpTest, FailuresLeaveNoFile) {
  MinidumpTestChild child;
  ASSERT_TRUE(child.Start());
  const uintptr_t block = child.block_address();

  // Short reads of the crashed process's memory.
  EXPECT_FALSE(WriteReporterMinidump(child.pid(), 0, path_, 3072000));
  EXPECT_FALSE(base::PathExists(path_));
  // Address 16 for the assertion record fails the same way once the thread id and pointers have
  // been read.
  EXPECT_FALSE(
      WriteClientMinidump(child.pid(), block, block + 4, 16, path_, 3072000));
  EXPECT_FALSE(base::PathExists(path_));

  // A dump over the cap even as a normal dump is deleted.
  EXPECT_FALSE(WriteReporterMinidump(child.pid(), block, path_, 1000));
  // With a cap of 1000 bytes both tries were over the cap, so WriteMinidumpFile deleted the file.
  EXPECT_FALSE(base::PathExists(path_));

  // A process that cannot be opened.
  EXPECT_FALSE(WriteReporterMinidump(0, block, path_, 3072000));
  // Process id 0 cannot be opened, so nothing is created.
  EXPECT_FALSE(base::PathExists(path_));
}

}  // namespace
}  // namespace crash_reporter
