/*
 * Exercises the value tree types through their public calls: scalar values and their typed
 * getters, dictionaries addressed by dotted paths or by literal keys, lists indexed by position,
 * removal, deep copy, equality, iteration order and swapping. Each test builds its values locally
 * and checks the boolean each getter returns along with its output. Outputs are often preset to
 * sentinels so the tests can show that a failed getter leaves them as they were. No state is
 * shared between tests.
 */
#include "base/values.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/strings/string16.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// Each typed getter succeeds only for its own type, with one widening: an integer also reads as a
// double, never the reverse.
TEST(ValuesTest, ScalarQueriesAnswerOnlyForTheirType) {
  FundamentalValue boolean(true);
  FundamentalValue integer(3);
  FundamentalValue real(2.5);
  StringValue string("text");
  std::unique_ptr<Value> null = Value::CreateNullValue();

  bool b = false;
  int i = -1;
  double d = -1.0;
  std::string s = "unchanged";

  EXPECT_TRUE(boolean.GetAsBoolean(&b));
  EXPECT_TRUE(b);
  EXPECT_FALSE(boolean.GetAsInteger(&i));
  EXPECT_FALSE(boolean.GetAsDouble(&d));

  EXPECT_TRUE(integer.GetAsInteger(&i));
  EXPECT_EQ(3, i);
  // An integer also answers as a double.
  EXPECT_TRUE(integer.GetAsDouble(&d));
  EXPECT_EQ(3.0, d);

  // A double does not answer as an integer, and the output stays.
  i = 42;
  EXPECT_FALSE(real.GetAsInteger(&i));
  EXPECT_EQ(42, i);
  EXPECT_TRUE(real.GetAsDouble(&d));
  EXPECT_EQ(2.5, d);

  EXPECT_FALSE(integer.GetAsString(&s));
  EXPECT_EQ("unchanged", s);
  EXPECT_TRUE(string.GetAsString(&s));
  EXPECT_EQ("text", s);

  EXPECT_EQ(Value::TYPE_NULL, null->GetType());
  EXPECT_FALSE(null->GetAsBoolean(&b));
  EXPECT_FALSE(null->GetAsString(&s));
  // The cast selects which GetAsDictionary overload receives the null output pointer; the null
  // value answers false.
  EXPECT_FALSE(null->GetAsDictionary(static_cast<const DictionaryValue**>(
      nullptr)));
}

// A StringValue round-trips between the two encodings: built from UTF-16 it reads back as the
// matching UTF-8 bytes, and built from UTF-8 it yields the same UTF-16 text.
TEST(ValuesTest, StringConvertsBetweenUtf8AndUtf16) {
  const std::string utf8 = "gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80";  // "grüß 😀"
  const string16 utf16 = L"gr\x00FC\x00DF \xD83D\xDE00";

  StringValue from_wide(utf16);
  EXPECT_EQ(utf8, from_wide.GetString());

  StringValue from_narrow(utf8);
  string16 wide;
  ASSERT_TRUE(from_narrow.GetAsString(&wide));
  EXPECT_EQ(utf16, wide);

  const StringValue* self = nullptr;
  // The pointer form of GetAsString hands back the object itself, as the address comparison shows.
  ASSERT_TRUE(from_narrow.GetAsString(&self));
  EXPECT_EQ(&from_narrow, self);
}

// A dotted setter walks the path one key per segment and creates missing dictionaries on the way,
// so "a.b.c" yields three nested levels, reachable step by step and by the full path.
TEST(ValuesTest, SetPathCreatesAndReplacesIntermediateDictionaries) {
  DictionaryValue dict;
  dict.SetInteger("a.b.c", 1);
  const DictionaryValue* a = nullptr;
  const DictionaryValue* b = nullptr;
  ASSERT_TRUE(dict.GetDictionary("a", &a));
  ASSERT_TRUE(a->GetDictionary("b", &b));
  int value = 0;
  EXPECT_TRUE(b->GetInteger("c", &value));
  EXPECT_EQ(1, value);
  EXPECT_TRUE(dict.GetInteger("a.b.c", &value));

  // A non-dictionary on the way is replaced by a dictionary.
  DictionaryValue other;
  other.SetInteger("a", 5);
  // "a" held an integer, so setting "a.b" put a new dictionary in its place; the failed GetInteger
  // below shows the integer is gone.
  other.SetString("a.b", "x");
  std::string s;
  EXPECT_TRUE(other.GetString("a.b", &s));
  EXPECT_EQ("x", s);
  EXPECT_FALSE(other.GetInteger("a", &value));

  // Setting again replaces the earlier value.
  other.SetBoolean("a.b", true);
  bool flag = false;
  EXPECT_TRUE(other.GetBoolean("a.b", &flag));
  EXPECT_TRUE(flag);
  // The string at "a.b" was replaced by the boolean, so the string getter now fails.
  EXPECT_FALSE(other.GetString("a.b", &s));
}

// A literal key containing a dot and a nested path can coexist: "os.version" as one key and "os"
// holding "version". The WithoutPathExpansion forms address only the literal key and the plain
// forms only the nested one, hence two top-level entries.
TEST(ValuesTest, DottedKeysNeedTheLiteralForms) {
  DictionaryValue dict;
  dict.SetStringWithoutPathExpansion("os.version", "literal");
  dict.SetString("os.version", "nested");

  std::string s;
  EXPECT_TRUE(dict.GetStringWithoutPathExpansion("os.version", &s));
  EXPECT_EQ("literal", s);
  EXPECT_TRUE(dict.GetString("os.version", &s));
  EXPECT_EQ("nested", s);
  EXPECT_EQ(2U, dict.size());

  EXPECT_TRUE(dict.RemoveWithoutPathExpansion("os.version", nullptr));
  EXPECT_FALSE(dict.HasKey("os.version"));
  // Only the literal key was removed; HasKey takes its argument literally and now fails, while the
  // nested string under "os" is still found.
  EXPECT_TRUE(dict.GetString("os.version", &s));
}

TEST(ValuesTest, GettersFailOnMissingPathsAndOtherTypes) {
  DictionaryValue dict;
  dict.SetInteger("number", 7);
  dict.SetDouble("real", 1.5);
  dict.SetString("text", "abc");
  dict.Set("list", std::unique_ptr<Value>(new ListValue));

  int i = -1;
  double d = -1.0;
  std::string s = "keep";
  const ListValue* list = nullptr;

  EXPECT_FALSE(dict.GetInteger("missing", &i));
  // Path lookup fails when an intermediate value is not a dictionary.
  EXPECT_FALSE(dict.GetInteger("number.deeper", &i));  // Not a dictionary.
  EXPECT_FALSE(dict.GetInteger("real", &i));
  EXPECT_FALSE(dict.GetString("number", &s));
  EXPECT_FALSE(dict.GetList("text", &list));
  EXPECT_EQ(-1, i);
  EXPECT_EQ("keep", s);
  // None of the failed calls wrote to its output.
  EXPECT_EQ(nullptr, list);

  EXPECT_TRUE(dict.GetDouble("number", &d));
  EXPECT_EQ(7.0, d);
  EXPECT_TRUE(dict.GetList("list", &list));
  // A null output pointer is accepted, and the call still reports that an integer is there.
  EXPECT_TRUE(dict.GetInteger("number", nullptr));
}

// GetStringASCII fails both for a string holding non-ASCII bytes and for a non-string, leaving the
// output alone in both cases.
TEST(ValuesTest, GetStringASCII) {
  DictionaryValue dict;
  dict.SetString("ascii", "plain text");
  dict.SetString("utf8", "caf\xC3\xA9");
  dict.SetInteger("number", 1);

  std::string s = "keep";
  EXPECT_FALSE(dict.GetStringASCII("utf8", &s));
  EXPECT_FALSE(dict.GetStringASCII("number", &s));
  EXPECT_EQ("keep", s);
  EXPECT_TRUE(dict.GetStringASCII("ascii", &s));
  EXPECT_EQ("plain text", s);
}

// Remove deletes only the final key of the path and hands the value to the caller; RemovePath also
// prunes the dictionaries it emptied.
TEST(ValuesTest, RemoveAndRemovePath) {
  DictionaryValue dict;
  dict.SetInteger("a.b", 1);
  dict.SetInteger("c.d", 2);
  dict.SetInteger("c.e", 3);

  // Remove leaves the emptied dictionary behind.
  std::unique_ptr<Value> removed;
  EXPECT_TRUE(dict.Remove("a.b", &removed));
  ASSERT_TRUE(removed);
  EXPECT_TRUE(FundamentalValue(1).Equals(removed.get()));
  const DictionaryValue* a = nullptr;
  ASSERT_TRUE(dict.GetDictionary("a", &a));
  EXPECT_TRUE(a->empty());

  // RemovePath also removes dictionaries it left empty, and only those.
  dict.SetInteger("a.b", 1);
  EXPECT_TRUE(dict.RemovePath("a.b", nullptr));
  EXPECT_FALSE(dict.HasKey("a"));
  EXPECT_TRUE(dict.RemovePath("c.d", nullptr));
  // "c" survives because "c.e" still lives in it.
  EXPECT_TRUE(dict.HasKey("c"));
  EXPECT_FALSE(dict.RemovePath("c.d", nullptr));
  EXPECT_FALSE(dict.RemovePath("x.y", nullptr));
  // Fails because "c.e" is an integer rather than a dictionary, so there is no "f" under it.
  EXPECT_FALSE(dict.Remove("c.e.f", nullptr));

  // A path without "." removes from this dictionary.
  EXPECT_TRUE(dict.Remove("c", nullptr));
  EXPECT_TRUE(dict.empty());
}

// The removed value is held by the unique_ptr and stays readable after the dictionary that held it
// is destroyed.
TEST(ValuesTest, RemovedValueOutlivesItsContainer) {
  std::unique_ptr<Value> removed;
  {
    DictionaryValue dict;
    dict.SetString("a.b", "survivor");
    ASSERT_TRUE(dict.Remove("a.b", &removed));
  }
  std::string s;
  ASSERT_TRUE(removed->GetAsString(&s));
  EXPECT_EQ("survivor", s);
}

TEST(ValuesTest, ListSetPadsWithNulls) {
  ListValue list;
  // Setting past the end pads every skipped index with a null value: index 5 on an empty list
  // gives size 6, with nulls at 0 to 4.
  EXPECT_TRUE(list.Set(5, std::unique_ptr<Value>(new FundamentalValue(9))));
  ASSERT_EQ(6U, list.GetSize());
  for (size_t i = 0; i < 5; ++i) {
    const Value* value = nullptr;
    ASSERT_TRUE(list.Get(i, &value));
    EXPECT_EQ(Value::TYPE_NULL, value->GetType()) << i;
  }
  int i = 0;
  EXPECT_TRUE(list.GetInteger(5, &i));
  EXPECT_EQ(9, i);

  // Inside the list: replaces.
  EXPECT_TRUE(list.Set(2, std::unique_ptr<Value>(new StringValue("two"))));
  EXPECT_EQ(6U, list.GetSize());
  std::string s;
  EXPECT_TRUE(list.GetString(2, &s));
  EXPECT_EQ("two", s);

  // A null pointer fails and changes nothing.
  EXPECT_FALSE(list.Set(9, std::unique_ptr<Value>()));
  EXPECT_EQ(6U, list.GetSize());
}

TEST(ValuesTest, ListRemoveAndTypedGetters) {
  ListValue list;
  list.AppendInteger(1);
  list.AppendString("two");
  list.AppendDouble(3.5);
  list.AppendBoolean(false);

  std::unique_ptr<Value> removed;
  // Index 4 is one past the last of the four entries.
  EXPECT_FALSE(list.Remove(4, &removed));
  EXPECT_TRUE(list.Remove(1, &removed));
  std::string s;
  ASSERT_TRUE(removed && removed->GetAsString(&s));
  EXPECT_EQ("two", s);
  // Removing the string leaves [1, 3.5, false], with the later entries shifted down by one.
  ASSERT_EQ(3U, list.GetSize());

  double d = 0;
  EXPECT_TRUE(list.GetDouble(0, &d));  // Integer, converted.
  EXPECT_EQ(1.0, d);
  EXPECT_TRUE(list.GetDouble(1, &d));
  EXPECT_EQ(3.5, d);
  int i = 0;
  // Index 1 now holds 3.5, and a double never reads as an integer; index 7 is out of range.
  EXPECT_FALSE(list.GetInteger(1, &i));
  EXPECT_FALSE(list.GetInteger(7, &i));
  EXPECT_TRUE(list.Remove(0, nullptr));
  EXPECT_EQ(2U, list.GetSize());
}

// Equals compares type as well as content, so integer 1, double 1.0 and true all differ, even
// though GetAsDouble would read the integer as 1.0.
TEST(ValuesTest, Equals) {
  std::unique_ptr<Value> null1 = Value::CreateNullValue();
  std::unique_ptr<Value> null2 = Value::CreateNullValue();
  EXPECT_TRUE(null1->Equals(null2.get()));

  const FundamentalValue int_one(1);
  const FundamentalValue double_one(1.0);
  const FundamentalValue bool_true(true);
  EXPECT_FALSE(int_one.Equals(&double_one));
  EXPECT_FALSE(double_one.Equals(&int_one));
  EXPECT_FALSE(int_one.Equals(&bool_true));
  EXPECT_FALSE(int_one.Equals(null1.get()));
  EXPECT_TRUE(FundamentalValue(1.0).Equals(&double_one));
  EXPECT_FALSE(FundamentalValue(1.5).Equals(&double_one));
  EXPECT_FALSE(StringValue("a").Equals(&int_one));
  // Strings compare over their full length, so an embedded NUL does not end the comparison and the
  // third byte decides.
  EXPECT_TRUE(StringValue(std::string("a\0b", 3))
                  .Equals(std::unique_ptr<Value>(
                              new StringValue(std::string("a\0b", 3)))
                              .get()));
  EXPECT_FALSE(StringValue(std::string("a\0b", 3)).Equals(
      std::unique_ptr<Value>(new StringValue(std::string("a\0c", 3))).get()));

  DictionaryValue dict;
  dict.SetInteger("a.b", 1);
  dict.SetString("c", "x");
  ListValue* list = new ListValue;
  list->AppendInteger(1);
  list->Append(Value::CreateNullValue());
  dict.Set("d", list);

  std::unique_ptr<DictionaryValue> copy = dict.CreateDeepCopy();
  EXPECT_TRUE(dict.Equals(copy.get()));
  EXPECT_TRUE(Value::Equals(&dict, copy.get()));

  // Replacing integer 1 with double 1.0 breaks equality because the types differ.
  copy->SetDouble("a.b", 1.0);
  EXPECT_FALSE(dict.Equals(copy.get()));

  copy = dict.CreateDeepCopy();
  ListValue* copied_list = nullptr;
  ASSERT_TRUE(copy->GetList("d", &copied_list));
  copied_list->AppendInteger(2);
  // Equality reaches into nested lists, so one extra element in the copy's list is enough to make
  // them unequal.
  EXPECT_FALSE(dict.Equals(copy.get()));

  // Same values under different keys.
  DictionaryValue x, y;
  x.SetInteger("k1", 1);
  y.SetInteger("k2", 1);
  // Dictionaries must match in keys as well as values.
  EXPECT_FALSE(x.Equals(&y));

  // The static form accepts null arguments: two nulls are equal, while a null against a value is
  // not.
  EXPECT_TRUE(Value::Equals(nullptr, nullptr));
  EXPECT_FALSE(Value::Equals(&dict, nullptr));
  EXPECT_FALSE(Value::Equals(nullptr, &dict));
}

// Changes made to the original after the deep copy, including those made through the retained raw
// pointer to its list, never reach the copy, and a null entry is copied as a null value.
TEST(ValuesTest, DeepCopyIsIndependent) {
  DictionaryValue original;
  original.SetString("a.b", "before");
  original.Set("null", Value::CreateNullValue());
  ListValue* list = new ListValue;
  list->AppendDouble(0.5);
  original.Set("list", list);

  std::unique_ptr<Value> copy = original.CreateDeepCopy();
  ASSERT_TRUE(copy->Equals(&original));

  original.SetString("a.b", "after");
  list->AppendInteger(1);

  DictionaryValue* copy_dict = nullptr;
  ASSERT_TRUE(copy->GetAsDictionary(&copy_dict));
  std::string s;
  EXPECT_TRUE(copy_dict->GetString("a.b", &s));
  EXPECT_EQ("before", s);
  const ListValue* copied_list = nullptr;
  ASSERT_TRUE(copy_dict->GetList("list", &copied_list));
  EXPECT_EQ(1U, copied_list->GetSize());
  const Value* null_copy = nullptr;
  ASSERT_TRUE(copy_dict->Get("null", &null_copy));
  EXPECT_EQ(Value::TYPE_NULL, null_copy->GetType());
}

// The iterator yields keys in ascending byte order, so uppercase "B" precedes "a.b". The literal
// key "a.b" appears whole because it was set without path expansion.
TEST(ValuesTest, IteratorWalksKeysInByteOrder) {
  DictionaryValue dict;
  dict.SetIntegerWithoutPathExpansion("b", 2);
  dict.SetIntegerWithoutPathExpansion("\xC3\xA9", 4);  // Above all ASCII.
  dict.SetIntegerWithoutPathExpansion("B", 1);
  dict.SetIntegerWithoutPathExpansion("a.b", 3);

  std::vector<std::string> keys;
  for (DictionaryValue::Iterator it(dict); !it.IsAtEnd(); it.Advance())
    keys.push_back(it.key());
  const std::vector<std::string> expected = {"B", "a.b", "b", "\xC3\xA9"};
  EXPECT_EQ(expected, keys);
}

TEST(ValuesTest, SwapExchangesContents) {
  DictionaryValue d1, d2;
  d1.SetInteger("one", 1);
  d2.SetInteger("two", 2);
  d2.SetInteger("three", 3);
  // Swap exchanges the entire contents, so the sizes trade places: d1 now has 2 keys and d2 has 1.
  d1.Swap(&d2);
  EXPECT_EQ(2U, d1.size());
  EXPECT_TRUE(d1.HasKey("two"));
  EXPECT_EQ(1U, d2.size());
  EXPECT_TRUE(d2.HasKey("one"));

  ListValue l1, l2;
  l1.AppendInteger(1);
  l1.Swap(&l2);
  EXPECT_TRUE(l1.empty());
  EXPECT_EQ(1U, l2.GetSize());

  // Clear empties the dictionary that received d2's two keys.
  d1.Clear();
  EXPECT_TRUE(d1.empty());
}

}  // namespace
}  // namespace base
