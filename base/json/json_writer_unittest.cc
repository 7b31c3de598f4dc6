/*
 * Tests JSONWriter output for scalars, doubles, containers, pretty-printed roots and binary
 * values. It also checks that written doubles read back through JSONReader and that
 * reader-produced trees are written back unchanged. FakeBinaryValue supplies values of the binary
 * type, which the writer either skips inside containers or refuses. Expected strings spell out the
 * pretty-print rules exactly: "\r\n" line breaks, three spaces per dictionary level, and lists
 * kept on one line.
 */
#include "base/json/json_writer.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "base/json/json_reader.h"
#include "base/values.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// Stands in for the reserved binary type, which has no class of its own.
class FakeBinaryValue : public Value {
 public:
  // Only the type tag is set, which is all the writer inspects before it skips the value or fails.
  FakeBinaryValue() : Value(TYPE_BINARY) {}
};

std::string WriteDouble(double value, int options) {
  std::string json;
  // Every case must write successfully, including infinity and NaN, which come out as null rather
  // than failing.
  EXPECT_TRUE(
      JSONWriter::WriteWithOptions(FundamentalValue(value), options, &json));
  return json;
}

const double kInfinity = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(JSONWriterTest, Scalars) {
  std::string json;
  EXPECT_TRUE(JSONWriter::Write(*Value::CreateNullValue(), &json));
  EXPECT_EQ("null", json);
  EXPECT_TRUE(JSONWriter::Write(FundamentalValue(true), &json));
  EXPECT_EQ("true", json);
  EXPECT_TRUE(JSONWriter::Write(FundamentalValue(false), &json));
  EXPECT_EQ("false", json);
  // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
  EXPECT_TRUE(JSONWriter::Write(FundamentalValue(-2147483647 - 1), &json));
  EXPECT_EQ("-2147483648", json);
  EXPECT_TRUE(JSONWriter::Write(StringValue("a\"b</c>"), &json));
  EXPECT_EQ("\"a\\\"b\\u003C/c>\"", json);

  // The output is replaced, not appended to.
  json = "old";
  EXPECT_TRUE(JSONWriter::Write(FundamentalValue(1), &json));
  EXPECT_EQ("1", json);
}

TEST(JSONWriterTest, Doubles) {
  // Traces: 1.0 prints as "1" with no '.', 'e' or 'E', so ".0" is appended. 1e6 prints "1e+06" and
  // has an 'e', so it is left as it is. With kOmit, -0.0 is integral and casts to int64 0, giving
  // "0". 2^63 fails the `< 2^63` bound and takes the double path. 1e20 is above 2^63 (about
  // 9.22e18), so it stays "1e+20". -2^63 passes because the lower bound is inclusive.
  const int kOmit = JSONWriter::OPTIONS_OMIT_DOUBLE_TYPE_PRESERVATION;
  struct {
    double value;
    int options;
    const char* expected;
  } const cases[] = {
      {0.0, 0, "0.0"},
      {-0.0, 0, "-0.0"},
      {1.0, 0, "1.0"},
      {-3.0, 0, "-3.0"},
      {0.5, 0, "0.5"},
      {-0.5, 0, "-0.5"},
      {0.0012, 0, "0.0012"},
      {0.1, 0, "0.1"},
      {1.0 / 3.0, 0, "0.3333333333333333"},
      {123.45, 0, "123.45"},
      {100000.0, 0, "100000.0"},
      {1e6, 0, "1e+06"},
      {1e21, 0, "1e+21"},
      {1e100, 0, "1e+100"},
      {1e-5, 0, "1e-05"},
      {-1.5e-7, 0, "-1.5e-07"},
      {9007199254740992.0, 0, "9007199254740992.0"},
      {5e-324, 0, "5e-324"},
      {1.7976931348623157e308, 0, "1.7976931348623157e+308"},
      // Integral values in the signed 64-bit range as integers.
      {3.0, kOmit, "3"},
      {-3.0, kOmit, "-3"},
      {-0.0, kOmit, "0"},
      {1e6, kOmit, "1000000"},
      {3.5, kOmit, "3.5"},
      {-0.25, kOmit, "-0.25"},
      {4611686018427387904.0, kOmit, "4611686018427387904"},          // 2^62
      {-9223372036854775808.0, kOmit, "-9223372036854775808"},        // -2^63
      {9223372036854774784.0, kOmit, "9223372036854774784"},  // Largest below 2^63.
      // 2^63 is out of range and stays a double.
      {9223372036854775808.0, kOmit, "9223372036854776000.0"},
      {-9223372036854777856.0, kOmit, "-9223372036854778000.0"},
      {1e20, kOmit, "1e+20"},
      // Infinity and NaN have no JSON form: null keeps the document readable.
      {kInfinity, 0, "null"},
      {-kInfinity, 0, "null"},
      {kNaN, 0, "null"},
      {kInfinity, kOmit, "null"},
      {kNaN, kOmit, "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.expected, WriteDouble(c.value, c.options));
  }
}

// Whatever the writer produces, the reader accepts; finite doubles come back
// as the same double.
TEST(JSONWriterTest, DoublesReadBack) {
  // The values include a subnormal, the smallest normal double, the largest finite double and
  // 2^63. Each must come back as a double and not as an integer.
  const double values[] = {0.0,   -0.0,   0.1,     -2.5,    1.0 / 3.0,
                           1e-5,  1e21,   1e300,   5e-324,  2.2250738585072014e-308,
                           1e6,   123.45, 1.7976931348623157e308,
                           9223372036854775808.0, -1e-300};
  ListValue list;
  for (double value : values)
    list.AppendDouble(value);
  list.AppendDouble(kInfinity);
  list.AppendDouble(-kInfinity);
  // The non-finite values are appended last, so the second loop can check that exactly these
  // trailing entries read back as null.
  list.AppendDouble(kNaN);

  std::string json;
  ASSERT_TRUE(JSONWriter::Write(list, &json));
  int code = 0;
  std::string message;
  std::unique_ptr<Value> read =
      JSONReader::ReadAndReturnError(json, 0, &code, &message);
  ASSERT_TRUE(read) << message << "\n" << json;
  const ListValue* read_list = nullptr;
  ASSERT_TRUE(read->GetAsList(&read_list));
  ASSERT_EQ(list.GetSize(), read_list->GetSize());

  for (size_t i = 0; i < sizeof(values) / sizeof(values[0]); ++i) {
    const Value* value = nullptr;
    ASSERT_TRUE(read_list->Get(i, &value));
    SCOPED_TRACE(i);
    EXPECT_EQ(Value::TYPE_DOUBLE, value->GetType());
    double d = 0;
    ASSERT_TRUE(value->GetAsDouble(&d));
    // EXPECT_EQ treats 0.0 and -0.0 as equal, so the sign bit is checked separately to prove
    // "-0.0" reads back negative.
    EXPECT_EQ(values[i], d);
    EXPECT_EQ(std::signbit(values[i]), std::signbit(d));
  }
  for (size_t i = sizeof(values) / sizeof(values[0]); i < list.GetSize();
       ++i) {
    const Value* value = nullptr;
    ASSERT_TRUE(read_list->Get(i, &value));
    EXPECT_EQ(Value::TYPE_NULL, value->GetType());
  }
}

// A tree exercising every container rule, written both ways.
std::unique_ptr<DictionaryValue> SampleTree() {
  std::unique_ptr<DictionaryValue> root(new DictionaryValue);
  root->SetInteger("a", 1);
  ListValue* list = new ListValue;
  list->AppendInteger(1);
  list->AppendInteger(2);
  DictionaryValue* in_list = new DictionaryValue;
  in_list->SetBoolean("c", true);
  list->Append(in_list);
  root->Set("b", list);
  // The dotted path nests "e" inside "d", while "g.h" below stays one literal key; the empty
  // containers show their empty forms.
  root->Set("d.e", new DictionaryValue);
  root->Set("f", new ListValue);
  root->SetStringWithoutPathExpansion("g.h", "x");
  return root;
}

TEST(JSONWriterTest, Containers) {
  std::unique_ptr<DictionaryValue> root = SampleTree();

  std::string json;
  EXPECT_TRUE(JSONWriter::Write(*root, &json));
  EXPECT_EQ(
      "{\"a\":1,\"b\":[1,2,{\"c\":true}],\"d\":{\"e\":{}},\"f\":[],"
      "\"g.h\":\"x\"}",
      json);

  EXPECT_TRUE(JSONWriter::WriteWithOptions(
      *root, JSONWriter::OPTIONS_PRETTY_PRINT, &json));
  // Lists pass their own depth to their elements. The dictionary inside "b" therefore indents "c"
  // at depth 2 (6 spaces) and closes at depth 1. An empty dictionary still writes its line break
  // and its closing indentation, which leaves a blank line. An empty list becomes "[  ]".
  EXPECT_EQ(
      "{\r\n"
      "   \"a\": 1,\r\n"
      "   \"b\": [ 1, 2, {\r\n"
      "      \"c\": true\r\n"
      "   } ],\r\n"
      "   \"d\": {\r\n"
      "      \"e\": {\r\n"
      "\r\n"
      "      }\r\n"
      "   },\r\n"
      "   \"f\": [  ],\r\n"
      "   \"g.h\": \"x\"\r\n"
      "}\r\n",
      json);
}

TEST(JSONWriterTest, PrettyPrintRoots) {
  struct {
    std::unique_ptr<Value> value;
    const char* expected;
  } cases[] = {
      {std::unique_ptr<Value>(new FundamentalValue(1)), "1\r\n"},
      {Value::CreateNullValue(), "null\r\n"},
      {std::unique_ptr<Value>(new DictionaryValue), "{\r\n\r\n}\r\n"},
      {std::unique_ptr<Value>(new ListValue), "[  ]\r\n"},
  };
  ListValue* nested = new ListValue;
  nested->AppendInteger(2);
  ListValue* list = new ListValue;
  list->AppendInteger(1);
  list->Append(nested);
  std::unique_ptr<Value> list_root(list);

  std::string json;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_TRUE(JSONWriter::WriteWithOptions(
        *c.value, JSONWriter::OPTIONS_PRETTY_PRINT, &json));
    EXPECT_EQ(c.expected, json);
  }
  EXPECT_TRUE(JSONWriter::WriteWithOptions(
      *list_root, JSONWriter::OPTIONS_PRETTY_PRINT, &json));
  // Nested lists stay on one line, with single spaces inside each pair of brackets.
  EXPECT_EQ("[ 1, [ 2 ] ]\r\n", json);
}

TEST(JSONWriterTest, BinaryValues) {
  ListValue list;
  list.AppendInteger(1);
  list.Append(new FakeBinaryValue);
  list.AppendInteger(2);
  list.Append(new FakeBinaryValue);

  DictionaryValue dict;
  dict.Set("a", new FakeBinaryValue);
  dict.SetInteger("b", 1);
  dict.Set("c", new FakeBinaryValue);

  std::string json;
  EXPECT_TRUE(JSONWriter::WriteWithOptions(
      list, JSONWriter::OPTIONS_OMIT_BINARY_VALUES, &json));
  // A skipped value writes no comma, so skipping the first or last entry leaves no stray
  // separator.
  EXPECT_EQ("[1,2]", json);
  EXPECT_TRUE(JSONWriter::WriteWithOptions(
      dict, JSONWriter::OPTIONS_OMIT_BINARY_VALUES, &json));
  EXPECT_EQ("{\"b\":1}", json);
  EXPECT_TRUE(JSONWriter::WriteWithOptions(
      dict,
      JSONWriter::OPTIONS_OMIT_BINARY_VALUES |
          JSONWriter::OPTIONS_PRETTY_PRINT,
      &json));
  EXPECT_EQ("{\r\n   \"b\": 1\r\n}\r\n", json);

  // Without the option, one binary value fails the whole write, and a binary root fails as well.
  EXPECT_FALSE(JSONWriter::Write(list, &json));
  EXPECT_FALSE(JSONWriter::Write(dict, &json));
  EXPECT_FALSE(JSONWriter::Write(FakeBinaryValue(), &json));
}

TEST(JSONWriterTest, ReservesOutput) {
  std::string json;
  EXPECT_TRUE(JSONWriter::Write(FundamentalValue(1), &json));
  // Even a one-character result leaves the 1024-byte reservation made by WriteWithOptions in
  // place.
  EXPECT_GE(json.capacity(), 1024U);
}

TEST(JSONWriterTest, RoundTripsThroughTheReader) {
  // Each document is already in the writer's compact form, so reading it and writing it back must
  // reproduce it byte for byte. The documents cover escapes, raw multi-byte UTF-8, a control
  // character and an empty key.
  const char* const documents[] = {
      "{\"a\":[1,2.5,\"x\\ny\",null,true],\"b\":{\"c\":{}},\"d\":[]}",
      "[\"\\u003C/script>\",\"\\u2028\",\"caf\xC3\xA9\",\"\\u0001\"]",
      "{\"\":0,\"\\\"quoted\\\" key\":-1}",
  };
  for (const char* document : documents) {
    SCOPED_TRACE(document);
    std::unique_ptr<Value> value = JSONReader::Read(document);
    ASSERT_TRUE(value);
    std::string json;
    ASSERT_TRUE(JSONWriter::Write(*value, &json));
    EXPECT_EQ(document, json);
    ASSERT_TRUE(JSONWriter::WriteWithOptions(
        *value, JSONWriter::OPTIONS_PRETTY_PRINT, &json));
    std::unique_ptr<Value> pretty_read = JSONReader::Read(json);
    ASSERT_TRUE(pretty_read);
    // The pretty output is not compared as text; it only has to read back to an equal tree.
    EXPECT_TRUE(value->Equals(pretty_read.get()));
  }
}

}  // namespace
}  // namespace base
