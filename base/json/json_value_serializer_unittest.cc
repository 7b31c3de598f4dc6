/*
 * Tests the string and file JSON serializers and deserializers on Windows, since the locked-file
 * case opens a handle with CreateFileW. The string tests cover compact and pretty output, a null
 * output pointer, and strict versus lenient trailing commas. The file fixture gives each test a
 * fresh temporary directory, and its helpers write raw text and check one failed Deserialize call.
 * The file tests map I/O failures and parse failures to error codes and messages. kProperJSON and
 * ProperValue() must describe the same tree, because several tests compare them in both
 * directions.
 */
#include <windows.h>

#include <string.h>

#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/json/json_file_value_serializer.h"
#include "base/json/json_reader.h"
#include "base/json/json_string_value_serializer.h"
#include "base/values.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// The pretty form of ProperValue(). It uses "\r\n" line endings, three spaces per level, spaces
// inside list brackets and a final "\r\n", and it is compared byte for byte with writer output.
const char kProperJSON[] =
    "{\r\n"
    "   \"compound\": {\r\n"
    "      \"a\": 1,\r\n"
    "      \"b\": 2\r\n"
    "   },\r\n"
    "   \"some_String\": \"1337\",\r\n"
    "   \"some_int\": 42,\r\n"
    "   \"the_list\": [ \"val1\", \"val2\" ]\r\n"
    "}\r\n";

std::unique_ptr<DictionaryValue> ProperValue() {
  std::unique_ptr<DictionaryValue> dict(new DictionaryValue);
  // The dotted path creates the nested "compound" dictionary, as the compact output below shows.
  dict->SetInteger("compound.a", 1);
  dict->SetInteger("compound.b", 2);
  dict->SetString("some_String", "1337");
  dict->SetInteger("some_int", 42);
  ListValue* list = new ListValue;
  list->AppendString("val1");
  list->AppendString("val2");
  dict->Set("the_list", list);
  return dict;
}

TEST(JSONValueSerializerTest, StringSerializer) {
  std::unique_ptr<DictionaryValue> value = ProperValue();

  // Starts non-empty so the test proves that Serialize replaces the contents rather than appending
  // to them.
  std::string output = "stale";
  JSONStringValueSerializer serializer(&output);
  EXPECT_FALSE(serializer.pretty_print());
  ASSERT_TRUE(serializer.Serialize(*value));
  EXPECT_EQ(
      "{\"compound\":{\"a\":1,\"b\":2},\"some_String\":\"1337\","
      "\"some_int\":42,\"the_list\":[\"val1\",\"val2\"]}",
      output);

  // The same serializer now pretty-prints, and its output again replaces the previous compact
  // text.
  serializer.set_pretty_print(true);
  ASSERT_TRUE(serializer.Serialize(*value));
  EXPECT_EQ(kProperJSON, output);

  // With no output string, Serialize must fail rather than write anywhere.
  JSONStringValueSerializer no_output(nullptr);
  EXPECT_FALSE(no_output.Serialize(*value));
}

TEST(JSONValueSerializerTest, StringDeserializer) {
  int error_code = -1;
  std::string error_message;

  // The reader accepts the "\r\n" and indentation of the pretty form, so pretty output round-trips
  // to an equal tree.
  JSONStringValueDeserializer proper(kProperJSON);
  std::unique_ptr<Value> value = proper.Deserialize(&error_code, &error_message);
  ASSERT_TRUE(value) << error_message;
  EXPECT_TRUE(value->Equals(ProperValue().get()));

  // There are two trailing commas. Strict parsing stops at the first one, after the 2 at column
  // 10, so only that comma is reported.
  const std::string with_comma = "{\"a\":[1,2,],}";
  JSONStringValueDeserializer strict(with_comma);
  EXPECT_FALSE(strict.Deserialize(&error_code, &error_message));
  EXPECT_EQ(JSONReader::JSON_TRAILING_COMMA, error_code);
  EXPECT_EQ("Line: 1, column: 10, Trailing comma not allowed.", error_message);

  JSONStringValueDeserializer lenient(with_comma);
  lenient.set_allow_trailing_comma(true);
  // Null error pointers are allowed. The trailing comma adds no element, so the list still holds 2
  // values.
  value = lenient.Deserialize(nullptr, nullptr);
  ASSERT_TRUE(value);
  const ListValue* list = nullptr;
  DictionaryValue* dict = nullptr;
  ASSERT_TRUE(value->GetAsDictionary(&dict));
  ASSERT_TRUE(dict->GetList("a", &list));
  EXPECT_EQ(2U, list->GetSize());
}

class JSONFileValueSerializerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_dir_.CreateUniqueTempDir()); }

  FilePath Path(const char* name) const {
    return temp_dir_.GetPath().AppendASCII(name);
  }

  // True only when WriteFile reports every byte written. Empty text gives 0 == 0, which the ""
  // parse case relies on.
  bool WriteText(const FilePath& path, const std::string& text) {
    return WriteFile(path, text.data(), static_cast<int>(text.size())) ==
           static_cast<int>(text.size());
  }

  static void ExpectReadError(JSONFileValueDeserializer* deserializer,
                              int expected_code,
                              const std::string& expected_message) {
    // Starts at -1 so a code that was never set cannot match an expected one.
    int error_code = -1;
    std::string error_message;
    EXPECT_FALSE(deserializer->Deserialize(&error_code, &error_message));
    EXPECT_EQ(expected_code, error_code);
    EXPECT_EQ(expected_message, error_message);
  }

  ScopedTempDir temp_dir_;
};

TEST_F(JSONFileValueSerializerTest, WritesPrettyAndReadsBack) {
  const FilePath path = Path("prefs.json");
  std::unique_ptr<DictionaryValue> value = ProperValue();

  // No pretty option is set here, yet the file comes out equal to kProperJSON. The file serializer
  // therefore pretty-prints by default.
  JSONFileValueSerializer serializer(path);
  ASSERT_TRUE(serializer.Serialize(*value));
  std::string written;
  ASSERT_TRUE(ReadFileToString(path, &written));
  EXPECT_EQ(kProperJSON, written);

  JSONFileValueDeserializer deserializer(path);
  int error_code = -1;
  std::string error_message;
  std::unique_ptr<Value> read =
      deserializer.Deserialize(&error_code, &error_message);
  ASSERT_TRUE(read) << error_message;
  EXPECT_TRUE(read->Equals(value.get()));
  // The last read size counts the bytes read from disk, including whitespace and line endings.
  EXPECT_EQ(written.size(), deserializer.get_last_read_size());
}

TEST_F(JSONFileValueSerializerTest, ReadErrors) {
  JSONFileValueDeserializer missing(Path("missing.json"));
  ExpectReadError(&missing, JSONFileValueDeserializer::JSON_NO_SUCH_FILE,
                  "File doesn't exist.");

  // Held open by another handle without sharing.
  const FilePath locked_path = Path("locked.json");
  ASSERT_TRUE(WriteText(locked_path, "{}"));
  // Share mode 0 makes the system refuse any further open while this handle lives, so the
  // deserializer's open fails.
  HANDLE lock = ::CreateFileW(locked_path.value().c_str(), GENERIC_READ, 0,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, lock);
  JSONFileValueDeserializer locked(locked_path);
  ExpectReadError(&locked, JSONFileValueDeserializer::JSON_FILE_LOCKED,
                  "File locked.");
  ::CloseHandle(lock);
  // Once the handle is closed, the same deserializer object reads "{}" successfully, so an earlier
  // failure does not stick.
  EXPECT_TRUE(locked.Deserialize(nullptr, nullptr));

  // A folder cannot be opened as a file.
  JSONFileValueDeserializer folder(temp_dir_.GetPath());
  ExpectReadError(&folder, JSONFileValueDeserializer::JSON_ACCESS_DENIED,
                  "Access denied.");

  // The file exists but reading is refused (a parent reference).
  ASSERT_TRUE(CreateDirectory(Path("sub")));
  const FilePath indirect =
      temp_dir_.GetPath().Append(L"sub").Append(L"..").Append(L"locked.json");
  // The path must exist, so the reported error comes from the read and not from a missing file.
  ASSERT_TRUE(PathExists(indirect));
  JSONFileValueDeserializer unreadable(indirect);
  ExpectReadError(&unreadable, JSONFileValueDeserializer::JSON_CANNOT_READ_FILE,
                  "Can't read file.");
}

TEST_F(JSONFileValueSerializerTest, ParseErrors) {
  struct {
    const char* content;
    bool allow_trailing_comma;
    int code;
    const char* message;
  } const cases[] = {
      {"", false, JSONReader::JSON_UNEXPECTED_TOKEN,
       "Line: 1, column: 1, Unexpected token."},
      {"{\r\n  \"a\": 1,\r\n}", false, JSONReader::JSON_TRAILING_COMMA,
       "Line: 2, column: 9, Trailing comma not allowed."},
      {"[1] [2]", false, JSONReader::JSON_UNEXPECTED_DATA_AFTER_ROOT,
       "Line: 1, column: 5, Unexpected data after root element."},
      {"[\"\xFF\"]", false, JSONReader::JSON_UNSUPPORTED_ENCODING,
       "Line: 1, column: 3, Unsupported encoding. JSON must be UTF-8."},
  };
  const FilePath path = Path("bad.json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    ASSERT_TRUE(WriteText(path, c.content));
    JSONFileValueDeserializer deserializer(path);
    deserializer.set_allow_trailing_comma(c.allow_trailing_comma);
    ExpectReadError(&deserializer, c.code, c.message);
    // The read size is recorded even when parsing fails; an empty file gives 0.
    EXPECT_EQ(strlen(c.content), deserializer.get_last_read_size());
  }

  // Three bytes sit ahead of the JSON text, and the lenient parse still accepts both trailing
  // commas.
  ASSERT_TRUE(WriteText(path, "\xEF\xBB\xBF{\"a\":[1,],}"));
  JSONFileValueDeserializer lenient(path);
  lenient.set_allow_trailing_comma(true);
  EXPECT_TRUE(lenient.Deserialize(nullptr, nullptr));
}

TEST(JSONFileValueDeserializerTest, ErrorMessageForCode) {
  // These are the same messages ReadErrors expects for the access-denied, unreadable, locked and
  // missing cases.
  EXPECT_STREQ("Access denied.",
               JSONFileValueDeserializer::GetErrorMessageForCode(1000));
  EXPECT_STREQ("Can't read file.",
               JSONFileValueDeserializer::GetErrorMessageForCode(1001));
  EXPECT_STREQ("File locked.",
               JSONFileValueDeserializer::GetErrorMessageForCode(1002));
  EXPECT_STREQ("File doesn't exist.",
               JSONFileValueDeserializer::GetErrorMessageForCode(1003));
  // A code outside those four has no message and yields null.
  EXPECT_EQ(nullptr, JSONFileValueDeserializer::GetErrorMessageForCode(2));
}

}  // namespace
}  // namespace base
