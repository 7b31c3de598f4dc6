// JSON serialization of value trees into and out of files.

#ifndef BASE_JSON_JSON_FILE_VALUE_SERIALIZER_H_
#define BASE_JSON_JSON_FILE_VALUE_SERIALIZER_H_

#include <stddef.h>

#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "base/values.h"

namespace base {

// Writes a value tree as pretty-printed JSON into a file, replacing it.
class JSONFileValueSerializer : public ValueSerializer {
 public:
  explicit JSONFileValueSerializer(const FilePath& json_file_path);
  ~JSONFileValueSerializer() override;

  // False when a value could not be written or the file could not be
  // written completely.
  bool Serialize(const Value& root) override;

  // As Serialize, but binary values inside containers are skipped.
  bool SerializeAndOmitBinaryValues(const Value& root);

 private:
  bool SerializeInternal(const Value& root, bool omit_binary_values);

  const FilePath json_file_path_;

  JSONFileValueSerializer(const JSONFileValueSerializer&) = delete;
  JSONFileValueSerializer& operator=(const JSONFileValueSerializer&) = delete;
};

// Reads a JSON file and parses it.
class JSONFileValueDeserializer : public ValueDeserializer {
 public:
  // Error codes for a file that could not be read. Parse errors use the codes
  // of JSONReader::JsonParseError.
  enum {
    JSON_ACCESS_DENIED = 1000,
    JSON_CANNOT_READ_FILE = 1001,
    JSON_FILE_LOCKED = 1002,
    JSON_NO_SUCH_FILE = 1003,
  };

  // The messages of those codes.
  static const char kAccessDenied[];
  static const char kCannotReadFile[];
  static const char kFileLocked[];
  static const char kNoSuchFile[];

  explicit JSONFileValueDeserializer(const FilePath& json_file_path);
  ~JSONFileValueDeserializer() override;

  // Reads the file and parses its content. When the file cannot be read,
  // returns null with one of the codes above and its message; when it cannot
  // be parsed, null with the reader's code and message.
  std::unique_ptr<Value> Deserialize(int* error_code,
                                     std::string* error_message) override;

  // The message of one of the codes above; null for any other code.
  static const char* GetErrorMessageForCode(int error_code);

  void set_allow_trailing_comma(bool new_value) {
    allow_trailing_comma_ = new_value;
  }

  // Size of the content of the last file read, in bytes.
  size_t get_last_read_size() const { return last_read_size_; }

 private:
  // Reads the file into |json_string|; returns 0 or one of the codes above.
  int ReadFileToString(std::string* json_string);

  const FilePath json_file_path_;
  bool allow_trailing_comma_;
  size_t last_read_size_;

  JSONFileValueDeserializer(const JSONFileValueDeserializer&) = delete;
  JSONFileValueDeserializer& operator=(const JSONFileValueDeserializer&) =
      delete;
};

}  // namespace base

#endif  // BASE_JSON_JSON_FILE_VALUE_SERIALIZER_H_
