// Random reads over damaged pickles that end at a no-access page, so that a
// read past the given bytes faults.

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/pickle.h"
#include "base/strings/stringprintf.h"
#include "gtest/gtest.h"
#include "testing/fuzz_input.h"
#include "testing/fuzz_runner.h"

namespace base {
namespace {

using test::FuzzRandom;

// Order matters: kReadNames is indexed by these values, and scripts store them as a byte reduced
// modulo READ_KIND_COUNT.
enum ReadKind {
  READ_BOOL,
  READ_INT,
  READ_UINT32,
  READ_INT64,
  READ_DOUBLE,
  READ_BYTES,
  READ_STRING,
  READ_STRING16,
  READ_KIND_COUNT
};

// Holds one name per ReadKind before READ_KIND_COUNT, in the same order, for problem messages.
const char* const kReadNames[] = {"ReadBool",   "ReadInt",     "ReadUInt32",
                                  "ReadInt64",  "ReadDouble",  "ReadBytes",
                                  "ReadString", "ReadString16"};

// One read of the script: the kind and, for ReadBytes, the length.
struct ReadStep {
  // Can be any byte value; RunReads reduces it modulo READ_KIND_COUNT, so mutated scripts still
  // pick a valid read.
  uint8_t kind;
  // Used only by ReadBytes.
  int32_t length;
};

// Input: a byte with the number of reads, the reads (5 bytes each), then the
// pickle's bytes.
std::string EncodeInput(const std::vector<ReadStep>& steps,
                        const std::string& pickle) {
  std::string input(1, static_cast<char>(steps.size()));
  for (const ReadStep& step : steps) {
    input += static_cast<char>(step.kind);
    // The length goes in host byte order, matching the memcpy in CheckPickleReads.
    input.append(reinterpret_cast<const char*>(&step.length), 4);
  }
  return input + pickle;
}

// Builds a well-formed pickle with a script that reads its fields back, then often damages the
// bytes and appends reads of any kind. kLengths mixes sizes around the 4-byte padding with
// negative and extreme values for ReadBytes.
std::string MakePickleInput(FuzzRandom* random) {
  const int32_t kLengths[] = {0, 1,  2,  3,  4,         5,         7,
                              8, 13, 64, -1, INT32_MIN, INT32_MAX, 0x40000000};
  Pickle pickle;
  std::vector<ReadStep> steps;
  const int fields = static_cast<int>(random->Below(9));
  for (int i = 0; i < fields; ++i) {
    const ReadKind kind = static_cast<ReadKind>(random->Below(READ_KIND_COUNT));
    const size_t length = random->Size(40);
    ReadStep step = {static_cast<uint8_t>(kind), 0};
    // Each field written records its matching read. READ_UINT32 reuses WriteInt since both are 4
    // bytes. Only READ_BYTES keeps a length, because ReadBytes needs one.
    switch (kind) {
      case READ_BOOL:
        pickle.WriteBool(random->OneIn(2));
        break;
      case READ_INT:
      case READ_UINT32:
        pickle.WriteInt(static_cast<int>(random->Next()));
        break;
      case READ_INT64:
        pickle.WriteInt64(static_cast<int64_t>(random->Next()) << 31);
        break;
      case READ_DOUBLE:
        pickle.WriteDouble(random->Next() / 7.0);
        break;
      case READ_BYTES:
        pickle.WriteBytes(random->Bytes(length).data(),
                          static_cast<int>(length));
        step.length = static_cast<int32_t>(length);
        break;
      case READ_STRING:
        pickle.WriteString(random->Bytes(length));
        break;
      case READ_STRING16:
        pickle.WriteString16(string16(length, L'\x4E2D'));
        break;
      case READ_KIND_COUNT:
        break;
    }
    steps.push_back(step);
  }

  // The bytes include the header, so damage can hit the payload-size field as well as the fields.
  std::string bytes(static_cast<const char*>(pickle.data()), pickle.size());
  if (random->OneIn(8))
    bytes = random->Bytes(random->Size(64));
  else if (!random->OneIn(4))
    test::MutateBytes(random, test::FuzzDictionary(), &bytes);

  // Reads that follow the fields written, then some of any kind.
  if (random->OneIn(3))
    steps.clear();
  const int extra = static_cast<int>(random->Below(8));
  for (int i = 0; i < extra; ++i) {
    steps.push_back({static_cast<uint8_t>(random->Below(READ_KIND_COUNT)),
                     random->Pick(kLengths)});
  }
  return EncodeInput(steps, bytes);
}

// One fixed-size read; |*value| gets the bytes of what it read.
template <typename T>
bool ReadValue(PickleIterator* iter,
               bool (PickleIterator::*read)(T*),
               std::string* value) {
  // result is copied out only on success.
  T result;
  if (!(iter->*read)(&result))
    return false;
  value->assign(reinterpret_cast<const char*>(&result), sizeof(result));
  return true;
}

// Runs the script over |pickle| and describes it: one entry per read, the
// bytes each successful read gave.
std::string RunReads(const Pickle& pickle,
                     const std::vector<ReadStep>& steps,
                     std::string* problem) {
  // The payload bounds every pointer and byte count that a read may return.
  const char* const begin = pickle.payload();
  const char* const end = begin + pickle.payload_size();
  PickleIterator iter(pickle);
  std::string trace;
  bool failed_before = false;
  // Stops at the first problem, so the message names the read that caused it.
  for (size_t i = 0; i < steps.size() && problem->empty(); ++i) {
    const ReadStep& step = steps[i];
    std::string value;
    const char* pointer = nullptr;
    bool ok = false;
    switch (step.kind % READ_KIND_COUNT) {
      case READ_BOOL:
        ok = ReadValue(&iter, &PickleIterator::ReadBool, &value);
        break;
      case READ_INT:
        ok = ReadValue(&iter, &PickleIterator::ReadInt, &value);
        break;
      case READ_UINT32:
        ok = ReadValue(&iter, &PickleIterator::ReadUInt32, &value);
        break;
      case READ_INT64:
        ok = ReadValue(&iter, &PickleIterator::ReadInt64, &value);
        break;
      case READ_DOUBLE:
        ok = ReadValue(&iter, &PickleIterator::ReadDouble, &value);
        break;
      case READ_BYTES:
        ok = iter.ReadBytes(&pointer, step.length);
        if (ok) {
          // The pointer must lie within the payload with step.length bytes before its end. pointer
          // <= end is tested first, so end - pointer is not negative when converted.
          if (pointer < begin || pointer > end ||
              static_cast<size_t>(end - pointer) <
                  static_cast<size_t>(step.length)) {
            *problem =
                StringPrintf("read %u: ReadBytes(%d) points outside the payload",
                             static_cast<unsigned>(i), step.length);
            break;
          }
          value.assign(pointer, static_cast<size_t>(step.length));
        }
        break;
      case READ_STRING:
        ok = iter.ReadString(&value);
        break;
      case READ_STRING16: {
        string16 text;
        ok = iter.ReadString16(&text);
        value.assign(reinterpret_cast<const char*>(text.data()),
                     text.size() * sizeof(char16));
        break;
      }
    }
    // No successful read may return more bytes than the payload holds.
    if (ok && value.size() > pickle.payload_size()) {
      *problem =
          StringPrintf("read %u: %s gave more bytes than the payload holds",
                       static_cast<unsigned>(i),
                       kReadNames[step.kind % READ_KIND_COUNT]);
    }
    // Once a read fails, every later read must fail, including ReadBytes of 0.
    if (ok && failed_before) {
      *problem =
          StringPrintf("read %u: %s(%d) succeeded after a failed read",
                       static_cast<unsigned>(i),
                       kReadNames[step.kind % READ_KIND_COUNT], step.length);
    }
    failed_before = failed_before || !ok;
    // Each read shows as + with its bytes or as -, ended by |, so comparing traces compares
    // results byte for byte.
    trace += ok ? "+" + value : "-";
    trace += '|';
  }
  return trace;
}

std::string CheckPickleReads(const std::string& input) {
  std::vector<ReadStep> steps;
  size_t pos = 1;
  // A short input gives fewer steps than its count byte says; the loop stops when fewer than 5
  // bytes remain.
  const size_t count = input.empty() ? 0 : static_cast<uint8_t>(input[0]);
  while (steps.size() < count && pos + 5 <= input.size()) {
    ReadStep step;
    step.kind = static_cast<uint8_t>(input[pos]);
    memcpy(&step.length, input.data() + pos + 1, 4);
    steps.push_back(step);
    pos += 5;
  }
  // pos exceeds the input only when the input is empty, and min keeps substr in range.
  const test::GuardedBytes bytes(input.substr(std::min(pos, input.size())));
  // An empty remainder passes null, which is the constructor's no-data case.
  const Pickle pickle(bytes.size() ? bytes.data() : nullptr, bytes.size());

  const size_t header = pickle.header_size();
  // The constructor must give either an empty pickle or a header of at least 4 bytes, a multiple
  // of 4, within the bytes, with the payload filling exactly the rest.
  if (header != 0 && (header < 4 || header % 4 != 0 || header > bytes.size() ||
                      pickle.payload_size() != bytes.size() - header)) {
    return StringPrintf("header size %u, payload size %u of %u bytes",
                        static_cast<unsigned>(header),
                        static_cast<unsigned>(pickle.payload_size()),
                        static_cast<unsigned>(bytes.size()));
  }

  std::string problem;
  const std::string trace = RunReads(pickle, steps, &problem);
  if (!problem.empty())
    return problem;
  // An owned copy reads the same.
  const Pickle copy(pickle);
  // The copy lives in its own block, so equal traces show it kept the header and payload bytes.
  if (RunReads(copy, steps, &problem) != trace || !problem.empty())
    return "the copy reads differently " + problem;
  return std::string();
}

TEST(PickleFuzzTest, RandomReadsStayInsideTheBytes) {
  // CheckPickleReads returns an empty string on success and a description of the problem
  // otherwise.
  test::ExpectFuzzTargetHolds(
      test::FuzzTarget(0x504B4C31, 50000, &MakePickleInput, &CheckPickleReads));
}

// Inputs that found faults.
TEST(PickleFuzzTest, Regressions) {
  // Each input is kept with an explicit length because it contains zero bytes.
  const struct {
    const char* fault;
    std::string input;
  } kCases[] = {
      // After a ReadString16 of a length past the end, a ReadBytes of 0
      // bytes succeeded.
      {"zero-length read after a failed read",
       std::string("\x07\x00\r\x00\x00\x00\x00\x01\x00\x00\x00\x05\x00\x00"
                   "\x00\x00\x03\x03\x00\x00\x00\x00\x04\x00\x00\x00\x07\x07"
                   "\x00\x00\x00\x02@\x00\x00\x00\x00\x00\x00\x00",
                   40)},
  };
  // An empty result means every check in CheckPickleReads passed.
  for (const auto& c : kCases)
    EXPECT_EQ("", CheckPickleReads(c.input)) << c.fault;
}

}  // namespace
}  // namespace base
