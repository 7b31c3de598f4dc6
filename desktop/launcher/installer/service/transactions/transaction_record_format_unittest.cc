/*
 * Tests the frame encoding of the transaction record. Each frame holds a little-endian length, two
 * checksums, a kind byte and a body, and a record begins with a start frame carrying the pid,
 * start time and version. DecodeFrames returns the frames and the offset where the next write
 * goes. It succeeds over a torn last frame but fails on damage before it. ParseHeader and
 * ParseUndone read the start and undone bodies, while RecordName, TemporaryName and their
 * predicates fix the file names a recovery looks for.
 */
#include "desktop/launcher/installer/service/transactions/transaction_record_format.h"

#include <string>
#include <vector>

#include "desktop/launcher/installer/service/transactions/torn_writes.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace record_format {
namespace {

std::string Start() {
  // Start frame that opens every record below; RoundTrip checks its header fields read back as 42,
  // 7 and the version.
  return EncodeStart({42, 7, "38.0.2220.62"});
}

// "kind:body" of each frame.
std::vector<std::string> Describe(const std::vector<Frame>& frames) {
  std::vector<std::string> described;
  for (const Frame& frame : frames)
    described.push_back(std::string(1, frame.kind) + ":" + frame.body.as_string());
  return described;
}

// The layout, byte by byte: little-endian numbers whatever the machine.
TEST(TransactionRecordFormatTest, FrameLayout) {
  const std::string frame = EncodeFrame(kEntryFrame, "ab");
  // The three counted bytes are the kind byte 'E' plus the two body bytes; substr(12) below shows
  // the header is three 4-byte words.
  ASSERT_EQ(kFrameHeaderSize + 3, frame.size());
  EXPECT_EQ(std::string("\x03\x00\x00\x00", 4), frame.substr(0, 4));
  // CRC-32 of "03 00 00 00" and of "Eab".
  EXPECT_EQ(std::string("\xf2\x70\xf1\x33", 4), frame.substr(4, 4));
  EXPECT_EQ(std::string("\xab\xcc\x4a\x56", 4), frame.substr(8, 4));
  EXPECT_EQ("Eab", frame.substr(12));
  EXPECT_EQ(std::string("\x89~tx\r\n\x1a\n", 8), Start().substr(0, 8));
}

TEST(TransactionRecordFormatTest, RoundTrip) {
  const std::string data = Start() + EncodeFrame(kEntryFrame, "{}") +
                           EncodeFrame(kCommitFrame, "") +
                           EncodeFrame(kUndoneFrame, EncodeUndone(12));
  std::vector<Frame> frames;
  size_t end = 0;
  // end is the offset just past the last whole frame, so with nothing torn it equals the data
  // size.
  ASSERT_TRUE(DecodeFrames(data, &frames, &end));
  EXPECT_EQ(data.size(), end);
  ASSERT_EQ(4u, frames.size());
  Header header;
  // frames[0] is the start frame; the rest follow in write order.
  ASSERT_TRUE(ParseHeader(frames[0].body, &header));
  EXPECT_EQ(42u, header.pid);
  EXPECT_EQ(7, header.started);
  EXPECT_EQ("38.0.2220.62", header.version);
  EXPECT_EQ((std::vector<std::string>{"E:{}", "C:", "U:12"}),
            Describe(std::vector<Frame>(frames.begin() + 1, frames.end())));
  size_t remaining = 0;
  // The body written by EncodeUndone(12) is read back as the count 12.
  EXPECT_TRUE(ParseUndone(frames[3].body, &remaining));
  EXPECT_EQ(12u, remaining);
}

// R2: a last frame cut at any byte, turned to zeros from any byte on, or
// whole with a bad checksum is a write never finished: the frames before
// it stand, and the next write goes where it starts.
TEST(TransactionRecordFormatTest, TornLastFrame) {
  const std::string whole = Start() + EncodeFrame(kEntryFrame, "{\"a\":1}");
  const std::string last = EncodeFrame(kEntryFrame, "{\"b\":2}");
  // TornWrites yields every cut, zeroed and bad-checksum variant of last, each named by torn.what.
  for (const TornWrite& torn : TornWrites(last)) {
    SCOPED_TRACE(torn.what);
    const std::string data = whole + torn.bytes;
    std::vector<Frame> frames;
    size_t end = 0;
    ASSERT_TRUE(DecodeFrames(data, &frames, &end));
    // The next write would go over the torn bytes, starting exactly where whole ends.
    EXPECT_EQ(whole.size(), end);
    EXPECT_EQ((std::vector<std::string>{"E:{\"a\":1}"}),
              Describe(std::vector<Frame>(frames.begin() + 1, frames.end())));
  }
}

// R3: a bad frame with whole frames after it damages the record, whatever
// byte of it is wrong.
TEST(TransactionRecordFormatTest, DamagedFrameBeforeTheLast) {
  const std::string middle = EncodeFrame(kEntryFrame, "{\"b\":2}");
  const std::string last = EncodeFrame(kEntryFrame, "{\"c\":3}");
  for (size_t i = 0; i < middle.size(); ++i) {
    SCOPED_TRACE(i);
    std::string damaged = middle;
    // Flipping bit 0x40 changes any byte, so each position in the length, checksums, kind and body
    // is tried in turn.
    damaged[i] ^= 0x40;
    std::vector<Frame> frames;
    size_t end = 0;
    EXPECT_FALSE(DecodeFrames(Start() + damaged + last, &frames, &end));
  }
}

TEST(TransactionRecordFormatTest, HeadersThatAreRefused) {
  // Refused in turn: empty, not an object, format 3, negative pid, non-numeric started, a version
  // with dots and backslashes, an empty version, and a pid given as a number rather than a string.
  const char* kBodies[] = {
      "",
      "[]",
      R"({"format":3,"pid":"1","started":"1","version":"38.0"})",
      R"({"format":2,"pid":"-1","started":"1","version":"38.0"})",
      R"({"format":2,"pid":"1","started":"x","version":"38.0"})",
      R"({"format":2,"pid":"1","started":"1","version":"..\\x"})",
      R"({"format":2,"pid":"1","started":"1","version":""})",
      R"({"format":2,"pid":1,"started":"1","version":"38.0"})",
  };
  for (const char* body : kBodies) {
    SCOPED_TRACE(body);
    Header header;
    EXPECT_FALSE(ParseHeader(body, &header));
  }
}

TEST(TransactionRecordFormatTest, Names) {
  EXPECT_EQ(L"~4242.tx", RecordName(4242));
  EXPECT_EQ(L"~4242.tx~", TemporaryName(RecordName(4242)));
  const struct {
    const wchar_t* name;
    bool record;
    bool temporary;
  } kCases[] = {
      {L"~4242.tx", true, false},   {L"~4242.tx~", false, true},
      {L"~.tx", false, false},      {L"~42a.tx", false, false},
      {L"~4242.txt", false, false}, {L"4242.tx", false, false},
      {L"~4~24.tx", false, false},  {L"~user.tx~", false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.record, IsRecordName(c.name));
    EXPECT_EQ(c.temporary, IsTemporaryName(c.name));
  }
}

}  // namespace
}  // namespace record_format
}  // namespace installer
}  // namespace brivo
