// Non-owning views over narrow (UTF-8/ASCII) and UTF-16 strings.
//
// A view is {pointer to the first character, length in characters}. It does
// not own its data: the viewed string must outlive the view. Views may contain
// embedded NULs and are not NUL-terminated.

#ifndef BASE_STRINGS_STRING_PIECE_H_
#define BASE_STRINGS_STRING_PIECE_H_

#include <stddef.h>

#include <algorithm>
#include <iosfwd>
#include <iterator>
#include <string>

#include "base/strings/string16.h"

namespace base {

template <typename STRING_TYPE>
class BasicStringPiece;
typedef BasicStringPiece<std::string> StringPiece;
typedef BasicStringPiece<string16> StringPiece16;

// Out-of-line search helpers. The narrow set searches (find_first_of and
// friends) build a 256-entry membership table of the set; a one-character set
// is searched with find/rfind instead. All return StringPiece::npos when
// nothing is found.
namespace internal {

size_t find(const StringPiece& self, const StringPiece& s, size_t pos);
size_t find(const StringPiece16& self, const StringPiece16& s, size_t pos);
size_t find(const StringPiece& self, char c, size_t pos);
size_t find(const StringPiece16& self, char16 c, size_t pos);

size_t rfind(const StringPiece& self, const StringPiece& s, size_t pos);
size_t rfind(const StringPiece16& self, const StringPiece16& s, size_t pos);
size_t rfind(const StringPiece& self, char c, size_t pos);
size_t rfind(const StringPiece16& self, char16 c, size_t pos);

size_t find_first_of(const StringPiece& self, const StringPiece& s, size_t pos);
size_t find_first_of(const StringPiece16& self, const StringPiece16& s,
                     size_t pos);

size_t find_first_not_of(const StringPiece& self, const StringPiece& s,
                         size_t pos);
size_t find_first_not_of(const StringPiece16& self, const StringPiece16& s,
                         size_t pos);
size_t find_first_not_of(const StringPiece& self, char c, size_t pos);
size_t find_first_not_of(const StringPiece16& self, char16 c, size_t pos);

size_t find_last_of(const StringPiece& self, const StringPiece& s, size_t pos);
size_t find_last_of(const StringPiece16& self, const StringPiece16& s,
                    size_t pos);
size_t find_last_of(const StringPiece& self, char c, size_t pos);
size_t find_last_of(const StringPiece16& self, char16 c, size_t pos);

size_t find_last_not_of(const StringPiece& self, const StringPiece& s,
                        size_t pos);
size_t find_last_not_of(const StringPiece16& self, const StringPiece16& s,
                        size_t pos);
size_t find_last_not_of(const StringPiece16& self, char16 c, size_t pos);
size_t find_last_not_of(const StringPiece& self, char c, size_t pos);

StringPiece substr(const StringPiece& self, size_t pos, size_t n);
StringPiece16 substr(const StringPiece16& self, size_t pos, size_t n);

}  // namespace internal

template <typename STRING_TYPE>
class BasicStringPiece {
 public:
  typedef size_t size_type;
  typedef typename STRING_TYPE::value_type value_type;
  typedef typename STRING_TYPE::traits_type traits_type;
  typedef const value_type* pointer;
  typedef const value_type& reference;
  typedef const value_type& const_reference;
  typedef ptrdiff_t difference_type;
  typedef const value_type* const_iterator;
  typedef std::reverse_iterator<const_iterator> const_reverse_iterator;

  // The all-ones size value.
  static const size_type npos;

  constexpr BasicStringPiece() : ptr_(nullptr), length_(0) {}
  // NUL-terminated string; a null pointer gives an empty view.
  BasicStringPiece(const value_type* str)  // NOLINT(runtime/explicit)
      : ptr_(str), length_(str ? traits_type::length(str) : 0) {}
  BasicStringPiece(const STRING_TYPE& str)  // NOLINT(runtime/explicit)
      : ptr_(str.data()), length_(str.size()) {}
  constexpr BasicStringPiece(const value_type* offset, size_type len)
      : ptr_(offset), length_(len) {}
  BasicStringPiece(const typename STRING_TYPE::const_iterator& begin,
                   const typename STRING_TYPE::const_iterator& end)
      : ptr_(end > begin ? &(*begin) : nullptr),
        length_(end > begin ? static_cast<size_type>(end - begin) : 0) {}

  // data() may return a pointer to a buffer with embedded NULs, and the
  // returned buffer may or may not be NUL-terminated.
  constexpr const value_type* data() const { return ptr_; }
  constexpr size_type size() const { return length_; }
  constexpr size_type length() const { return length_; }
  constexpr bool empty() const { return length_ == 0; }

  void clear() {
    ptr_ = nullptr;
    length_ = 0;
  }
  void set(const value_type* data, size_type len) {
    ptr_ = data;
    length_ = len;
  }
  void set(const value_type* str) {
    ptr_ = str;
    length_ = str ? traits_type::length(str) : 0;
  }

  value_type operator[](size_type i) const { return ptr_[i]; }
  value_type front() const { return ptr_[0]; }
  value_type back() const { return ptr_[length_ - 1]; }

  // Drops n characters from the front / back (n must not exceed size()).
  void remove_prefix(size_type n) {
    ptr_ += n;
    length_ -= n;
  }
  void remove_suffix(size_type n) { length_ -= n; }

  int compare(const BasicStringPiece<STRING_TYPE>& x) const {
    int r = wordmemcmp(ptr_, x.ptr_, (length_ < x.length_ ? length_ : x.length_));
    if (r == 0) {
      if (length_ < x.length_)
        r = -1;
      else if (length_ > x.length_)
        r = +1;
    }
    return r;
  }

  // Copies the viewed range into a new string (empty view: empty string).
  STRING_TYPE as_string() const {
    return empty() ? STRING_TYPE() : STRING_TYPE(data(), size());
  }

  void CopyToString(STRING_TYPE* target) const {
    if (empty())
      target->clear();
    else
      target->assign(data(), size());
  }
  void AppendToString(STRING_TYPE* target) const {
    if (!empty())
      target->append(data(), size());
  }

  // Copies up to n characters starting at pos into buf; returns the count.
  size_type copy(value_type* buf, size_type n, size_type pos = 0) const {
    if (pos > length_)
      return 0;
    size_type ret = std::min(length_ - pos, n);
    if (ret)
      traits_type::copy(buf, ptr_ + pos, ret);
    return ret;
  }

  bool starts_with(const BasicStringPiece& x) const {
    return (length_ >= x.length_) &&
           (wordmemcmp(ptr_, x.ptr_, x.length_) == 0);
  }
  bool ends_with(const BasicStringPiece& x) const {
    return (length_ >= x.length_) &&
           (wordmemcmp(ptr_ + (length_ - x.length_), x.ptr_, x.length_) == 0);
  }

  const_iterator begin() const { return ptr_; }
  const_iterator end() const { return ptr_ + length_; }
  const_reverse_iterator rbegin() const {
    return const_reverse_iterator(ptr_ + length_);
  }
  const_reverse_iterator rend() const { return const_reverse_iterator(ptr_); }

  size_type max_size() const { return length_; }
  size_type capacity() const { return length_; }

  static int wordmemcmp(const value_type* p, const value_type* p2, size_type N) {
    return N == 0 ? 0 : traits_type::compare(p, p2, N);
  }

  // Searches. Every one returns npos when nothing is found.
  size_type find(const BasicStringPiece& s, size_type pos = 0) const {
    return internal::find(*this, s, pos);
  }
  size_type find(value_type c, size_type pos = 0) const {
    return internal::find(*this, c, pos);
  }
  size_type rfind(const BasicStringPiece& s, size_type pos = npos) const {
    return internal::rfind(*this, s, pos);
  }
  size_type rfind(value_type c, size_type pos = npos) const {
    return internal::rfind(*this, c, pos);
  }
  size_type find_first_of(const BasicStringPiece& s, size_type pos = 0) const {
    return internal::find_first_of(*this, s, pos);
  }
  size_type find_first_of(value_type c, size_type pos = 0) const {
    return find(c, pos);
  }
  size_type find_first_not_of(const BasicStringPiece& s,
                              size_type pos = 0) const {
    return internal::find_first_not_of(*this, s, pos);
  }
  size_type find_first_not_of(value_type c, size_type pos = 0) const {
    return internal::find_first_not_of(*this, c, pos);
  }
  size_type find_last_of(const BasicStringPiece& s,
                         size_type pos = npos) const {
    return internal::find_last_of(*this, s, pos);
  }
  size_type find_last_of(value_type c, size_type pos = npos) const {
    return rfind(c, pos);
  }
  size_type find_last_not_of(const BasicStringPiece& s,
                             size_type pos = npos) const {
    return internal::find_last_not_of(*this, s, pos);
  }
  size_type find_last_not_of(value_type c, size_type pos = npos) const {
    return internal::find_last_not_of(*this, c, pos);
  }

  // pos is clamped to the length, n to what is left.
  BasicStringPiece substr(size_type pos, size_type n = npos) const {
    return internal::substr(*this, pos, n);
  }

 protected:
  const value_type* ptr_;
  size_type length_;
};

template <typename STRING_TYPE>
const typename BasicStringPiece<STRING_TYPE>::size_type
    BasicStringPiece<STRING_TYPE>::npos =
        typename BasicStringPiece<STRING_TYPE>::size_type(-1);

extern template class BasicStringPiece<std::string>;
extern template class BasicStringPiece<string16>;

// Comparisons. Non-template so that std::string, string16 and C strings
// convert implicitly on either side.
bool operator==(const StringPiece& x, const StringPiece& y);
inline bool operator!=(const StringPiece& x, const StringPiece& y) {
  return !(x == y);
}
inline bool operator<(const StringPiece& x, const StringPiece& y) {
  return x.compare(y) < 0;
}
inline bool operator>(const StringPiece& x, const StringPiece& y) {
  return y < x;
}
inline bool operator<=(const StringPiece& x, const StringPiece& y) {
  return !(x > y);
}
inline bool operator>=(const StringPiece& x, const StringPiece& y) {
  return !(x < y);
}

inline bool operator==(const StringPiece16& x, const StringPiece16& y) {
  if (x.size() != y.size())
    return false;
  return StringPiece16::wordmemcmp(x.data(), y.data(), x.size()) == 0;
}
inline bool operator!=(const StringPiece16& x, const StringPiece16& y) {
  return !(x == y);
}
inline bool operator<(const StringPiece16& x, const StringPiece16& y) {
  return x.compare(y) < 0;
}
inline bool operator>(const StringPiece16& x, const StringPiece16& y) {
  return y < x;
}
inline bool operator<=(const StringPiece16& x, const StringPiece16& y) {
  return !(x > y);
}
inline bool operator>=(const StringPiece16& x, const StringPiece16& y) {
  return !(x < y);
}

// Writes the viewed bytes as they are.
std::ostream& operator<<(std::ostream& o, const StringPiece& piece);
// Writes the UTF-8 form of the UTF-16 text.
std::ostream& operator<<(std::ostream& o, const StringPiece16& piece);

// Hashing functors, for unordered containers keyed by a view.
struct StringPieceHash {
  size_t operator()(const StringPiece& sp) const {
    size_t result = 0;
    for (StringPiece::const_iterator i = sp.begin(); i != sp.end(); ++i)
      result = (result * 131) + static_cast<unsigned char>(*i);
    return result;
  }
};
struct StringPiece16Hash {
  size_t operator()(const StringPiece16& sp16) const {
    size_t result = 0;
    for (StringPiece16::const_iterator i = sp16.begin(); i != sp16.end(); ++i)
      result = (result * 131) + static_cast<unsigned short>(*i);
    return result;
  }
};

}  // namespace base

#endif  // BASE_STRINGS_STRING_PIECE_H_
