/*
 * Implements a tree of typed values. The base Value carries only a type code and fails every typed
 * query; FundamentalValue, StringValue, DictionaryValue and ListValue override just the queries
 * that match their content. Containers hold children through unique_ptr, so destroying or clearing
 * a container destroys its whole subtree. Deep copy and equality recurse through the virtual
 * DeepCopy and Equals of each child. Dotted-path access is built on the literal-key operations:
 * each call splits the path at dots, descends one nested dictionary per segment, and applies the
 * last segment literally. Every typed getter on a container is a lookup followed by the matching
 * GetAs call on the value it finds.
 */
#include "base/values.h"

#include <utility>

#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"

namespace base {

namespace {

// std::map keyed by std::string compares with std::less<std::string>, so each lookup first copies
// the piece into a std::string.
std::string ToKey(StringPiece key) {
  return key.as_string();
}

}  // namespace

// Value ----------------------------------------------------------------------

Value::Value(Type type) : type_(type) {}

Value::~Value() {}

// static
std::unique_ptr<Value> Value::CreateNullValue() {
  // The null value is a bare Value tagged TYPE_NULL; this member can reach the protected
  // constructor.
  return std::unique_ptr<Value>(new Value(TYPE_NULL));
}

// The base holds no content, so this query and the nine that follow fail and leave *out_value
// untouched. Each subclass overrides only the queries for its own kind.
bool Value::GetAsBoolean(bool* out_value) const {
  return false;
}

bool Value::GetAsInteger(int* out_value) const {
  return false;
}

bool Value::GetAsDouble(double* out_value) const {
  return false;
}

bool Value::GetAsString(const StringValue** out_value) const {
  return false;
}

bool Value::GetAsString(string16* out_value) const {
  return false;
}

bool Value::GetAsString(std::string* out_value) const {
  return false;
}

bool Value::GetAsList(ListValue** out_value) {
  return false;
}

bool Value::GetAsList(const ListValue** out_value) const {
  return false;
}

bool Value::GetAsDictionary(DictionaryValue** out_value) {
  return false;
}

bool Value::GetAsDictionary(const DictionaryValue** out_value) const {
  return false;
}

Value* Value::DeepCopy() const {
  // Only the null value (and reserved types without content) get here.
  return new Value(type_);
}

// Wraps the virtual DeepCopy, so the copy has the dynamic type of this value.
std::unique_ptr<Value> Value::CreateDeepCopy() const {
  return std::unique_ptr<Value>(DeepCopy());
}

bool Value::Equals(const Value* other) const {
  // For the base class the type code is the whole content, so any two null values are equal, and a
  // null pointer is unequal.
  return other && other->GetType() == GetType();
}

// static
bool Value::Equals(const Value* a, const Value* b) {
  // With a null pointer the result is true only when both are null. Otherwise a's override runs,
  // so a's type decides how the comparison is done.
  if (!a || !b)
    return a == b;
  return a->Equals(b);
}

// FundamentalValue -----------------------------------------------------------

FundamentalValue::FundamentalValue(bool in_value)
    : Value(TYPE_BOOLEAN), boolean_value_(in_value) {}

// Only the union member matching the type code is written; the getters check the type code before
// reading a member.
FundamentalValue::FundamentalValue(int in_value)
    : Value(TYPE_INTEGER), integer_value_(in_value) {}

FundamentalValue::FundamentalValue(double in_value)
    : Value(TYPE_DOUBLE), double_value_(in_value) {}

FundamentalValue::~FundamentalValue() {}

bool FundamentalValue::GetAsBoolean(bool* out_value) const {
  if (!IsType(TYPE_BOOLEAN))
    return false;
  if (out_value)
    *out_value = boolean_value_;
  return true;
}

// A double never narrows here: a TYPE_DOUBLE value fails, so 2.0 is not read as the integer 2.
bool FundamentalValue::GetAsInteger(int* out_value) const {
  if (!IsType(TYPE_INTEGER))
    return false;
  if (out_value)
    *out_value = integer_value_;
  return true;
}

bool FundamentalValue::GetAsDouble(double* out_value) const {
  if (IsType(TYPE_DOUBLE)) {
    if (out_value)
      *out_value = double_value_;
    return true;
  }
  // Integers widen, so integer 7 yields 7.0. Every 32-bit int is exactly representable in a
  // double, so no precision is lost.
  if (IsType(TYPE_INTEGER)) {
    if (out_value)
      *out_value = static_cast<double>(integer_value_);
    return true;
  }
  return false;
}

FundamentalValue* FundamentalValue::DeepCopy() const {
  // Copies whichever union member the type code marks as active. The default branch covers
  // TYPE_DOUBLE, the only other type these constructors set.
  switch (GetType()) {
    case TYPE_BOOLEAN:
      return new FundamentalValue(boolean_value_);
    case TYPE_INTEGER:
      return new FundamentalValue(integer_value_);
    default:
      return new FundamentalValue(double_value_);
  }
}

bool FundamentalValue::Equals(const Value* other) const {
  // The type check comes first, so integer 1 and double 1.0 compare unequal even though
  // GetAsDouble would give 1.0 for both.
  if (!other || other->GetType() != GetType())
    return false;
  switch (GetType()) {
    case TYPE_BOOLEAN: {
      bool lhs, rhs;
      return GetAsBoolean(&lhs) && other->GetAsBoolean(&rhs) && lhs == rhs;
    }
    case TYPE_INTEGER: {
      int lhs, rhs;
      return GetAsInteger(&lhs) && other->GetAsInteger(&rhs) && lhs == rhs;
    }
    default: {
      double lhs, rhs;
      // Doubles compare with ==, so NaN never equals itself and 0.0 equals -0.0.
      return GetAsDouble(&lhs) && other->GetAsDouble(&rhs) && lhs == rhs;
    }
  }
}

// StringValue ----------------------------------------------------------------

StringValue::StringValue(const std::string& in_value)
    : Value(TYPE_STRING), value_(in_value) {}

StringValue::StringValue(std::string&& in_value)
    : Value(TYPE_STRING), value_(std::move(in_value)) {}

// A null C string is stored as an empty string instead of being read.
StringValue::StringValue(const char* in_value)
    : Value(TYPE_STRING), value_(in_value ? in_value : "") {}

// Converts once here, so value_ always holds UTF-8.
StringValue::StringValue(const string16& in_value)
    : Value(TYPE_STRING), value_(UTF16ToUTF8(in_value)) {}

StringValue::~StringValue() {}

// Hands out a pointer to this object, which stays valid only as long as this value lives in its
// container.
bool StringValue::GetAsString(const StringValue** out_value) const {
  if (out_value)
    *out_value = this;
  return true;
}

bool StringValue::GetAsString(string16* out_value) const {
  // Builds a new string16 on every call, so each read pays for a UTF-8 to UTF-16 conversion.
  if (out_value)
    *out_value = UTF8ToUTF16(value_);
  return true;
}

bool StringValue::GetAsString(std::string* out_value) const {
  if (out_value)
    *out_value = value_;
  return true;
}

StringValue* StringValue::DeepCopy() const {
  return new StringValue(value_);
}

bool StringValue::Equals(const Value* other) const {
  const StringValue* other_string;
  // Reaching the other string through a StringValue pointer avoids copying it. The comparison is
  // byte by byte, with no Unicode normalization.
  return other && other->GetType() == GetType() &&
         other->GetAsString(&other_string) &&
         other_string->GetString() == value_;
}

// DictionaryValue ------------------------------------------------------------

DictionaryValue::DictionaryValue() : Value(TYPE_DICTIONARY) {}

DictionaryValue::~DictionaryValue() {}

// This override is how a Value pointer becomes a DictionaryValue pointer: the base answers false,
// and this answers true with this.
bool DictionaryValue::GetAsDictionary(DictionaryValue** out_value) {
  if (out_value)
    *out_value = this;
  return true;
}

bool DictionaryValue::GetAsDictionary(
    const DictionaryValue** out_value) const {
  if (out_value)
    *out_value = this;
  return true;
}

bool DictionaryValue::HasKey(StringPiece key) const {
  // The key is literal: HasKey("a.b") finds only a top-level key spelled with the dot, never "b"
  // inside "a".
  return dictionary_.find(ToKey(key)) != dictionary_.end();
}

void DictionaryValue::Clear() {
  dictionary_.clear();
}

void DictionaryValue::Set(StringPiece path, std::unique_ptr<Value> in_value) {
  // A null value changes nothing, and no intermediate dictionaries are created for it.
  if (!in_value)
    return;
  DictionaryValue* current = this;
  for (size_t dot = path.find('.'); dot != StringPiece::npos;
       dot = path.find('.')) {
    StringPiece key = path.substr(0, dot);
    DictionaryValue* child = nullptr;
    // A segment that is missing or holds a non-dictionary gets a new empty dictionary, and the old
    // value under that key is destroyed. For example, on {"a": 1}, Set("a.b", v) turns "a" into
    // {"b": v}.
    if (!current->GetDictionaryWithoutPathExpansion(key, &child)) {
      child = new DictionaryValue;
      // The map now owns the child. current can keep pointing at it because map nodes do not move
      // when other keys are inserted.
      current->SetWithoutPathExpansion(key, std::unique_ptr<Value>(child));
    }
    current = child;
    // Drops the consumed segment and its dot: "a.b.c" becomes "b.c", then "c", which the loop
    // leaves for the final literal set.
    path = path.substr(dot + 1);
  }
  // The last segment replaces any existing value of any type, including a whole subtree.
  current->SetWithoutPathExpansion(path, std::move(in_value));
}

void DictionaryValue::Set(StringPiece path, Value* in_value) {
  // The raw pointer is wrapped at once, so it is owned (or deleted) by the unique_ptr overload.
  Set(path, std::unique_ptr<Value>(in_value));
}

void DictionaryValue::SetBoolean(StringPiece path, bool in_value) {
  Set(path, std::unique_ptr<Value>(new FundamentalValue(in_value)));
}

void DictionaryValue::SetInteger(StringPiece path, int in_value) {
  Set(path, std::unique_ptr<Value>(new FundamentalValue(in_value)));
}

void DictionaryValue::SetDouble(StringPiece path, double in_value) {
  Set(path, std::unique_ptr<Value>(new FundamentalValue(in_value)));
}

void DictionaryValue::SetString(StringPiece path, StringPiece in_value) {
  // as_string copies the text, because the StringValue must own it beyond the caller's buffer.
  Set(path, std::unique_ptr<Value>(new StringValue(in_value.as_string())));
}

void DictionaryValue::SetString(StringPiece path, const string16& in_value) {
  Set(path, std::unique_ptr<Value>(new StringValue(in_value)));
}

void DictionaryValue::SetWithoutPathExpansion(StringPiece key,
                                              std::unique_ptr<Value> in_value) {
  if (!in_value)
    return;
  // operator[] creates an empty slot for a new key. Assigning into an existing slot destroys the
  // value stored there before.
  dictionary_[ToKey(key)] = std::move(in_value);
}

void DictionaryValue::SetWithoutPathExpansion(StringPiece key,
                                              Value* in_value) {
  SetWithoutPathExpansion(key, std::unique_ptr<Value>(in_value));
}

void DictionaryValue::SetBooleanWithoutPathExpansion(StringPiece key,
                                                     bool in_value) {
  SetWithoutPathExpansion(key,
                          std::unique_ptr<Value>(new FundamentalValue(in_value)));
}

void DictionaryValue::SetIntegerWithoutPathExpansion(StringPiece key,
                                                     int in_value) {
  SetWithoutPathExpansion(key,
                          std::unique_ptr<Value>(new FundamentalValue(in_value)));
}

void DictionaryValue::SetDoubleWithoutPathExpansion(StringPiece key,
                                                    double in_value) {
  SetWithoutPathExpansion(key,
                          std::unique_ptr<Value>(new FundamentalValue(in_value)));
}

void DictionaryValue::SetStringWithoutPathExpansion(StringPiece key,
                                                    StringPiece in_value) {
  SetWithoutPathExpansion(
      key, std::unique_ptr<Value>(new StringValue(in_value.as_string())));
}

void DictionaryValue::SetStringWithoutPathExpansion(StringPiece key,
                                                    const string16& in_value) {
  SetWithoutPathExpansion(key,
                          std::unique_ptr<Value>(new StringValue(in_value)));
}

bool DictionaryValue::Get(StringPiece path, const Value** out_value) const {
  const DictionaryValue* current = this;
  // Unlike Set, a segment that is missing or not a dictionary ends the lookup with false, and
  // nothing is created.
  for (size_t dot = path.find('.'); dot != StringPiece::npos;
       dot = path.find('.')) {
    const DictionaryValue* child = nullptr;
    if (!current->GetDictionaryWithoutPathExpansion(path.substr(0, dot),
                                                    &child)) {
      return false;
    }
    current = child;
    path = path.substr(dot + 1);
  }
  return current->GetWithoutPathExpansion(path, out_value);
}

bool DictionaryValue::Get(StringPiece path, Value** out_value) {
  const Value* value = nullptr;
  // Delegates to the const overload so the path walk exists once. It then drops const on a value
  // owned by this non-const dictionary.
  if (!static_cast<const DictionaryValue*>(this)->Get(path, &value))
    return false;
  if (out_value)
    *out_value = const_cast<Value*>(value);
  return true;
}

bool DictionaryValue::GetBoolean(StringPiece path, bool* out_value) const {
  const Value* value;
  // If Get fails, value is never read, because && stops at the failed lookup.
  return Get(path, &value) && value->GetAsBoolean(out_value);
}

bool DictionaryValue::GetInteger(StringPiece path, int* out_value) const {
  const Value* value;
  return Get(path, &value) && value->GetAsInteger(out_value);
}

bool DictionaryValue::GetDouble(StringPiece path, double* out_value) const {
  const Value* value;
  // GetAsDouble also accepts integers, so a stored 3 reads back as 3.0 here.
  return Get(path, &value) && value->GetAsDouble(out_value);
}

bool DictionaryValue::GetString(StringPiece path,
                                std::string* out_value) const {
  const Value* value;
  return Get(path, &value) && value->GetAsString(out_value);
}

bool DictionaryValue::GetString(StringPiece path, string16* out_value) const {
  const Value* value;
  return Get(path, &value) && value->GetAsString(out_value);
}

bool DictionaryValue::GetStringASCII(StringPiece path,
                                     std::string* out_value) const {
  const Value* value;
  const StringValue* string_value;
  // Checks the stored bytes in place through the StringValue pointer. *out_value is written only
  // after the ASCII test passes, so a non-ASCII string leaves it unchanged.
  if (!Get(path, &value) || !value->GetAsString(&string_value) ||
      !IsStringASCII(string_value->GetString())) {
    return false;
  }
  if (out_value)
    *out_value = string_value->GetString();
  return true;
}

bool DictionaryValue::GetDictionary(StringPiece path,
                                    const DictionaryValue** out_value) const {
  const Value* value;
  return Get(path, &value) && value->GetAsDictionary(out_value);
}

bool DictionaryValue::GetDictionary(StringPiece path,
                                    DictionaryValue** out_value) {
  Value* value;
  return Get(path, &value) && value->GetAsDictionary(out_value);
}

bool DictionaryValue::GetList(StringPiece path,
                              const ListValue** out_value) const {
  const Value* value;
  return Get(path, &value) && value->GetAsList(out_value);
}

bool DictionaryValue::GetList(StringPiece path, ListValue** out_value) {
  Value* value;
  return Get(path, &value) && value->GetAsList(out_value);
}

bool DictionaryValue::GetWithoutPathExpansion(StringPiece key,
                                              const Value** out_value) const {
  // The returned pointer still belongs to the map and stays valid until that key is replaced or
  // removed, or the dictionary is destroyed.
  Storage::const_iterator it = dictionary_.find(ToKey(key));
  if (it == dictionary_.end())
    return false;
  if (out_value)
    *out_value = it->second.get();
  return true;
}

bool DictionaryValue::GetWithoutPathExpansion(StringPiece key,
                                              Value** out_value) {
  Storage::iterator it = dictionary_.find(ToKey(key));
  if (it == dictionary_.end())
    return false;
  if (out_value)
    *out_value = it->second.get();
  return true;
}

bool DictionaryValue::GetBooleanWithoutPathExpansion(StringPiece key,
                                                     bool* out_value) const {
  const Value* value;
  return GetWithoutPathExpansion(key, &value) && value->GetAsBoolean(out_value);
}

bool DictionaryValue::GetIntegerWithoutPathExpansion(StringPiece key,
                                                     int* out_value) const {
  const Value* value;
  return GetWithoutPathExpansion(key, &value) && value->GetAsInteger(out_value);
}

bool DictionaryValue::GetDoubleWithoutPathExpansion(StringPiece key,
                                                    double* out_value) const {
  const Value* value;
  return GetWithoutPathExpansion(key, &value) && value->GetAsDouble(out_value);
}

bool DictionaryValue::GetStringWithoutPathExpansion(
    StringPiece key,
    std::string* out_value) const {
  const Value* value;
  return GetWithoutPathExpansion(key, &value) && value->GetAsString(out_value);
}

bool DictionaryValue::GetStringWithoutPathExpansion(StringPiece key,
                                                    string16* out_value) const {
  const Value* value;
  return GetWithoutPathExpansion(key, &value) && value->GetAsString(out_value);
}

bool DictionaryValue::GetDictionaryWithoutPathExpansion(
    StringPiece key,
    const DictionaryValue** out_value) const {
  const Value* value;
  return GetWithoutPathExpansion(key, &value) &&
         value->GetAsDictionary(out_value);
}

bool DictionaryValue::GetDictionaryWithoutPathExpansion(
    StringPiece key,
    DictionaryValue** out_value) {
  Value* value;
  return GetWithoutPathExpansion(key, &value) &&
         value->GetAsDictionary(out_value);
}

bool DictionaryValue::GetListWithoutPathExpansion(
    StringPiece key,
    const ListValue** out_value) const {
  const Value* value;
  return GetWithoutPathExpansion(key, &value) && value->GetAsList(out_value);
}

bool DictionaryValue::GetListWithoutPathExpansion(StringPiece key,
                                                  ListValue** out_value) {
  Value* value;
  return GetWithoutPathExpansion(key, &value) && value->GetAsList(out_value);
}

bool DictionaryValue::Remove(StringPiece path,
                             std::unique_ptr<Value>* out_value) {
  // Splits at the last dot: the prefix is resolved as a path to the parent dictionary, and the
  // final segment is removed literally from it. For example, "a.b.c" finds dictionary "a.b" and
  // removes "c" there.
  size_t dot = path.rfind('.');
  if (dot == StringPiece::npos)
    return RemoveWithoutPathExpansion(path, out_value);
  DictionaryValue* parent = nullptr;
  // Any missing or non-dictionary segment in the prefix fails the whole removal. Parents left
  // empty by the removal stay in place; RemovePath is the form that prunes them.
  if (!GetDictionary(path.substr(0, dot), &parent))
    return false;
  return parent->RemoveWithoutPathExpansion(path.substr(dot + 1), out_value);
}

bool DictionaryValue::RemoveWithoutPathExpansion(
    StringPiece key,
    std::unique_ptr<Value>* out_value) {
  Storage::iterator it = dictionary_.find(ToKey(key));
  if (it == dictionary_.end())
    return false;
  // The value is moved out before erasing so the erase does not destroy it when out_value is
  // given. Otherwise removed deletes it when it goes out of scope.
  std::unique_ptr<Value> removed = std::move(it->second);
  dictionary_.erase(it);
  if (out_value)
    *out_value = std::move(removed);
  return true;
}

bool DictionaryValue::RemovePath(StringPiece path,
                                 std::unique_ptr<Value>* out_value) {
  // Splits at the first dot and recurses, so each level can prune its child after the deeper
  // removal. Removing "a.b.c" from {"a":{"b":{"c":1}}} removes "c", then the now-empty "b", then
  // the now-empty "a".
  size_t dot = path.find('.');
  if (dot == StringPiece::npos)
    return RemoveWithoutPathExpansion(path, out_value);
  StringPiece key = path.substr(0, dot);
  DictionaryValue* child = nullptr;
  if (!GetDictionaryWithoutPathExpansion(key, &child))
    return false;
  if (!child->RemovePath(path.substr(dot + 1), out_value))
    return false;
  // Pruning happens only after a successful removal, and a child that still has other keys is
  // kept.
  if (child->empty())
    RemoveWithoutPathExpansion(key, nullptr);
  return true;
}

void DictionaryValue::Swap(DictionaryValue* other) {
  // Only the storage is exchanged; both objects are dictionaries, so their type codes need no
  // change.
  dictionary_.swap(other->dictionary_);
}

DictionaryValue* DictionaryValue::DeepCopy() const {
  DictionaryValue* result = new DictionaryValue;
  for (const auto& entry : dictionary_) {
    // Source entries arrive in key order, so each insert hinted at the end lands there in
    // amortized constant time. Each child is copied by its own virtual DeepCopy.
    result->dictionary_.emplace_hint(result->dictionary_.end(), entry.first,
                                     entry.second->CreateDeepCopy());
  }
  return result;
}

std::unique_ptr<DictionaryValue> DictionaryValue::CreateDeepCopy() const {
  return std::unique_ptr<DictionaryValue>(DeepCopy());
}

bool DictionaryValue::Equals(const Value* other) const {
  const DictionaryValue* other_dict = nullptr;
  if (!other || other->GetType() != GetType() ||
      !other->GetAsDictionary(&other_dict) ||
      other_dict->dictionary_.size() != dictionary_.size()) {
    return false;
  }
  Storage::const_iterator lhs = dictionary_.begin();
  Storage::const_iterator rhs = other_dict->dictionary_.begin();
  for (; lhs != dictionary_.end(); ++lhs, ++rhs) {
    // Both maps sort keys the same way, so equal key sets line up entry by entry. The first
    // mismatched key or unequal value ends the comparison.
    if (lhs->first != rhs->first || !lhs->second->Equals(rhs->second.get()))
      return false;
  }
  return true;
}

// Starts at the first key in order; for an empty dictionary IsAtEnd is true at once.
DictionaryValue::Iterator::Iterator(const DictionaryValue& target)
    : target_(target), it_(target.dictionary_.begin()) {}

DictionaryValue::Iterator::~Iterator() {}

// ListValue ------------------------------------------------------------------

ListValue::ListValue() : Value(TYPE_LIST) {}

ListValue::~ListValue() {}

bool ListValue::GetAsList(ListValue** out_value) {
  if (out_value)
    *out_value = this;
  return true;
}

bool ListValue::GetAsList(const ListValue** out_value) const {
  if (out_value)
    *out_value = this;
  return true;
}

bool ListValue::Remove(size_t index, std::unique_ptr<Value>* out_value) {
  // Any index on an empty list fails here.
  if (index >= list_.size())
    return false;
  // As in the dictionary removal, the value is moved out before erasing. Later elements shift down
  // by one, so their indexes change.
  std::unique_ptr<Value> removed = std::move(list_[index]);
  list_.erase(list_.begin() + index);
  if (out_value)
    *out_value = std::move(removed);
  return true;
}

void ListValue::Swap(ListValue* other) {
  list_.swap(other->list_);
}

void ListValue::Clear() {
  list_.clear();
}

bool ListValue::Set(size_t index, std::unique_ptr<Value> in_value) {
  if (!in_value)
    return false;
  if (index < list_.size()) {
    // Replacing destroys the value previously at that index.
    list_[index] = std::move(in_value);
    return true;
  }
  // Pads with null values. A list of size 1 given index 3 gets nulls at 1 and 2 and the value at
  // 3, ending at size 4. An index equal to the size pads nothing.
  while (list_.size() < index)
    list_.push_back(CreateNullValue());
  list_.push_back(std::move(in_value));
  return true;
}

bool ListValue::Set(size_t index, Value* in_value) {
  return Set(index, std::unique_ptr<Value>(in_value));
}

void ListValue::Append(std::unique_ptr<Value> in_value) {
  // A null pointer is dropped, so the list never holds an empty slot.
  if (in_value)
    list_.push_back(std::move(in_value));
}

void ListValue::Append(Value* in_value) {
  Append(std::unique_ptr<Value>(in_value));
}

void ListValue::AppendBoolean(bool in_value) {
  Append(std::unique_ptr<Value>(new FundamentalValue(in_value)));
}

void ListValue::AppendInteger(int in_value) {
  Append(std::unique_ptr<Value>(new FundamentalValue(in_value)));
}

void ListValue::AppendDouble(double in_value) {
  Append(std::unique_ptr<Value>(new FundamentalValue(in_value)));
}

void ListValue::AppendString(StringPiece in_value) {
  Append(std::unique_ptr<Value>(new StringValue(in_value.as_string())));
}

void ListValue::AppendString(const string16& in_value) {
  Append(std::unique_ptr<Value>(new StringValue(in_value)));
}

bool ListValue::Get(size_t index, const Value** out_value) const {
  // Out-of-range indexes fail and leave *out_value unchanged.
  if (index >= list_.size())
    return false;
  if (out_value)
    *out_value = list_[index].get();
  return true;
}

bool ListValue::Get(size_t index, Value** out_value) {
  if (index >= list_.size())
    return false;
  if (out_value)
    *out_value = list_[index].get();
  return true;
}

bool ListValue::GetBoolean(size_t index, bool* out_value) const {
  const Value* value;
  return Get(index, &value) && value->GetAsBoolean(out_value);
}

bool ListValue::GetInteger(size_t index, int* out_value) const {
  const Value* value;
  return Get(index, &value) && value->GetAsInteger(out_value);
}

bool ListValue::GetDouble(size_t index, double* out_value) const {
  const Value* value;
  return Get(index, &value) && value->GetAsDouble(out_value);
}

bool ListValue::GetString(size_t index, std::string* out_value) const {
  const Value* value;
  return Get(index, &value) && value->GetAsString(out_value);
}

bool ListValue::GetString(size_t index, string16* out_value) const {
  const Value* value;
  return Get(index, &value) && value->GetAsString(out_value);
}

bool ListValue::GetDictionary(size_t index,
                              const DictionaryValue** out_value) const {
  const Value* value;
  return Get(index, &value) && value->GetAsDictionary(out_value);
}

bool ListValue::GetDictionary(size_t index, DictionaryValue** out_value) {
  Value* value;
  return Get(index, &value) && value->GetAsDictionary(out_value);
}

bool ListValue::GetList(size_t index, const ListValue** out_value) const {
  const Value* value;
  return Get(index, &value) && value->GetAsList(out_value);
}

bool ListValue::GetList(size_t index, ListValue** out_value) {
  Value* value;
  return Get(index, &value) && value->GetAsList(out_value);
}

ListValue* ListValue::DeepCopy() const {
  ListValue* result = new ListValue;
  // Reserving the final size avoids reallocating while the children are copied.
  result->list_.reserve(list_.size());
  for (const auto& entry : list_)
    result->list_.push_back(entry->CreateDeepCopy());
  return result;
}

std::unique_ptr<ListValue> ListValue::CreateDeepCopy() const {
  return std::unique_ptr<ListValue>(DeepCopy());
}

bool ListValue::Equals(const Value* other) const {
  const ListValue* other_list = nullptr;
  if (!other || other->GetType() != GetType() ||
      !other->GetAsList(&other_list) ||
      other_list->list_.size() != list_.size()) {
    return false;
  }
  // Order matters: the same elements in a different order are unequal. Each pair compares through
  // the left element's own Equals.
  for (size_t i = 0; i < list_.size(); ++i) {
    if (!list_[i]->Equals(other_list->list_[i].get()))
      return false;
  }
  return true;
}

// Serializers ----------------------------------------------------------------

ValueSerializer::~ValueSerializer() {}

// Virtual destructors are defined out of line, so deleting a serializer or deserializer through
// the base pointer also runs the derived destructor.
ValueDeserializer::~ValueDeserializer() {}

}  // namespace base
