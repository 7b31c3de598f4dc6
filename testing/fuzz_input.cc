/*
 * Makes all the randomness of a fuzz case from one Mersenne Twister seeded with the target's seed
 * and the case number, so the same pair repeats the same draws. Below maps a draw onto a range,
 * and OneIn, Size, Bytes, Pick and MutateBytes build on it; each edit's kind, place and length
 * come from the same stream. GuardedBytes copies an input against the end of its readable pages,
 * just before a no-access page.
 */
#include "testing/fuzz_input.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace base {
namespace test {

FuzzRandom::FuzzRandom(uint32_t seed, uint32_t case_number) {
  std::seed_seq sequence{seed, case_number};
  engine_.seed(sequence);
}

uint32_t FuzzRandom::Next() {
  return static_cast<uint32_t>(engine_());
}

uint32_t FuzzRandom::Below(uint32_t bound) {
  // Scales instead of taking a remainder: Next() 0x80000000 with |bound| 10 gives (2^31 * 10) >>
  // 32 = 5, and any draw stays below |bound|.
  return static_cast<uint32_t>((static_cast<uint64_t>(Next()) * bound) >> 32);
}

bool FuzzRandom::OneIn(uint32_t n) {
  return Below(n) == 0;
}

size_t FuzzRandom::Size(size_t limit) {
  // A random number of bits first, so that each order of magnitude is as
  // likely as the next.
  const uint32_t bits = Below(32);
  // With |bits| 5, Next() >> 27 lies in [0, 31]; the remainder then folds it into [0, |limit|],
  // e.g. 31 % 9 = 4 for |limit| 8.
  const uint64_t value = bits == 0 ? 0 : Next() >> (32 - bits);
  return static_cast<size_t>(value % (static_cast<uint64_t>(limit) + 1));
}

std::string FuzzRandom::Bytes(size_t length) {
  std::string bytes(length, '\0');
  for (char& c : bytes)
    c = static_cast<char>(Next());
  return bytes;
}

namespace {

const uint8_t kBoundaryBytes[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF,
                                  0x20, 0x0A, 0x0D, 0x22, 0x5C};
const uint32_t kBoundaryInts[] = {
    0,          1,          2,          3,          4,
    7,          8,          0x7F,       0x80,       0xFF,
    0x100,      0xFFFF,     0x10000,    0x7FFFFFFF, 0x80000000,
    0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFC, 0x3FFFFFFF, 0x40000000};

enum Edit {
  FLIP_BIT,
  SET_BYTE,
  SET_INT,
  INSERT_BYTES,
  DELETE_RUN,
  DUPLICATE_RUN,
  SWAP_RUNS,
  TRUNCATE,
  INSERT_TOKEN,
  EDIT_COUNT
};

}  // namespace

void MutateBytes(FuzzRandom* random,
                 const FuzzDictionary& dictionary,
                 std::string* data,
                 int max_edits) {
  const int edits = 1 + static_cast<int>(random->Below(max_edits));
  for (int i = 0; i < edits; ++i) {
    const uint32_t size = static_cast<uint32_t>(data->size());
    Edit edit = static_cast<Edit>(random->Below(EDIT_COUNT));
    if (edit == INSERT_TOKEN && dictionary.empty())
      edit = INSERT_BYTES;
    // An empty string has no byte to change, delete or copy, so only insertions remain; a token is
    // kept only when the dictionary has one.
    if (size == 0 && edit != INSERT_TOKEN)
      edit = INSERT_BYTES;
    // |at| may equal |size|; edits that need an existing byte clamp it to |size| - 1.
    const uint32_t at = random->Below(size + 1);  // May be the end.
    switch (edit) {
      case FLIP_BIT:
        (*data)[std::min(at, size - 1)] ^=
            static_cast<char>(1u << random->Below(8));
        break;
      case SET_BYTE:
        (*data)[std::min(at, size - 1)] = static_cast<char>(
            random->OneIn(2) ? random->Pick(kBoundaryBytes) : random->Next());
        break;
      case SET_INT: {
        uint32_t value = random->Pick(kBoundaryInts);
        if (random->OneIn(4))
          value += random->Below(5) - 2u;
        const uint32_t start = std::min(at, size - 1);
        // Near the end only the first bytes of |value| fit: at |size| - 2, two bytes are copied.
        const uint32_t count = std::min<uint32_t>(4, size - start);
        memcpy(&(*data)[start], &value, count);
        break;
      }
      case INSERT_BYTES:
        data->insert(at, random->Bytes(1 + random->Below(8)));
        break;
      case DELETE_RUN:
        data->erase(std::min(at, size - 1),
                    1 + random->Size(std::min<uint32_t>(size - 1, 64)));
        break;
      case DUPLICATE_RUN: {
        const uint32_t from = random->Below(size);
        const size_t length = 1 + random->Size(size - from - 1);
        data->insert(at, data->substr(from, length));
        break;
      }
      case SWAP_RUNS: {
        const uint32_t a = random->Below(size);
        const uint32_t b = random->Below(size);
        const size_t length =
            1 + random->Size(std::min(size - std::max(a, b), 16u) - 1);
        std::swap_ranges(data->begin() + a, data->begin() + a + length,
                         data->begin() + b);
        break;
      }
      case TRUNCATE:
        data->resize(at);
        break;
      case INSERT_TOKEN:
        data->insert(at, random->Pick(dictionary));
        break;
      case EDIT_COUNT:
        break;
    }
  }
}

GuardedBytes::GuardedBytes(const std::string& bytes) : size_(bytes.size()) {
  SYSTEM_INFO info;
  ::GetSystemInfo(&info);
  const size_t page = info.dwPageSize;
  // Rounds up to whole pages: 5000 bytes with 4096-byte pages give 8192, and the data starts at
  // 3192 so that its last byte touches the guard page; with no bytes, |data_| points at the guard
  // page itself.
  const size_t readable = (size_ + page - 1) / page * page;
  region_ = ::VirtualAlloc(nullptr, readable + page, MEM_RESERVE | MEM_COMMIT,
                           PAGE_READWRITE);
  DWORD old_protection;
  if (!region_ || !::VirtualProtect(static_cast<char*>(region_) + readable,
                                    page, PAGE_NOACCESS, &old_protection)) {
    abort();  // Nothing to test without the guard page.
  }
  char* data = static_cast<char*>(region_) + readable - size_;
  if (size_)
    memcpy(data, bytes.data(), size_);
  data_ = data;
}

GuardedBytes::~GuardedBytes() {
  ::VirtualFree(region_, 0, MEM_RELEASE);
}

}  // namespace test
}  // namespace base
