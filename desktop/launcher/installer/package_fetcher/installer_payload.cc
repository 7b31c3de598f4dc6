/*
 * Locates an appended payload inside a memory-mapped installer image. Read maps the file once and
 * takes the certificate table's offset and size from the PE security directory. It then tries a
 * payload ending at the file's end before one ending at the table; FindPayloadBefore steps over
 * alignment padding and calls FindPayloadAt for each candidate end. Read caches its outcome in
 * read_, corrupt_, full_package_ and the payload's offset and length. GetPayloadData and
 * WritePayloadToFile read that cache, so they give nothing before a successful Read or
 * SetTrackingDataOverride.
 */
#include "desktop/launcher/installer/package_fetcher/installer_payload.h"

#include <windows.h>

#include <string.h>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"

namespace brivo {
namespace installer {

namespace {

const char kMarker[3] = {'Q', 'Z', 'T'};
// Zero bytes a signing tool may put between the payload and the certificate
// table to align the table.
const size_t kMaxSignaturePadding = 8;
const uint8_t k7zSignature[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};

// Assembles the value from the lowest byte up, so the result does not depend on the host's byte
// order.
uint32_t ReadLittleEndian32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// Reads the security data directory of a PE image; leaves offset and size
// at 0 when the image is no PE file or too short to hold the directory.
void ReadSecurityDirectory(const uint8_t* data,
                           size_t length,
                           uint32_t* offset,
                           uint32_t* size) {
  *offset = 0;
  *size = 0;
  // Each step checks that the bytes it is about to copy lie inside the file, so a short or
  // truncated image ends with zeros instead of a read past the mapping.
  if (length < sizeof(IMAGE_DOS_HEADER))
    return;
  IMAGE_DOS_HEADER dos;
  memcpy(&dos, data, sizeof(dos));
  // A negative e_lfanew cannot be an offset; rejecting it keeps the size_t conversion below from
  // wrapping to a huge value.
  if (dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew < 0)
    return;
  const size_t nt_offset = static_cast<size_t>(dos.e_lfanew);
  const size_t header_size = sizeof(DWORD) + sizeof(IMAGE_FILE_HEADER);
  // Needs room for the NT signature, the file header and the optional header's magic word that is
  // read next.
  if (nt_offset > length || length - nt_offset < header_size + sizeof(WORD))
    return;
  DWORD signature;
  memcpy(&signature, data + nt_offset, sizeof(signature));
  if (signature != IMAGE_NT_SIGNATURE)
    return;
  const size_t optional_offset = nt_offset + header_size;
  WORD magic;
  memcpy(&magic, data + optional_offset, sizeof(magic));
  size_t directory_offset;
  // PE32 and PE32+ optional headers put DataDirectory at different offsets; any other magic yields
  // no directory.
  if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC)
    directory_offset = offsetof(IMAGE_OPTIONAL_HEADER32, DataDirectory);
  else if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC)
    directory_offset = offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory);
  else
    return;
  // Example for a PE32 image whose NT headers start at 0x80: 0x80 + 24 + 96 + 4 * 8 = 0x118.
  directory_offset += optional_offset + IMAGE_DIRECTORY_ENTRY_SECURITY *
                                            sizeof(IMAGE_DATA_DIRECTORY);
  if (directory_offset > length ||
      length - directory_offset < sizeof(IMAGE_DATA_DIRECTORY)) {
    return;
  }
  IMAGE_DATA_DIRECTORY directory;
  memcpy(&directory, data + directory_offset, sizeof(directory));
  *offset = directory.VirtualAddress;
  *size = directory.Size;
}

}  // namespace

PayloadReader::PayloadReader(const base::string16& path) : path_(path) {}

PayloadReader::~PayloadReader() = default;

bool PayloadReader::Read() {
  if (read_)
    return true;
  LOG(INFO) << "Reading Payload";
  // A mapping kept from an earlier failed Read is reused instead of mapped again.
  if (!file_.IsValid() && !file_.Initialize(base::FilePath(path_))) {
    LOG(ERROR) << "Could not initialize memory mapped file";
    return false;
  }
  const uint8_t* data = file_.data();
  const size_t length = file_.length();

  uint32_t security_offset = 0;
  uint32_t security_size = 0;
  ReadSecurityDirectory(data, length, &security_offset, &security_size);
  // Only a table start past the end marks the file corrupt; setting read_ as well makes later
  // calls return true while GetPayloadData and WritePayloadToFile still yield nothing.
  if (security_offset > length) {
    LOG(ERROR) << "Security directory is located past the image file length";
    corrupt_ = true;
    read_ = true;
    return false;
  }

  bool found_at_end = false;
  // The end of the file is tried first, so tracking data appended after a signature wins over a
  // payload inside the signed range. Example: an unsigned image ending in "QZTabc" plus the length
  // 3 is found by FindPayloadAt(length - 4).
  if (length >= 4 && FindPayloadAt(length - 4)) {
    found_at_end = true;
  } else if (security_size == 0 || !FindPayloadBefore(security_offset)) {
    LOG(WARNING) << "No valid payload found";
    return false;
  }

  if (payload_length_ >= sizeof(k7zSignature) &&
      memcmp(data + payload_offset_, k7zSignature, sizeof(k7zSignature)) ==
          0) {
    // A full package found at the end of a signed file lies outside the signed bytes, so it is
    // refused; tracking data there is accepted.
    if (security_size != 0 && found_at_end) {
      LOG(ERROR) << "Found full package that is not covered by the signature";
      return false;
    }
    full_package_ = true;
  }
  read_ = true;
  return true;
}

bool PayloadReader::FindPayloadBefore(size_t table_offset) {
  // Signing tools align the table to 8 bytes with zero padding.
  const uint8_t* data = file_.data();
  // Stops at the first nonzero padding byte and after 7 padding bytes at most. Example: a table at
  // 1000 after 3 zero bytes: bytes 999, 998 and 997 are checked in turn, and padding 3 finds the
  // length field at 993..996.
  for (size_t padding = 0; padding < kMaxSignaturePadding; ++padding) {
    if (table_offset < padding + 4)
      return false;
    if (padding > 0 && data[table_offset - padding] != 0)
      return false;
    if (FindPayloadAt(table_offset - padding - 4))
      return true;
  }
  return false;
}

bool PayloadReader::FindPayloadAt(size_t position) {
  const uint8_t* data = file_.data();
  // position is the first byte of the length field, and the whole field must lie inside the file.
  if (position + 4 > file_.length())
    return false;
  const uint32_t length = ReadLittleEndian32(data + position);
  // The marker and the payload must both fit before the length field. Example: "QZTabc" plus
  // length 3 with the field at 6: 3 <= 6 - 3, marker at 6 - 3 - 3 = 0, payload at 3.
  if (position < 3 || length > position - 3) {
    VLOG(1) << "Could not find a valid starting position";
    return false;
  }
  const size_t marker_offset = position - length - 3;
  if (memcmp(data + marker_offset, kMarker, sizeof(kMarker)) != 0) {
    VLOG(1) << "Payload data invalid";
    return false;
  }
  payload_length_ = length;
  payload_offset_ = position - length;
  return true;
}

std::string PayloadReader::GetPayloadData() const {
  if (!read_ || corrupt_)
    return std::string();
  // An empty override is ignored and the payload bytes are returned instead.
  if (!tracking_data_override_.empty())
    return tracking_data_override_;
  if (!file_.IsValid())
    return std::string();
  return std::string(
      reinterpret_cast<const char*>(file_.data() + payload_offset_),
      payload_length_);
}

void PayloadReader::SetTrackingDataOverride(const std::string& data) {
  tracking_data_override_ = data;
  // Setting read_ lets GetPayloadData and WritePayloadToFile run even when Read found no payload.
  read_ = true;
}

bool PayloadReader::WritePayloadToFile(const base::string16& path) const {
  if (!read_ || corrupt_)
    return false;
  LOG(INFO) << "Writing payload to file " << base::UTF16ToUTF8(path);
  const base::FilePath file_path(path);
  int written;
  int expected;
  // A full package is written straight from the mapping, so an override does not replace it; other
  // payloads go through GetPayloadData and so use the override.
  if (full_package_) {
    expected = static_cast<int>(payload_length_);
    written = base::WriteFile(
        file_path,
        reinterpret_cast<const char*>(file_.data() + payload_offset_),
        expected);
  } else {
    const std::string data = GetPayloadData();
    expected = static_cast<int>(data.size());
    written = base::WriteFile(file_path, data.data(), expected);
  }
  if (written != expected) {
    LOG(ERROR) << "Writing the payload failed";
    base::DeleteFile(file_path, false);
    return false;
  }
  return true;
}

}  // namespace installer
}  // namespace brivo
