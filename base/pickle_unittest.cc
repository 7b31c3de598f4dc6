/*
 * Tests Pickle and PickleIterator: the exact wire bytes of each field type, capacity growth,
 * parsing of foreign bytes, copying, and the rules for refused writes and failed reads. Most tests
 * compare whole message bytes with expected tables, or trace reads over short foreign payloads
 * whose sizes are chosen so fields just fit or just miss. Small helpers turn a pickle into its
 * wire bytes and its capacity without the header.
 */
#include "base/pickle.h"

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace base {
namespace {

using Bytes = std::vector<uint8_t>;

// For an empty pickle, data() is null and size() is 0, which gives an empty vector.
Bytes WireBytes(const Pickle& pickle) {
  const uint8_t* data = static_cast<const uint8_t*>(pickle.data());
  return Bytes(data, data + pickle.size());
}

// Meaningful only for writable pickles; read-only ones report 0 allocated.
size_t Capacity(const Pickle& pickle) {
  return pickle.GetTotalAllocatedSize() - pickle.header_size();
}

const char* AsChars(const Bytes& bytes) {
  return reinterpret_cast<const char*>(bytes.data());
}

TEST(PickleTest, NewPickleIsAnEmptyHeader) {
  Pickle pickle;
  EXPECT_EQ(Bytes({0, 0, 0, 0}), WireBytes(pickle));
  EXPECT_EQ(4u, pickle.header_size());
  EXPECT_EQ(0u, pickle.payload_size());
  // The 4-byte header plus the initial capacity of 64.
  EXPECT_EQ(4u + 64u, pickle.GetTotalAllocatedSize());

  PickleIterator iter(pickle);
  bool b;
  // The payload is empty, so even a 1-byte read fails.
  EXPECT_FALSE(iter.ReadBool(&b));
}

TEST(PickleTest, WireLayout) {
  struct Case {
    const char* name;
    void (*write)(Pickle* pickle);
    Bytes expected;
  };
  // Each case starts from a new pickle. In the first case: the int is 4 bytes, the length 4, and
  // "abcde" 5 bytes padded to 8, so the payload is 16. UTF-16 units are stored low byte first, so
  // 0x0102 becomes 2, 1.
  const Case kCases[] = {
      {"int and narrow string",
       [](Pickle* p) {
         EXPECT_TRUE(p->WriteInt(7));
         EXPECT_TRUE(p->WriteString("abcde"));
       },
       {16, 0, 0, 0,                     // payload size
        7, 0, 0, 0,                      // int
        5, 0, 0, 0,                      // string length
        'a', 'b', 'c', 'd', 'e', 0, 0, 0}},
      {"UTF-16 string of two units needs no padding",
       [](Pickle* p) { EXPECT_TRUE(p->WriteString16(L"\x0102\x0304")); },
       {8, 0, 0, 0, 2, 0, 0, 0, 2, 1, 4, 3}},
      {"UTF-16 string of three units is padded",
       [](Pickle* p) { EXPECT_TRUE(p->WriteString16(L"xyz")); },
       {12, 0, 0, 0, 3, 0, 0, 0, 'x', 0, 'y', 0, 'z', 0, 0, 0}},
      {"empty strings are only a length",
       [](Pickle* p) {
         EXPECT_TRUE(p->WriteString(""));
         EXPECT_TRUE(p->WriteString16(L""));
       },
       {8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"bytes, bool, int64 and negative int",
       [](Pickle* p) {
         // One byte padded to 4, two bools as 4-byte ints, 8 for the int64 and 4 for -2 give a
         // payload of 4+4+4+8+4 = 24.
         EXPECT_TRUE(p->WriteBytes("\xAA", 1));
         EXPECT_TRUE(p->WriteBool(true));
         EXPECT_TRUE(p->WriteBool(false));
         EXPECT_TRUE(p->WriteInt64(0x0102030405060708LL));
         EXPECT_TRUE(p->WriteInt(-2));
       },
       {24, 0, 0, 0,
        0xAA, 0, 0, 0,
        1, 0, 0, 0,
        0, 0, 0, 0,
        8, 7, 6, 5, 4, 3, 2, 1,
        0xFE, 0xFF, 0xFF, 0xFF}},
      {"zero-length bytes write nothing",
       [](Pickle* p) { EXPECT_TRUE(p->WriteBytes(nullptr, 0)); },
       {0, 0, 0, 0}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Pickle pickle;
    c.write(&pickle);
    EXPECT_EQ(c.expected, WireBytes(pickle));
  }
}

TEST(PickleTest, RoundTrip) {
  const std::string kNarrow("a\0b", 3);
  const string16 kWide = L"wide \x20AC";
  Pickle pickle;
  pickle.WriteBool(true);
  pickle.WriteInt(INT_MIN);
  pickle.WriteUInt32(0xFFFFFFFFu);
  pickle.WriteInt64(INT64_MIN);
  pickle.WriteDouble(-0.1);
  pickle.WriteString(kNarrow);
  pickle.WriteString16(kWide);
  pickle.WriteBytes("xyz", 3);
  pickle.WriteBool(false);

  // Read back both from the pickle and from its bytes as foreign data.
  Bytes wire = WireBytes(pickle);
  // A read-only view whose header size is derived from the stored payload size, which gives 4
  // here.
  Pickle foreign(AsChars(wire), wire.size());
  for (const Pickle* source : {&pickle, &foreign}) {
    PickleIterator iter(*source);
    bool b = false;
    int i = 0;
    uint32_t u = 0;
    int64_t i64 = 0;
    double d = 0;
    std::string narrow;
    string16 wide;
    const char* bytes = nullptr;
    EXPECT_TRUE(iter.ReadBool(&b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(iter.ReadInt(&i));
    EXPECT_EQ(INT_MIN, i);
    EXPECT_TRUE(iter.ReadUInt32(&u));
    EXPECT_EQ(0xFFFFFFFFu, u);
    EXPECT_TRUE(iter.ReadInt64(&i64));
    EXPECT_EQ(INT64_MIN, i64);
    EXPECT_TRUE(iter.ReadDouble(&d));
    EXPECT_EQ(-0.1, d);
    EXPECT_TRUE(iter.ReadString(&narrow));
    EXPECT_EQ(kNarrow, narrow);
    EXPECT_TRUE(iter.ReadString16(&wide));
    EXPECT_EQ(kWide, wide);
    EXPECT_TRUE(iter.ReadBytes(&bytes, 3));
    EXPECT_EQ(0, memcmp(bytes, "xyz", 3));
    EXPECT_TRUE(iter.ReadBool(&b));
    EXPECT_FALSE(b);
    // The payload is used up after the last bool.
    EXPECT_FALSE(iter.ReadInt(&i));
  }
}

// Capacity doubles up to 4096, then each step doubles, rounds to a page and subtracts 64: 8192
// becomes 8128, 16256 becomes 16320, and 32640 becomes 32704.
TEST(PickleTest, CapacityDoublesThenKeepsPageMargin) {
  Pickle pickle;
  std::vector<size_t> capacities = {Capacity(pickle)};
  while (pickle.payload_size() < 16400) {
    ASSERT_TRUE(pickle.WriteInt(0));
    if (Capacity(pickle) != capacities.back())
      capacities.push_back(Capacity(pickle));
  }
  EXPECT_EQ(std::vector<size_t>(
                {64, 128, 256, 512, 1024, 2048, 4096, 8128, 16320, 32704}),
            capacities);
}

// A write of 65 bytes needs 68 and gets 128 from doubling. 5000 exceeds 128 and rounds up to 5056.
TEST(PickleTest, LargeWriteGrowsToWhatItNeeds) {
  const struct {
    int length;
    size_t capacity;
  } kCases[] = {
      {64, 64}, {65, 128}, {1000, 1024}, {5000, 5056},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    std::vector<char> data(c.length, 'x');
    Pickle pickle;
    ASSERT_TRUE(pickle.WriteBytes(data.data(), c.length));
    EXPECT_EQ(c.capacity, Capacity(pickle));
  }
}

TEST(PickleTest, ForeignData) {
  const struct {
    const char* name;
    Bytes data;
    size_t header_size;  // 0: an empty pickle
  } kCases[] = {
      {"no data", {}, 0},
      {"shorter than a header", {0, 0, 0}, 0},
      {"bare header", {0, 0, 0, 0}, 4},
      {"header and payload", {4, 0, 0, 0, 1, 2, 3, 4}, 4},
      {"longer header", {4, 0, 0, 0, 9, 9, 9, 9, 1, 2, 3, 4}, 8},
      {"payload size leaves a 2-byte header", {6, 0, 0, 0, 1, 2, 3, 4}, 0},
      {"payload size leaves no header", {8, 0, 0, 0, 1, 2, 3, 4}, 0},
      {"header size not a multiple of 4", {4, 0, 0, 0, 1, 2, 3, 4, 5, 6}, 0},
      {"payload size past the data", {0xF0, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}, 0},
      {"payload size wraps to a long header",
       {0xFC, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}, 0},
  };
  // The header size is the data length minus the stored size: 12 - 4 = 8 for the longer header. 8
  // - 6 = 2 is not a multiple of 4, and 8 - 8 leaves no header. Stored sizes above the data length
  // wrap and are rejected.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Pickle pickle(c.data.empty() ? nullptr : AsChars(c.data), c.data.size());
    // Views never count as allocated, even when parsing fails.
    EXPECT_EQ(0u, pickle.GetTotalAllocatedSize());
    EXPECT_EQ(c.header_size, pickle.header_size());
    PickleIterator iter(pickle);
    if (c.header_size == 0) {
      EXPECT_EQ(nullptr, pickle.data());
      EXPECT_EQ(0u, pickle.size());
      EXPECT_EQ(0u, pickle.payload_size());
      const char* bytes;
      // A rejected view has no payload, so even a zero-length read fails.
      EXPECT_FALSE(iter.ReadBytes(&bytes, 0));
      continue;
    }
    EXPECT_EQ(static_cast<const void*>(c.data.data()), pickle.data());
    EXPECT_EQ(c.data.size(), pickle.size());
    EXPECT_EQ(c.data.size() - c.header_size, pickle.payload_size());
    EXPECT_EQ(AsChars(c.data) + c.header_size, pickle.payload());
    int value;
    if (pickle.payload_size() == 4) {
      EXPECT_TRUE(iter.ReadInt(&value));
      // Bytes 1, 2, 3, 4 read as one little-endian int.
      EXPECT_EQ(0x04030201, value);
    }
    // Every view here holds at most one int.
    EXPECT_FALSE(iter.ReadInt(&value));
  }
}

TEST(PickleTest, ReadOnlyPickleRefusesWrites) {
  const Bytes original = {4, 0, 0, 0, 1, 0, 0, 0};
  Bytes data = original;
  Pickle pickle(AsChars(data), data.size());
  EXPECT_FALSE(pickle.WriteInt(2));
  EXPECT_FALSE(pickle.WriteBool(true));
  EXPECT_FALSE(pickle.WriteInt64(2));
  EXPECT_FALSE(pickle.WriteDouble(2));
  EXPECT_FALSE(pickle.WriteBytes("ab", 2));
  EXPECT_FALSE(pickle.WriteString("ab"));
  EXPECT_FALSE(pickle.WriteString16(L"ab"));
  // The refused writes leave the foreign bytes unchanged.
  EXPECT_EQ(original, data);
  EXPECT_EQ(4u, pickle.payload_size());

  Pickle empty(nullptr, 0);
  EXPECT_FALSE(empty.WriteInt(2));
  EXPECT_EQ(nullptr, empty.data());
}

// A foreign payload of 6 bytes: one int fits, the next does not.
TEST(PickleTest, FailedReadLeavesIteratorAtEnd) {
  const Bytes data = {6, 0, 0, 0, 1, 0, 0, 0, 1, 0};
  Pickle pickle(AsChars(data), data.size());
  ASSERT_EQ(6u, pickle.payload_size());

  PickleIterator iter(pickle);
  int value = 42;
  // Reads 1 from bytes 1, 0, 0, 0, leaving 2 bytes.
  EXPECT_TRUE(iter.ReadInt(&value));
  // The second int needs 4 bytes of the 2 left, so it fails, leaves value at 1 and fails the
  // iterator.
  EXPECT_FALSE(iter.ReadInt(&value));
  EXPECT_EQ(1, value);
  bool b;
  EXPECT_FALSE(iter.ReadBool(&b));  // Would fit in the 2 bytes left.
  const char* bytes;
  EXPECT_FALSE(iter.ReadBytes(&bytes, 0));

  // A short last field moves the index to the end instead of past it.
  PickleIterator short_tail(pickle);
  // 5 bytes round up to 8, more than the 6 left, so the index stops at the end and the bool fails.
  EXPECT_TRUE(short_tail.ReadBytes(&bytes, 5));
  EXPECT_FALSE(short_tail.ReadBool(&b));
  PickleIterator bool_tail(pickle);
  // After 4 bytes, a bool needs 1 of the 2 left. Its padding would pass the end, so the index
  // moves to the end.
  EXPECT_TRUE(bool_tail.ReadBytes(&bytes, 4));
  EXPECT_TRUE(bool_tail.ReadBool(&b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(bool_tail.ReadBool(&b));

  int64_t big;
  PickleIterator int64_iter(pickle);
  // 8 bytes do not fit in 6, and the failure sticks, so even the int that would fit fails.
  EXPECT_FALSE(int64_iter.ReadInt64(&big));
  EXPECT_FALSE(int64_iter.ReadInt(&value));

  // A default iterator has no payload.
  PickleIterator none;
  EXPECT_FALSE(none.ReadInt(&value));
}

// A length field followed by 8 bytes of text, then a trailing int that must
// stay unreadable after a failed read.
TEST(PickleTest, LyingLengthsFailTheRead) {
  // The payload is length (4) + text (8) + trailing int (4) = 16, leaving 12 after the length.
  // Narrow lengths up to 12 fit. Wide lengths count 2-byte units, so 4 units (8 bytes) fit and 8
  // units (16 bytes) do not.
  const struct {
    int length;
    bool narrow_ok;
    bool wide_ok;
  } kCases[] = {
      {0, true, true},
      {4, true, true},
      {8, true, false},
      {12, true, false},  // Text and the trailing int.
      {13, false, false},
      {-1, false, false},
      {INT_MIN, false, false},
      {INT_MAX, false, false},
      {0x40000000, false, false},  // 2^31 bytes of UTF-16.
      {0x7FFFFFFE, false, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    Pickle pickle;
    pickle.WriteInt(c.length);
    pickle.WriteBytes("abcdefgh", 8);
    pickle.WriteInt(99);

    PickleIterator narrow_iter(pickle);
    std::string narrow;
    EXPECT_EQ(c.narrow_ok, narrow_iter.ReadString(&narrow));
    PickleIterator wide_iter(pickle);
    string16 wide;
    EXPECT_EQ(c.wide_ok, wide_iter.ReadString16(&wide));

    PickleIterator bytes_iter(pickle);
    int skip;
    ASSERT_TRUE(bytes_iter.ReadInt(&skip));
    const char* bytes = nullptr;
    // ReadBytes applies the same bound as the text of ReadString.
    EXPECT_EQ(c.narrow_ok, bytes_iter.ReadBytes(&bytes, c.length));

    int trailing;
    if (!c.narrow_ok) {
      EXPECT_FALSE(narrow_iter.ReadInt(&trailing));
      EXPECT_FALSE(bytes_iter.ReadInt(&trailing));
    }
    if (!c.wide_ok) {
      EXPECT_FALSE(wide_iter.ReadInt(&trailing));
    }
  }
}

TEST(PickleTest, WritesBeyondTheSizeLimitFail) {
  Pickle pickle;
  pickle.WriteInt(1);
  char small[4] = {};
  // The data is never read: the lengths are refused first.
  EXPECT_FALSE(pickle.WriteBytes(small, -1));
  // After one int the room is 0x7FFFFFFC - 4 = 0x7FFFFFF8 bytes, below both INT_MAX and INT_MAX -
  // 2.
  EXPECT_FALSE(pickle.WriteBytes(small, INT_MAX));
  EXPECT_FALSE(pickle.WriteBytes(small, INT_MAX - 2));
  EXPECT_EQ(Bytes({4, 0, 0, 0, 1, 0, 0, 0}), WireBytes(pickle));
}

TEST(PickleTest, CopyOwnsItsBytes) {
  Pickle original;
  for (int i = 0; i < 25; ++i)
    original.WriteInt(i);  // 100 bytes.
  Pickle copy(original);
  EXPECT_EQ(WireBytes(original), WireBytes(copy));
  EXPECT_NE(original.data(), copy.data());
  // 100 payload bytes round up to 128 of capacity, with no spare.
  EXPECT_EQ(4u + 128u, copy.GetTotalAllocatedSize());

  copy.WriteInt(25);
  EXPECT_EQ(100u, original.payload_size());
  // The copy grows on its own block, so the original stays at 100.
  EXPECT_EQ(104u, copy.payload_size());

  Pickle assigned;
  assigned.WriteString("replaced");
  assigned = copy;
  // Assignment replaces the earlier string entirely.
  EXPECT_EQ(WireBytes(copy), WireBytes(assigned));

  const Pickle fresh;
  Pickle fresh_copy(fresh);
  EXPECT_EQ(Bytes({0, 0, 0, 0}), WireBytes(fresh_copy));
  // A copy of an empty payload allocates only its 4-byte header, and the next write grows it.
  EXPECT_EQ(4u, fresh_copy.GetTotalAllocatedSize());
  EXPECT_TRUE(fresh_copy.WriteInt(3));
  EXPECT_EQ(Bytes({4, 0, 0, 0, 3, 0, 0, 0}), WireBytes(fresh_copy));
}

TEST(PickleTest, CopyOfForeignDataIsWritable) {
  // A longer header of 8 bytes, then one int.
  const Bytes data = {4, 0, 0, 0, 9, 9, 9, 9, 5, 0, 0, 0};
  Pickle foreign(AsChars(data), data.size());
  Pickle copy(foreign);
  EXPECT_NE(foreign.data(), copy.data());
  EXPECT_EQ(8u, copy.header_size());
  // The 8-byte header is kept, and 4 payload bytes round up to 64 of capacity.
  EXPECT_EQ(8u + 64u, copy.GetTotalAllocatedSize());

  // Appends after the copied payload.
  EXPECT_TRUE(copy.WriteInt(6));
  // The stored size becomes 8, and the extra header bytes 9, 9, 9, 9 carry over.
  EXPECT_EQ(Bytes({8, 0, 0, 0, 9, 9, 9, 9, 5, 0, 0, 0, 6, 0, 0, 0}),
            WireBytes(copy));
  PickleIterator iter(copy);
  int a = 0, b = 0;
  EXPECT_TRUE(iter.ReadInt(&a));
  EXPECT_TRUE(iter.ReadInt(&b));
  EXPECT_EQ(5, a);
  EXPECT_EQ(6, b);

  const Pickle empty(nullptr, 0);
  Pickle empty_copy(empty);
  // A copy of an empty view stays empty and read-only.
  EXPECT_EQ(nullptr, empty_copy.data());
  EXPECT_FALSE(empty_copy.WriteInt(1));
}

}  // namespace
}  // namespace base
