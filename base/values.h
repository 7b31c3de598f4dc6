// A typed value tree: null, boolean, integer, double, string, dictionary and
// list values. The JSON reader builds such trees and the JSON writer prints
// them. Containers own their children; values handed to the set and append
// operations are taken over.
//
// Dictionaries are addressed by dotted paths ("a.b.c"): every segment but the
// last names a nested dictionary. The ...WithoutPathExpansion forms take the
// key literally, so a key that itself contains "." is reachable only there.

#ifndef BASE_VALUES_H_
#define BASE_VALUES_H_

#include <stddef.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/strings/string16.h"
#include "base/strings/string_piece.h"

namespace base {

class DictionaryValue;
class ListValue;
class StringValue;

// The base of all values. A Value of its own is the null value.
class Value {
 public:
  enum Type {
    TYPE_NULL = 0,
    TYPE_BOOLEAN = 1,
    TYPE_INTEGER = 2,
    TYPE_DOUBLE = 3,
    TYPE_STRING = 4,
    TYPE_BINARY = 5,  // Reserved: no binary value class exists.
    TYPE_DICTIONARY = 6,
    TYPE_LIST = 7,
  };

  virtual ~Value();

  static std::unique_ptr<Value> CreateNullValue();

  Type GetType() const { return type_; }
  bool IsType(Type type) const { return type == type_; }

  // Each query returns true when this value has that kind of content and then
  // stores it through the out-pointer (which may be null). The base class
  // answers false to all of them.
  virtual bool GetAsBoolean(bool* out_value) const;
  virtual bool GetAsInteger(int* out_value) const;
  virtual bool GetAsDouble(double* out_value) const;
  virtual bool GetAsString(const StringValue** out_value) const;
  virtual bool GetAsString(string16* out_value) const;
  virtual bool GetAsString(std::string* out_value) const;
  virtual bool GetAsList(ListValue** out_value);
  virtual bool GetAsList(const ListValue** out_value) const;
  virtual bool GetAsDictionary(DictionaryValue** out_value);
  virtual bool GetAsDictionary(const DictionaryValue** out_value) const;

  // A new tree of the same shape and contents; the caller owns it.
  virtual Value* DeepCopy() const;
  std::unique_ptr<Value> CreateDeepCopy() const;

  // Type codes must match; scalars compare their values (doubles exactly, so
  // integer 1 and double 1.0 differ), strings their bytes, lists their
  // elements in order, dictionaries their keys and values in key order.
  virtual bool Equals(const Value* other) const;

  // Like the member, but also true when both are null pointers.
  static bool Equals(const Value* a, const Value* b);

 protected:
  explicit Value(Type type);

 private:
  Type type_;

  Value(const Value&) = delete;
  Value& operator=(const Value&) = delete;
};

// A boolean, a 32-bit signed integer or a double.
class FundamentalValue : public Value {
 public:
  explicit FundamentalValue(bool in_value);
  explicit FundamentalValue(int in_value);
  explicit FundamentalValue(double in_value);
  // Pointers would silently become booleans.
  explicit FundamentalValue(const char*) = delete;
  explicit FundamentalValue(const void*) = delete;
  ~FundamentalValue() override;

  // Only for TYPE_BOOLEAN.
  bool GetAsBoolean(bool* out_value) const override;
  // Only for TYPE_INTEGER.
  bool GetAsInteger(int* out_value) const override;
  // For TYPE_DOUBLE, and for TYPE_INTEGER converted to double.
  bool GetAsDouble(double* out_value) const override;
  FundamentalValue* DeepCopy() const override;
  bool Equals(const Value* other) const override;

 private:
  union {
    bool boolean_value_;
    int integer_value_;
    double double_value_;
  };
};

// A UTF-8 string.
class StringValue : public Value {
 public:
  explicit StringValue(const std::string& in_value);
  explicit StringValue(std::string&& in_value);
  explicit StringValue(const char* in_value);
  // Converted to UTF-8 (unpaired surrogates become U+FFFD).
  explicit StringValue(const string16& in_value);
  ~StringValue() override;

  const std::string& GetString() const { return value_; }
  std::string* GetMutableString() { return &value_; }

  bool GetAsString(const StringValue** out_value) const override;
  bool GetAsString(string16* out_value) const override;
  bool GetAsString(std::string* out_value) const override;
  StringValue* DeepCopy() const override;
  bool Equals(const Value* other) const override;

 private:
  std::string value_;
};

// An ordered map from UTF-8 key to an owned value, keys in byte order.
class DictionaryValue : public Value {
 public:
  using Storage = std::map<std::string, std::unique_ptr<Value>>;

  DictionaryValue();
  ~DictionaryValue() override;

  bool GetAsDictionary(DictionaryValue** out_value) override;
  bool GetAsDictionary(const DictionaryValue** out_value) const override;

  // Removes the value at the dotted path; see the Remove(path) comment below.
  virtual bool Remove(StringPiece path, std::unique_ptr<Value>* out_value);
  // Removes the value under the literal key.
  virtual bool RemoveWithoutPathExpansion(StringPiece key,
                                          std::unique_ptr<Value>* out_value);
  // Removes the value at the dotted path and then every dictionary on the way
  // that the removal left empty.
  virtual bool RemovePath(StringPiece path, std::unique_ptr<Value>* out_value);
  // Exchanges the contents of the two dictionaries.
  virtual void Swap(DictionaryValue* other);

  bool HasKey(StringPiece key) const;
  size_t size() const { return dictionary_.size(); }
  bool empty() const { return dictionary_.empty(); }
  void Clear();

  // Sets the value at the dotted path. Every segment but the last that does
  // not name a dictionary (missing, or a value of another type) gets a new
  // empty dictionary in place of what was there; the last segment is set
  // literally, replacing any earlier value. A null value is ignored.
  void Set(StringPiece path, std::unique_ptr<Value> in_value);
  void Set(StringPiece path, Value* in_value);  // Takes ownership.
  void SetBoolean(StringPiece path, bool in_value);
  void SetInteger(StringPiece path, int in_value);
  void SetDouble(StringPiece path, double in_value);
  void SetString(StringPiece path, StringPiece in_value);
  void SetString(StringPiece path, const string16& in_value);

  // As above with the key taken literally.
  void SetWithoutPathExpansion(StringPiece key,
                               std::unique_ptr<Value> in_value);
  void SetWithoutPathExpansion(StringPiece key, Value* in_value);
  void SetBooleanWithoutPathExpansion(StringPiece key, bool in_value);
  void SetIntegerWithoutPathExpansion(StringPiece key, int in_value);
  void SetDoubleWithoutPathExpansion(StringPiece key, double in_value);
  void SetStringWithoutPathExpansion(StringPiece key, StringPiece in_value);
  void SetStringWithoutPathExpansion(StringPiece key,
                                     const string16& in_value);

  // Getters by dotted path. Every segment but the last must name a dictionary.
  // A typed getter fails (false, output unchanged) when the path is missing or
  // the value has another type. Out-pointers may be null.
  bool Get(StringPiece path, const Value** out_value) const;
  bool Get(StringPiece path, Value** out_value);
  bool GetBoolean(StringPiece path, bool* out_value) const;
  bool GetInteger(StringPiece path, int* out_value) const;
  // Also accepts integers, converted.
  bool GetDouble(StringPiece path, double* out_value) const;
  bool GetString(StringPiece path, std::string* out_value) const;
  bool GetString(StringPiece path, string16* out_value) const;
  // True only when the string is all ASCII.
  bool GetStringASCII(StringPiece path, std::string* out_value) const;
  bool GetDictionary(StringPiece path, const DictionaryValue** out_value) const;
  bool GetDictionary(StringPiece path, DictionaryValue** out_value);
  bool GetList(StringPiece path, const ListValue** out_value) const;
  bool GetList(StringPiece path, ListValue** out_value);

  // Getters with the key taken literally.
  bool GetWithoutPathExpansion(StringPiece key, const Value** out_value) const;
  bool GetWithoutPathExpansion(StringPiece key, Value** out_value);
  bool GetBooleanWithoutPathExpansion(StringPiece key, bool* out_value) const;
  bool GetIntegerWithoutPathExpansion(StringPiece key, int* out_value) const;
  bool GetDoubleWithoutPathExpansion(StringPiece key, double* out_value) const;
  bool GetStringWithoutPathExpansion(StringPiece key,
                                     std::string* out_value) const;
  bool GetStringWithoutPathExpansion(StringPiece key,
                                     string16* out_value) const;
  bool GetDictionaryWithoutPathExpansion(
      StringPiece key,
      const DictionaryValue** out_value) const;
  bool GetDictionaryWithoutPathExpansion(StringPiece key,
                                         DictionaryValue** out_value);
  bool GetListWithoutPathExpansion(StringPiece key,
                                   const ListValue** out_value) const;
  bool GetListWithoutPathExpansion(StringPiece key, ListValue** out_value);

  DictionaryValue* DeepCopy() const override;
  std::unique_ptr<DictionaryValue> CreateDeepCopy() const;
  bool Equals(const Value* other) const override;

  // Walks the (key, value) pairs in key order. The dictionary must not change
  // while an iterator is in use.
  class Iterator {
   public:
    explicit Iterator(const DictionaryValue& target);
    ~Iterator();

    bool IsAtEnd() const { return it_ == target_.dictionary_.end(); }
    void Advance() { ++it_; }

    const std::string& key() const { return it_->first; }
    const Value& value() const { return *it_->second; }

   private:
    const DictionaryValue& target_;
    Storage::const_iterator it_;
  };

 private:
  Storage dictionary_;

  DictionaryValue(const DictionaryValue&) = delete;
  DictionaryValue& operator=(const DictionaryValue&) = delete;
};

// A vector of owned values.
class ListValue : public Value {
 public:
  using Storage = std::vector<std::unique_ptr<Value>>;
  using const_iterator = Storage::const_iterator;
  using iterator = Storage::iterator;

  ListValue();
  ~ListValue() override;

  bool GetAsList(ListValue** out_value) override;
  bool GetAsList(const ListValue** out_value) const override;

  // Removes the value at the index; it goes to *out_value when given,
  // otherwise it is deleted. False when the index is out of range.
  virtual bool Remove(size_t index, std::unique_ptr<Value>* out_value);
  // Exchanges the contents of the two lists.
  virtual void Swap(ListValue* other);

  void Clear();
  size_t GetSize() const { return list_.size(); }
  bool empty() const { return list_.empty(); }

  // Replaces the value at the index, or, at or past the end, pads the list
  // with null values up to the index and appends. A null pointer fails.
  bool Set(size_t index, std::unique_ptr<Value> in_value);
  bool Set(size_t index, Value* in_value);  // Takes ownership.

  // Appends the value (a null pointer is ignored).
  void Append(std::unique_ptr<Value> in_value);
  void Append(Value* in_value);  // Takes ownership.
  void AppendBoolean(bool in_value);
  void AppendInteger(int in_value);
  void AppendDouble(double in_value);
  void AppendString(StringPiece in_value);
  void AppendString(const string16& in_value);

  // Getters by index; a typed getter fails (false, output unchanged) when the
  // index is out of range or the value has another type.
  bool Get(size_t index, const Value** out_value) const;
  bool Get(size_t index, Value** out_value);
  bool GetBoolean(size_t index, bool* out_value) const;
  bool GetInteger(size_t index, int* out_value) const;
  // Also accepts integers, converted.
  bool GetDouble(size_t index, double* out_value) const;
  bool GetString(size_t index, std::string* out_value) const;
  bool GetString(size_t index, string16* out_value) const;
  bool GetDictionary(size_t index, const DictionaryValue** out_value) const;
  bool GetDictionary(size_t index, DictionaryValue** out_value);
  bool GetList(size_t index, const ListValue** out_value) const;
  bool GetList(size_t index, ListValue** out_value);

  const_iterator begin() const { return list_.begin(); }
  const_iterator end() const { return list_.end(); }
  iterator begin() { return list_.begin(); }
  iterator end() { return list_.end(); }

  ListValue* DeepCopy() const override;
  std::unique_ptr<ListValue> CreateDeepCopy() const;
  bool Equals(const Value* other) const override;

 private:
  Storage list_;

  ListValue(const ListValue&) = delete;
  ListValue& operator=(const ListValue&) = delete;
};

// Writes a value tree in some text form.
class ValueSerializer {
 public:
  virtual ~ValueSerializer();
  virtual bool Serialize(const Value& root) = 0;
};

// Builds a value tree from some text form. On failure returns null and, when
// the pointers are given, an error code and message (the codes are defined by
// each implementation).
class ValueDeserializer {
 public:
  virtual ~ValueDeserializer();
  virtual std::unique_ptr<Value> Deserialize(int* error_code,
                                             std::string* error_message) = 0;
};

}  // namespace base

#endif  // BASE_VALUES_H_
