#include "base/strings/string_piece.h"

#include <limits.h>
#include <string.h>

#include <algorithm>
#include <ostream>

#include "base/strings/utf_string_conversions.h"

namespace base {

template class BasicStringPiece<std::string>;
template class BasicStringPiece<string16>;

bool operator==(const StringPiece& x, const StringPiece& y) {
  if (x.size() != y.size())
    return false;
  return StringPiece::wordmemcmp(x.data(), y.data(), x.size()) == 0;
}

std::ostream& operator<<(std::ostream& o, const StringPiece& piece) {
  o.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  return o;
}

std::ostream& operator<<(std::ostream& o, const StringPiece16& piece) {
  return o << UTF16ToUTF8(piece);
}

namespace internal {

namespace {

// Marks every byte of characters in the 256-entry table.
inline void BuildLookupTable(const StringPiece& characters_wanted,
                             bool* table) {
  const size_t length = characters_wanted.length();
  const char* const data = characters_wanted.data();
  for (size_t i = 0; i < length; ++i)
    table[static_cast<unsigned char>(data[i])] = true;
}

template <typename STR>
size_t findT(const BasicStringPiece<STR>& self,
             const BasicStringPiece<STR>& s,
             size_t pos) {
  if (pos > self.size())
    return BasicStringPiece<STR>::npos;
  typename BasicStringPiece<STR>::const_iterator result =
      std::search(self.begin() + pos, self.end(), s.begin(), s.end());
  const size_t xpos = static_cast<size_t>(result - self.begin());
  return xpos + s.size() <= self.size() ? xpos : BasicStringPiece<STR>::npos;
}

template <typename STR>
size_t findT(const BasicStringPiece<STR>& self,
             typename STR::value_type c,
             size_t pos) {
  if (pos >= self.size())
    return BasicStringPiece<STR>::npos;
  typename BasicStringPiece<STR>::const_iterator result =
      std::find(self.begin() + pos, self.end(), c);
  return result != self.end() ? static_cast<size_t>(result - self.begin())
                              : BasicStringPiece<STR>::npos;
}

template <typename STR>
size_t rfindT(const BasicStringPiece<STR>& self,
              const BasicStringPiece<STR>& s,
              size_t pos) {
  if (self.size() < s.size())
    return BasicStringPiece<STR>::npos;
  if (s.empty())
    return std::min(self.size(), pos);
  typename BasicStringPiece<STR>::const_iterator last =
      self.begin() + std::min(self.size() - s.size(), pos) + s.size();
  typename BasicStringPiece<STR>::const_iterator result =
      std::find_end(self.begin(), last, s.begin(), s.end());
  return result != last ? static_cast<size_t>(result - self.begin())
                        : BasicStringPiece<STR>::npos;
}

template <typename STR>
size_t rfindT(const BasicStringPiece<STR>& self,
              typename STR::value_type c,
              size_t pos) {
  if (self.size() == 0)
    return BasicStringPiece<STR>::npos;
  for (size_t i = std::min(pos, self.size() - 1);; --i) {
    if (self.data()[i] == c)
      return i;
    if (i == 0)
      break;
  }
  return BasicStringPiece<STR>::npos;
}

// Wide set searches: a linear scan of the set (no table for 16-bit units).
template <typename STR>
size_t find_first_ofT(const BasicStringPiece<STR>& self,
                      const BasicStringPiece<STR>& s,
                      size_t pos) {
  for (size_t i = pos; i < self.size(); ++i) {
    if (std::find(s.begin(), s.end(), self.data()[i]) != s.end())
      return i;
  }
  return BasicStringPiece<STR>::npos;
}

template <typename STR>
size_t find_first_not_ofT(const BasicStringPiece<STR>& self,
                          const BasicStringPiece<STR>& s,
                          size_t pos) {
  for (size_t i = pos; i < self.size(); ++i) {
    if (std::find(s.begin(), s.end(), self.data()[i]) == s.end())
      return i;
  }
  return BasicStringPiece<STR>::npos;
}

template <typename STR>
size_t find_first_not_ofT(const BasicStringPiece<STR>& self,
                          typename STR::value_type c,
                          size_t pos) {
  for (size_t i = pos; i < self.size(); ++i) {
    if (self.data()[i] != c)
      return i;
  }
  return BasicStringPiece<STR>::npos;
}

template <typename STR>
size_t find_last_ofT(const BasicStringPiece<STR>& self,
                     const BasicStringPiece<STR>& s,
                     size_t pos) {
  if (self.size() == 0)
    return BasicStringPiece<STR>::npos;
  for (size_t i = std::min(pos, self.size() - 1);; --i) {
    if (std::find(s.begin(), s.end(), self.data()[i]) != s.end())
      return i;
    if (i == 0)
      break;
  }
  return BasicStringPiece<STR>::npos;
}

template <typename STR>
size_t find_last_not_ofT(const BasicStringPiece<STR>& self,
                         const BasicStringPiece<STR>& s,
                         size_t pos) {
  if (self.size() == 0)
    return BasicStringPiece<STR>::npos;
  for (size_t i = std::min(pos, self.size() - 1);; --i) {
    if (std::find(s.begin(), s.end(), self.data()[i]) == s.end())
      return i;
    if (i == 0)
      break;
  }
  return BasicStringPiece<STR>::npos;
}

template <typename STR>
size_t find_last_not_ofT(const BasicStringPiece<STR>& self,
                         typename STR::value_type c,
                         size_t pos) {
  if (self.size() == 0)
    return BasicStringPiece<STR>::npos;
  for (size_t i = std::min(pos, self.size() - 1);; --i) {
    if (self.data()[i] != c)
      return i;
    if (i == 0)
      break;
  }
  return BasicStringPiece<STR>::npos;
}

template <typename STR>
BasicStringPiece<STR> substrT(const BasicStringPiece<STR>& self,
                              size_t pos,
                              size_t n) {
  if (pos > self.size())
    pos = self.size();
  if (n > self.size() - pos)
    n = self.size() - pos;
  return BasicStringPiece<STR>(self.data() + pos, n);
}

}  // namespace

size_t find(const StringPiece& self, const StringPiece& s, size_t pos) {
  return findT(self, s, pos);
}
size_t find(const StringPiece16& self, const StringPiece16& s, size_t pos) {
  return findT(self, s, pos);
}
size_t find(const StringPiece& self, char c, size_t pos) {
  return findT(self, c, pos);
}
size_t find(const StringPiece16& self, char16 c, size_t pos) {
  return findT(self, c, pos);
}

size_t rfind(const StringPiece& self, const StringPiece& s, size_t pos) {
  return rfindT(self, s, pos);
}
size_t rfind(const StringPiece16& self, const StringPiece16& s, size_t pos) {
  return rfindT(self, s, pos);
}
size_t rfind(const StringPiece& self, char c, size_t pos) {
  return rfindT(self, c, pos);
}
size_t rfind(const StringPiece16& self, char16 c, size_t pos) {
  return rfindT(self, c, pos);
}

size_t find_first_of(const StringPiece& self,
                     const StringPiece& s,
                     size_t pos) {
  if (self.size() == 0 || s.size() == 0)
    return StringPiece::npos;
  // Avoid the cost of BuildLookupTable() for a single-character search.
  if (s.size() == 1)
    return find(self, s.data()[0], pos);
  bool lookup[UCHAR_MAX + 1] = {false};
  BuildLookupTable(s, lookup);
  for (size_t i = pos; i < self.size(); ++i) {
    if (lookup[static_cast<unsigned char>(self.data()[i])])
      return i;
  }
  return StringPiece::npos;
}
size_t find_first_of(const StringPiece16& self,
                     const StringPiece16& s,
                     size_t pos) {
  if (s.size() == 1)
    return find(self, s.data()[0], pos);
  return find_first_ofT(self, s, pos);
}

size_t find_first_not_of(const StringPiece& self,
                         const StringPiece& s,
                         size_t pos) {
  if (self.size() == 0)
    return StringPiece::npos;
  if (s.size() == 0)
    return pos < self.size() ? pos : StringPiece::npos;
  // Avoid the cost of BuildLookupTable() for a single-character search.
  if (s.size() == 1)
    return find_first_not_of(self, s.data()[0], pos);
  bool lookup[UCHAR_MAX + 1] = {false};
  BuildLookupTable(s, lookup);
  for (size_t i = pos; i < self.size(); ++i) {
    if (!lookup[static_cast<unsigned char>(self.data()[i])])
      return i;
  }
  return StringPiece::npos;
}
size_t find_first_not_of(const StringPiece16& self,
                         const StringPiece16& s,
                         size_t pos) {
  return find_first_not_ofT(self, s, pos);
}
size_t find_first_not_of(const StringPiece& self, char c, size_t pos) {
  return find_first_not_ofT(self, c, pos);
}
size_t find_first_not_of(const StringPiece16& self, char16 c, size_t pos) {
  return find_first_not_ofT(self, c, pos);
}

size_t find_last_of(const StringPiece& self, const StringPiece& s,
                    size_t pos) {
  if (self.size() == 0 || s.size() == 0)
    return StringPiece::npos;
  // Avoid the cost of BuildLookupTable() for a single-character search.
  if (s.size() == 1)
    return rfind(self, s.data()[0], pos);
  bool lookup[UCHAR_MAX + 1] = {false};
  BuildLookupTable(s, lookup);
  for (size_t i = std::min(pos, self.size() - 1);; --i) {
    if (lookup[static_cast<unsigned char>(self.data()[i])])
      return i;
    if (i == 0)
      break;
  }
  return StringPiece::npos;
}
size_t find_last_of(const StringPiece16& self,
                    const StringPiece16& s,
                    size_t pos) {
  if (s.size() == 1)
    return rfind(self, s.data()[0], pos);
  return find_last_ofT(self, s, pos);
}
size_t find_last_of(const StringPiece& self, char c, size_t pos) {
  return rfind(self, c, pos);
}
size_t find_last_of(const StringPiece16& self, char16 c, size_t pos) {
  return rfind(self, c, pos);
}

size_t find_last_not_of(const StringPiece& self,
                        const StringPiece& s,
                        size_t pos) {
  if (self.size() == 0)
    return StringPiece::npos;
  size_t i = std::min(pos, self.size() - 1);
  if (s.size() == 0)
    return i;
  // Avoid the cost of BuildLookupTable() for a single-character search.
  if (s.size() == 1)
    return find_last_not_of(self, s.data()[0], pos);
  bool lookup[UCHAR_MAX + 1] = {false};
  BuildLookupTable(s, lookup);
  for (;; --i) {
    if (!lookup[static_cast<unsigned char>(self.data()[i])])
      return i;
    if (i == 0)
      break;
  }
  return StringPiece::npos;
}
size_t find_last_not_of(const StringPiece16& self,
                        const StringPiece16& s,
                        size_t pos) {
  return find_last_not_ofT(self, s, pos);
}
size_t find_last_not_of(const StringPiece& self, char c, size_t pos) {
  return find_last_not_ofT(self, c, pos);
}
size_t find_last_not_of(const StringPiece16& self, char16 c, size_t pos) {
  return find_last_not_ofT(self, c, pos);
}

StringPiece substr(const StringPiece& self, size_t pos, size_t n) {
  return substrT(self, pos, n);
}
StringPiece16 substr(const StringPiece16& self, size_t pos, size_t n) {
  return substrT(self, pos, n);
}

}  // namespace internal
}  // namespace base
