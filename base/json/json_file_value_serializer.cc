/*
 * Saves a value tree as pretty-printed JSON text in a file and reads one back. Writing builds the
 * whole text in memory with JSONStringValueSerializer and then writes it with one call; reading
 * loads the whole file, turns the Windows error of a failed read into one of the class's codes,
 * and leaves parsing to JSONStringValueDeserializer.
 */
#include "base/json/json_file_value_serializer.h"

#include <windows.h>

#include <limits>

#include "base/files/file_util.h"
#include "base/json/json_string_value_serializer.h"

namespace base {

// JSONFileValueSerializer ----------------------------------------------------

JSONFileValueSerializer::JSONFileValueSerializer(
    const FilePath& json_file_path)
    : json_file_path_(json_file_path) {}

JSONFileValueSerializer::~JSONFileValueSerializer() {}

bool JSONFileValueSerializer::Serialize(const Value& root) {
  return SerializeInternal(root, false);
}

bool JSONFileValueSerializer::SerializeAndOmitBinaryValues(const Value& root) {
  return SerializeInternal(root, true);
}

// Both public serializing methods end here, differing only in whether binary values are skipped.
bool JSONFileValueSerializer::SerializeInternal(const Value& root,
                                                bool omit_binary_values) {
  std::string json_string;
  JSONStringValueSerializer serializer(&json_string);
  serializer.set_pretty_print(true);
  const bool serialized = omit_binary_values
                              ? serializer.SerializeAndOmitBinaryValues(root)
                              : serializer.Serialize(root);
  if (!serialized)
    return false;

  // WriteFile takes an int length, so text longer than the largest int is refused rather than cut
  // short by the cast.
  if (json_string.size() >
      static_cast<size_t>(std::numeric_limits<int>::max())) {
    return false;
  }
  const int size = static_cast<int>(json_string.size());
  // A short write counts as failure, since true comes only when the byte count written equals the
  // size.
  return WriteFile(json_file_path_, json_string.data(), size) == size;
}

// JSONFileValueDeserializer --------------------------------------------------

const char JSONFileValueDeserializer::kAccessDenied[] = "Access denied.";
const char JSONFileValueDeserializer::kCannotReadFile[] = "Can't read file.";
const char JSONFileValueDeserializer::kFileLocked[] = "File locked.";
const char JSONFileValueDeserializer::kNoSuchFile[] = "File doesn't exist.";

JSONFileValueDeserializer::JSONFileValueDeserializer(
    const FilePath& json_file_path)
    : json_file_path_(json_file_path),
      allow_trailing_comma_(false),
      last_read_size_(0U) {}

JSONFileValueDeserializer::~JSONFileValueDeserializer() {}

// The last error is cleared first so that a stale code from an earlier call is not taken as this
// read's cause. Access and lock errors map directly; any other failure becomes "cannot read" when
// the path exists and "no such file" when it does not.
int JSONFileValueDeserializer::ReadFileToString(std::string* json_string) {
  ::SetLastError(ERROR_SUCCESS);
  if (!base::ReadFileToString(json_file_path_, json_string)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED)
      return JSON_ACCESS_DENIED;
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION)
      return JSON_FILE_LOCKED;
    if (PathExists(json_file_path_))
      return JSON_CANNOT_READ_FILE;
    return JSON_NO_SUCH_FILE;
  }
  // Updated only on success; a failed read keeps the previous size.
  last_read_size_ = json_string->size();
  return 0;
}

// static
const char* JSONFileValueDeserializer::GetErrorMessageForCode(int error_code) {
  // Deserialize calls this only with the non-zero results of ReadFileToString, which are all
  // listed here, so null never reaches its string there.
  switch (error_code) {
    case JSON_ACCESS_DENIED:
      return kAccessDenied;
    case JSON_CANNOT_READ_FILE:
      return kCannotReadFile;
    case JSON_FILE_LOCKED:
      return kFileLocked;
    case JSON_NO_SUCH_FILE:
      return kNoSuchFile;
    default:
      return nullptr;
  }
}

std::unique_ptr<Value> JSONFileValueDeserializer::Deserialize(
    int* error_code,
    std::string* error_message) {
  std::string json_string;
  const int read_error = ReadFileToString(&json_string);
  if (read_error != 0) {
    // Both out parameters are optional; each is written only when non-null.
    if (error_code)
      *error_code = read_error;
    if (error_message)
      *error_message = GetErrorMessageForCode(read_error);
    return nullptr;
  }

  JSONStringValueDeserializer deserializer(json_string);
  // The trailing-comma setting takes effect only here, at parse time, so set_allow_trailing_comma
  // must be called before Deserialize.
  deserializer.set_allow_trailing_comma(allow_trailing_comma_);
  return deserializer.Deserialize(error_code, error_message);
}

}  // namespace base
