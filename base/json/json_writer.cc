#include "base/json/json_writer.h"

#include <stdint.h>

#include <cmath>

#include "base/json/string_escape.h"
#include "base/strings/string_number_conversions.h"
#include "base/values.h"

namespace base {

namespace {

const char kPrettyPrintLineEnding[] = "\r\n";
const size_t kIndentWidth = 3;

// 2^63: the first double above the signed 64-bit range. INT64_MAX itself is
// not representable and rounds up to this value.
const double kTwoTo63 = 9223372036854775808.0;

}  // namespace

// static
bool JSONWriter::Write(const Value& node, std::string* json) {
  return WriteWithOptions(node, 0, json);
}

// static
bool JSONWriter::WriteWithOptions(const Value& node,
                                  int options,
                                  std::string* json) {
  json->clear();
  // Most documents are small: one allocation up front.
  json->reserve(1024);

  JSONWriter writer(options, json);
  bool result = writer.BuildJSONString(node, 0U);

  if (writer.pretty_print_)
    json->append(kPrettyPrintLineEnding);

  return result;
}

JSONWriter::JSONWriter(int options, std::string* json)
    : omit_binary_values_((options & OPTIONS_OMIT_BINARY_VALUES) != 0),
      omit_double_type_preservation_(
          (options & OPTIONS_OMIT_DOUBLE_TYPE_PRESERVATION) != 0),
      pretty_print_((options & OPTIONS_PRETTY_PRINT) != 0),
      json_string_(json) {}

bool JSONWriter::BuildJSONString(const Value& node, size_t depth) {
  switch (node.GetType()) {
    case Value::TYPE_NULL:
      json_string_->append("null");
      return true;

    case Value::TYPE_BOOLEAN: {
      bool value = false;
      node.GetAsBoolean(&value);
      json_string_->append(value ? "true" : "false");
      return true;
    }

    case Value::TYPE_INTEGER: {
      int value = 0;
      node.GetAsInteger(&value);
      json_string_->append(IntToString(value));
      return true;
    }

    case Value::TYPE_DOUBLE: {
      double value = 0.0;
      node.GetAsDouble(&value);
      AppendDouble(value);
      return true;
    }

    case Value::TYPE_STRING: {
      const StringValue* value = nullptr;
      node.GetAsString(&value);
      // Invalid UTF-8 comes out as U+FFFD; the text stays valid JSON.
      EscapeJSONString(value->GetString(), true, json_string_);
      return true;
    }

    case Value::TYPE_LIST: {
      json_string_->push_back('[');
      if (pretty_print_)
        json_string_->push_back(' ');

      const ListValue* list = nullptr;
      node.GetAsList(&list);
      bool first_value_has_been_output = false;
      bool result = true;
      for (const auto& value : *list) {
        if (omit_binary_values_ && value->IsType(Value::TYPE_BINARY))
          continue;

        if (first_value_has_been_output) {
          json_string_->push_back(',');
          if (pretty_print_)
            json_string_->push_back(' ');
        }

        if (!BuildJSONString(*value, depth))
          result = false;

        first_value_has_been_output = true;
      }

      if (pretty_print_)
        json_string_->push_back(' ');
      json_string_->push_back(']');
      return result;
    }

    case Value::TYPE_DICTIONARY: {
      json_string_->push_back('{');
      if (pretty_print_)
        json_string_->append(kPrettyPrintLineEnding);

      const DictionaryValue* dict = nullptr;
      node.GetAsDictionary(&dict);
      bool first_value_has_been_output = false;
      bool result = true;
      for (DictionaryValue::Iterator it(*dict); !it.IsAtEnd(); it.Advance()) {
        if (omit_binary_values_ && it.value().IsType(Value::TYPE_BINARY))
          continue;

        if (first_value_has_been_output) {
          json_string_->push_back(',');
          if (pretty_print_)
            json_string_->append(kPrettyPrintLineEnding);
        }

        if (pretty_print_)
          IndentLine(depth + 1U);

        EscapeJSONString(it.key(), true, json_string_);
        json_string_->push_back(':');
        if (pretty_print_)
          json_string_->push_back(' ');

        if (!BuildJSONString(it.value(), depth + 1U))
          result = false;

        first_value_has_been_output = true;
      }

      if (pretty_print_) {
        json_string_->append(kPrettyPrintLineEnding);
        IndentLine(depth);
      }

      json_string_->push_back('}');
      return result;
    }

    case Value::TYPE_BINARY:
      // Skipped inside containers when so asked (see above); otherwise no
      // JSON form exists.
      return false;
  }
  return false;
}

void JSONWriter::AppendDouble(double value) {
  // Infinity and NaN have no JSON form, and text such as "Infinity.0" would
  // make the whole document unreadable: write them as null.
  if (!std::isfinite(value)) {
    json_string_->append("null");
    return;
  }

  if (omit_double_type_preservation_ && value >= -kTwoTo63 &&
      value < kTwoTo63 && std::trunc(value) == value) {
    json_string_->append(Int64ToString(static_cast<int64_t>(value)));
    return;
  }

  std::string real = DoubleToString(value);
  // Keep the type: an integral double must not read back as an integer.
  if (real.find_first_of(".eE") == std::string::npos)
    real.append(".0");
  // JSON needs a digit before the point: ".5" -> "0.5", "-.5" -> "-0.5".
  if (real[0] == '.')
    real.insert(0, "0");
  else if (real.length() > 1 && real[0] == '-' && real[1] == '.')
    real.insert(1, "0");
  json_string_->append(real);
}

void JSONWriter::IndentLine(size_t depth) {
  json_string_->append(depth * kIndentWidth, ' ');
}

}  // namespace base
