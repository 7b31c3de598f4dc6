// A growable byte message of 4-byte-aligned fields behind a header that holds
// the payload size. Pickles travel between processes as raw bytes (the
// installer's mailslot messages), so the layout is a wire format:
//
//   offset 0: payload size in bytes, unsigned 32-bit little-endian
//   offset 4: the fields, each starting on a 4-byte boundary of the payload
//
// Field encodings: int 4 bytes; int64 and double 8 bytes; bool an int 0 or 1;
// bytes padded with zeros to a multiple of 4; a narrow string is an int
// length in bytes, then the bytes; a UTF-16 string is an int length in code
// units, then two bytes per unit. Strings are padded like bytes.

#ifndef BASE_PICKLE_H_
#define BASE_PICKLE_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "base/strings/string16.h"

namespace base {

class Pickle;

// Reads the fields of a pickle back in the order they were written. Once a
// read fails the iterator is at the end and every later read fails too. The
// pickle must outlive the iterator.
class PickleIterator {
 public:
  PickleIterator();
  explicit PickleIterator(const Pickle& pickle);

  // Each returns false, leaving |*result| untouched, when the field does not
  // fit in what is left of the payload.
  bool ReadBool(bool* result);
  bool ReadInt(int* result);
  bool ReadUInt32(uint32_t* result);
  bool ReadInt64(int64_t* result);
  bool ReadDouble(double* result);
  bool ReadString(std::string* result);
  bool ReadString16(string16* result);

  // Points |*data| at the next |length| bytes of the payload (no copy).
  bool ReadBytes(const char** data, int length);

 private:
  template <typename T>
  bool ReadFixed(T* result, size_t size);

  // Returns the read position and advances past |num_bytes| rounded up to 4
  // (or to the end). Returns null and fails the iterator when fewer than
  // |num_bytes| bytes are left.
  const char* GetReadPointerAndAdvance(size_t num_bytes);

  // Moves to the end and drops the payload, so that every later read fails,
  // also one of 0 bytes.
  void Fail();

  // Null for an empty pickle and after a failed read.
  const char* payload_;
  size_t read_index_;
  size_t end_index_;
};

class Pickle {
 public:
  // An empty pickle with a 4-byte header, ready for writing.
  Pickle();

  // A read-only view of |data_len| bytes of foreign data, which must outlive
  // the pickle. The header size is |data_len| minus the payload size stored
  // in the first 4 bytes; when that is larger than |data_len| or not a
  // multiple of 4 the pickle is empty and every read fails. Writes fail.
  Pickle(const char* data, size_t data_len);

  // An owned, writable copy (also of a read-only pickle).
  Pickle(const Pickle& other);
  Pickle& operator=(const Pickle& other);

  virtual ~Pickle();

  // The whole message, header included, as it goes on the wire. Null and 0
  // for an empty pickle.
  const void* data() const { return header_; }
  size_t size() const;

  size_t header_size() const { return header_size_; }
  const char* payload() const;
  size_t payload_size() const;

  // 0 for a read-only pickle, else header size + capacity.
  size_t GetTotalAllocatedSize() const;

  // Appending fields. Each returns true, except on a read-only pickle and
  // for sizes that cannot be represented in the 32-bit header (nothing is
  // written then).
  bool WriteBool(bool value) { return WriteInt(value ? 1 : 0); }
  bool WriteInt(int value);
  bool WriteUInt32(uint32_t value);
  bool WriteInt64(int64_t value);
  bool WriteDouble(double value);
  bool WriteBytes(const void* data, int length);
  bool WriteString(const std::string& value);
  bool WriteString16(const string16& value);

 private:
  // Capacity of a pickle that does not own its bytes.
  static const size_t kCapacityReadOnly;

  bool is_read_only() const { return capacity_ == kCapacityReadOnly; }

  // True when a field of |length| bytes (before padding) fits in the payload
  // size limit of this writable pickle.
  bool CanAppend(size_t length) const;

  // Appends |length| bytes and the zero padding. CanAppend must hold.
  void AppendField(const void* data, size_t length);

  // Grows the capacity to hold a payload of |needed| bytes.
  void Resize(size_t needed);

  void SetPayloadSize(uint32_t size);
  void Swap(Pickle& other);

  // Header followed by the payload; null for an empty pickle.
  char* header_;
  size_t header_size_;
  // Bytes allocated after the header, or kCapacityReadOnly.
  size_t capacity_;
  // Payload bytes written.
  size_t write_offset_;
};

}  // namespace base

#endif  // BASE_PICKLE_H_
