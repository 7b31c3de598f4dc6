// JSON serialization of value trees into and out of in-memory strings.

#ifndef BASE_JSON_JSON_STRING_VALUE_SERIALIZER_H_
#define BASE_JSON_JSON_STRING_VALUE_SERIALIZER_H_

#include <memory>
#include <string>

#include "base/strings/string_piece.h"
#include "base/values.h"

namespace base {

// Writes a value tree as JSON into a caller-owned string.
class JSONStringValueSerializer : public ValueSerializer {
 public:
  // |json_string| receives the output and must outlive the serializer; with a
  // null pointer every Serialize call fails.
  explicit JSONStringValueSerializer(std::string* json_string);
  ~JSONStringValueSerializer() override;

  // Replaces the string's contents with the JSON text of |root|, pretty
  // printed when so set. False when there is no output string or a value
  // could not be written.
  bool Serialize(const Value& root) override;

  // As Serialize, but binary values inside containers are skipped.
  bool SerializeAndOmitBinaryValues(const Value& root);

  void set_pretty_print(bool new_value) { pretty_print_ = new_value; }
  bool pretty_print() const { return pretty_print_; }

 private:
  bool SerializeInternal(const Value& root, bool omit_binary_values);

  std::string* json_string_;
  bool pretty_print_;

  JSONStringValueSerializer(const JSONStringValueSerializer&) = delete;
  JSONStringValueSerializer& operator=(const JSONStringValueSerializer&) =
      delete;
};

// Parses JSON text held by the caller.
class JSONStringValueDeserializer : public ValueDeserializer {
 public:
  // |json_string| must outlive the deserializer.
  explicit JSONStringValueDeserializer(StringPiece json_string);
  ~JSONStringValueDeserializer() override;

  // JSONReader::ReadAndReturnError with its error codes (JSONReader::
  // JsonParseError) and messages.
  std::unique_ptr<Value> Deserialize(int* error_code,
                                     std::string* error_message) override;

  void set_allow_trailing_comma(bool new_value) {
    allow_trailing_comma_ = new_value;
  }

 private:
  StringPiece json_string_;
  bool allow_trailing_comma_;

  JSONStringValueDeserializer(const JSONStringValueDeserializer&) = delete;
  JSONStringValueDeserializer& operator=(const JSONStringValueDeserializer&) =
      delete;
};

}  // namespace base

#endif  // BASE_JSON_JSON_STRING_VALUE_SERIALIZER_H_
