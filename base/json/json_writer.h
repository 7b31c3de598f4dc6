// Prints a value tree (base/values.h) as JSON, compact or indented.

#ifndef BASE_JSON_JSON_WRITER_H_
#define BASE_JSON_JSON_WRITER_H_

#include <stddef.h>

#include <string>

namespace base {

class Value;

class JSONWriter {
 public:
  enum Options {
    // Binary values inside containers are skipped instead of failing the
    // write.
    OPTIONS_OMIT_BINARY_VALUES = 1 << 0,

    // Doubles with an integral value in the signed 64-bit range are written
    // as integers ("3" rather than "3.0"). Such output reads back as an
    // integer (or as a double when it does not fit 32 bits).
    OPTIONS_OMIT_DOUBLE_TYPE_PRESERVATION = 1 << 1,

    // Line breaks "\r\n" and three spaces of indentation per level inside
    // dictionaries, spaces inside lists, and a final "\r\n".
    OPTIONS_PRETTY_PRINT = 1 << 2,
  };

  // Writes |node| into |json| (replacing its contents) with the options 0.
  // Returns false when some value could not be written.
  static bool Write(const Value& node, std::string* json);

  // As Write, with a bit set of Options.
  static bool WriteWithOptions(const Value& node, int options,
                               std::string* json);

 private:
  JSONWriter(int options, std::string* json);

  bool BuildJSONString(const Value& node, size_t depth);
  void AppendDouble(double value);
  void IndentLine(size_t depth);

  const bool omit_binary_values_;
  const bool omit_double_type_preservation_;
  const bool pretty_print_;
  std::string* json_string_;

  JSONWriter(const JSONWriter&) = delete;
  JSONWriter& operator=(const JSONWriter&) = delete;
};

}  // namespace base

#endif  // BASE_JSON_JSON_WRITER_H_
