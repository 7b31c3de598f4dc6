/*
 * Implements a byte message whose first 4 bytes hold the payload size, with fields appended on
 * 4-byte boundaries, and an iterator that reads the fields back in order. A writable Pickle owns
 * one heap block (header, then capacity_ bytes). AppendField fills that block, Resize grows it,
 * and each append moves write_offset_ and the stored payload size together. A Pickle built over
 * foreign bytes derives its header size from the stored payload size, owns nothing and refuses
 * writes. Copying either kind gives an owned, writable block. PickleIterator takes the payload
 * pointer and size once, and fails for good on the first read that does not fit.
 */
#include "base/pickle.h"

#include <intrin.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>

namespace base {

namespace {

// Largest payload a pickle holds: its size must fit the 32-bit header and be
// readable back through int lengths.
const size_t kMaxPayloadSize = INT_MAX & ~static_cast<size_t>(3);

// New pickles start with 64 bytes of capacity, and every capacity is rounded to 64. Past
// kPageSize, growth targets whole pages less one step.
const size_t kInitialCapacity = 64;
const size_t kCapacityStep = 64;
const size_t kPageSize = 4096;

// The alignment must be a power of two. Examples: AlignUp(5, 4) = 8 and AlignUp(8, 4) = 8.
template <typename T>
T AlignUp(T value, T alignment) {
  return (value + alignment - 1) & ~(alignment - 1);
}

// Never returns, so code after a failed allocation runs only with a valid buffer.
[[noreturn]] void OnOutOfMemory() {
  __debugbreak();
  abort();
}

// Uses memcpy rather than a cast because foreign data may start at any address.
uint32_t LoadUInt32(const char* p) {
  uint32_t value;
  memcpy(&value, p, sizeof(value));
  return value;
}

}  // namespace

// PickleIterator ------------------------------------------------------------

PickleIterator::PickleIterator()
    : payload_(nullptr), read_index_(0), end_index_(0) {}

PickleIterator::PickleIterator(const Pickle& pickle)
    : payload_(pickle.payload()),
      read_index_(0),
      end_index_(pickle.payload_size()) {}

// Nulling payload_ is what makes a later zero-byte read fail; with read_index_ == end_index_
// alone, 0 bytes would still count as available.
void PickleIterator::Fail() {
  payload_ = nullptr;
  read_index_ = end_index_;
}

const char* PickleIterator::GetReadPointerAndAdvance(size_t num_bytes) {
  size_t available = end_index_ - read_index_;
  if (!payload_ || num_bytes > available) {
    Fail();
    return nullptr;
  }
  const char* current = payload_ + read_index_;
  // num_bytes <= available < 2^31, so the alignment cannot overflow.
  size_t aligned = AlignUp<size_t>(num_bytes, 4);
  // A last field shorter than its padding stops the index at the end instead of past it, so
  // end_index_ - read_index_ never wraps. Example: 5 bytes with 6 left align to 8.
  read_index_ = aligned > available ? end_index_ : read_index_ + aligned;
  return current;
}

template <typename T>
bool PickleIterator::ReadFixed(T* result, size_t size) {
  const char* p = GetReadPointerAndAdvance(size);
  if (!p)
    return false;
  // Uses memcpy because payload offsets are only multiples of 4 and foreign data may sit at any
  // address.
  memcpy(result, p, size);
  return true;
}

bool PickleIterator::ReadBool(bool* result) {
  // Only one byte is consumed, and the index then skips to the next 4-byte boundary. Any nonzero
  // byte reads as true.
  unsigned char byte;
  if (!ReadFixed(&byte, 1))
    return false;
  *result = byte != 0;
  return true;
}

bool PickleIterator::ReadInt(int* result) {
  return ReadFixed(result, sizeof(*result));
}

bool PickleIterator::ReadUInt32(uint32_t* result) {
  return ReadFixed(result, sizeof(*result));
}

bool PickleIterator::ReadInt64(int64_t* result) {
  return ReadFixed(result, sizeof(*result));
}

bool PickleIterator::ReadDouble(double* result) {
  return ReadFixed(result, sizeof(*result));
}

bool PickleIterator::ReadBytes(const char** data, int length) {
  // A negative length would become a huge size_t, so it fails here and still leaves the iterator
  // failed.
  if (length < 0) {
    Fail();
    return false;
  }
  const char* p = GetReadPointerAndAdvance(static_cast<size_t>(length));
  if (!p)
    return false;
  *data = p;
  return true;
}

bool PickleIterator::ReadString(std::string* result) {
  int length;
  const char* data;
  if (!ReadInt(&length) || !ReadBytes(&data, length))
    return false;
  result->assign(data, static_cast<size_t>(length));
  return true;
}

bool PickleIterator::ReadString16(string16* result) {
  int length;
  if (!ReadInt(&length))
    return false;
  // This cap keeps length * sizeof(char16) within an int for ReadBytes. For example, 0x40000000
  // units are rejected here.
  if (length < 0 ||
      static_cast<size_t>(length) > INT_MAX / sizeof(char16)) {
    Fail();
    return false;
  }
  const char* data;
  if (!ReadBytes(&data, length * static_cast<int>(sizeof(char16))))
    return false;
  result->resize(static_cast<size_t>(length));
  // &(*result)[0] is touched only when the string is non-empty.
  if (length)
    memcpy(&(*result)[0], data, length * sizeof(char16));
  return true;
}

// Pickle --------------------------------------------------------------------

const size_t Pickle::kCapacityReadOnly = static_cast<size_t>(-1);

Pickle::Pickle()
    : header_(nullptr),
      header_size_(sizeof(uint32_t)),
      capacity_(0),
      write_offset_(0) {
  // header_size_ is already set because Resize adds it to the block size. From capacity 0 the
  // first block is exactly 4 + 64 bytes.
  Resize(kInitialCapacity);
  SetPayloadSize(0);
}

Pickle::Pickle(const char* data, size_t data_len)
    : header_(const_cast<char*>(data)),
      header_size_(0),
      capacity_(kCapacityReadOnly),
      write_offset_(0) {
  // The header is whatever precedes the payload. 12 bytes storing 4 give a header of 8. 8 bytes
  // storing 6 give 2, which the check below rejects. A stored size above data_len wraps to more
  // than data_len and is rejected too.
  if (data && data_len >= sizeof(uint32_t))
    header_size_ = data_len - LoadUInt32(data);  // Unsigned; may wrap.
  if (header_size_ > data_len || header_size_ % 4 != 0)
    header_size_ = 0;
  // A null header_ makes size(), payload() and payload_size() report an empty pickle.
  if (header_size_ == 0)
    header_ = nullptr;
}

Pickle::Pickle(const Pickle& other)
    : header_(nullptr),
      header_size_(other.header_size_),
      capacity_(0),
      write_offset_(other.payload_size()) {
  if (!other.header_) {
    // A copy of an empty view stays empty.
    capacity_ = kCapacityReadOnly;
    return;
  }
  // Capacity is the payload rounded up to 64 with no spare: 100 bytes give 128, and 0 bytes give a
  // bare 4-byte block. The memcpy also carries any extra header bytes of foreign data.
  capacity_ = AlignUp(write_offset_, kCapacityStep);
  header_ = static_cast<char*>(malloc(header_size_ + capacity_));
  if (!header_)
    OnOutOfMemory();
  memcpy(header_, other.header_, header_size_ + write_offset_);
}

Pickle& Pickle::operator=(const Pickle& other) {
  // Copy-and-swap: the old buffer is freed when copy goes out of scope holding it.
  if (this != &other) {
    Pickle copy(other);
    Swap(copy);
  }
  return *this;
}

Pickle::~Pickle() {
  // Read-only pickles point at foreign bytes or null, which they do not own.
  if (!is_read_only())
    free(header_);
}

size_t Pickle::size() const {
  return header_ ? header_size_ + payload_size() : 0;
}

const char* Pickle::payload() const {
  return header_ ? header_ + header_size_ : nullptr;
}

size_t Pickle::payload_size() const {
  return header_ ? LoadUInt32(header_) : 0;
}

size_t Pickle::GetTotalAllocatedSize() const {
  return is_read_only() ? 0 : capacity_ + header_size_;
}

bool Pickle::WriteInt(int value) {
  if (!CanAppend(sizeof(value)))
    return false;
  AppendField(&value, sizeof(value));
  return true;
}

bool Pickle::WriteUInt32(uint32_t value) {
  if (!CanAppend(sizeof(value)))
    return false;
  AppendField(&value, sizeof(value));
  return true;
}

bool Pickle::WriteInt64(int64_t value) {
  if (!CanAppend(sizeof(value)))
    return false;
  AppendField(&value, sizeof(value));
  return true;
}

bool Pickle::WriteDouble(double value) {
  if (!CanAppend(sizeof(value)))
    return false;
  AppendField(&value, sizeof(value));
  return true;
}

bool Pickle::WriteBytes(const void* data, int length) {
  if (length < 0 || !CanAppend(static_cast<size_t>(length)))
    return false;
  AppendField(data, static_cast<size_t>(length));
  return true;
}

bool Pickle::WriteString(const std::string& value) {
  // The length and the text are checked together so that a failed write
  // leaves no length behind.
  if (value.size() > kMaxPayloadSize || !CanAppend(4 + value.size()))
    return false;
  // The cast stays in range because size was checked against kMaxPayloadSize. The 4-byte length
  // needs no padding.
  int length = static_cast<int>(value.size());
  AppendField(&length, sizeof(length));
  AppendField(value.data(), value.size());
  return true;
}

bool Pickle::WriteString16(const string16& value) {
  // Checked before multiplying, so num_bytes cannot overflow.
  if (value.size() > kMaxPayloadSize / sizeof(char16))
    return false;
  size_t num_bytes = value.size() * sizeof(char16);
  if (!CanAppend(4 + num_bytes))
    return false;
  int length = static_cast<int>(value.size());
  AppendField(&length, sizeof(length));
  AppendField(value.data(), num_bytes);
  return true;
}

bool Pickle::CanAppend(size_t length) const {
  if (is_read_only())
    return false;
  // write_offset_ <= kMaxPayloadSize, a multiple of 4.
  size_t room = kMaxPayloadSize - write_offset_;
  // Testing length first keeps AlignUp from wrapping a length near SIZE_MAX. Example: with room 8,
  // length 7 passes (aligned 8) and length 9 fails.
  return length <= room && AlignUp<size_t>(length, 4) <= room;
}

void Pickle::AppendField(const void* data, size_t length) {
  size_t aligned = AlignUp<size_t>(length, 4);
  size_t new_size = write_offset_ + aligned;
  // header_ may move in Resize, so dest is computed afterwards.
  if (new_size > capacity_)
    Resize(new_size);
  char* dest = header_ + header_size_ + write_offset_;
  if (length)
    memcpy(dest, data, length);
  // Zero padding, 0 to 3 bytes, keeps the wire bytes deterministic.
  memset(dest + length, 0, aligned - length);
  write_offset_ = new_size;
  // new_size fits 32 bits because CanAppend bounds it by kMaxPayloadSize.
  SetPayloadSize(static_cast<uint32_t>(new_size));
}

void Pickle::Resize(size_t needed) {
  // 64-bit arithmetic: doubling a large capacity must not wrap.
  uint64_t capacity = static_cast<uint64_t>(capacity_) * 2;
  // 4096 doubles to 8192, which becomes 8128. 8128 doubles to 16256, which rounds to 16384 and
  // becomes 16320.
  if (capacity > kPageSize)
    capacity = AlignUp<uint64_t>(capacity, kPageSize) - kCapacityStep;
  // A larger request wins over doubling: capacity 64 with 5000 needed gives 5056.
  capacity = AlignUp<uint64_t>(std::max<uint64_t>(capacity, needed),
                               kCapacityStep);
  uint64_t total = header_size_ + capacity;
  if (total > static_cast<size_t>(-1) / 2)
    OnOutOfMemory();
  // realloc of a null header_ acts as malloc, which the default constructor's first block depends
  // on.
  char* grown = static_cast<char*>(realloc(header_, static_cast<size_t>(total)));
  if (!grown)
    OnOutOfMemory();
  header_ = grown;
  capacity_ = static_cast<size_t>(capacity);
}

void Pickle::SetPayloadSize(uint32_t size) {
  // header_ must be non-null here.
  memcpy(header_, &size, sizeof(size));
}

void Pickle::Swap(Pickle& other) {
  std::swap(header_, other.header_);
  std::swap(header_size_, other.header_size_);
  std::swap(capacity_, other.capacity_);
  std::swap(write_offset_, other.write_offset_);
}

}  // namespace base
