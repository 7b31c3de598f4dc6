/*
 * Implements StringPiece equality, stream output, and the search and substring helpers in
 * base::internal for narrow and wide pieces. Each public overload forwards to a template over the
 * string type. The set searches pick a matcher: direct comparison for a one-character set, a
 * 256-entry table for narrow sets, or a linear scan for wide sets. They pass it to ScanForward or
 * ScanBackward, which return the first index whose membership equals the requested flag. Searches
 * return npos when nothing is found, while substr clamps its arguments instead.
 */
#include "base/strings/string_piece.h"

#include <limits.h>
#include <string.h>

#include <algorithm>
#include <ostream>

#include "base/strings/utf_string_conversions.h"

namespace base {

// Explicit instantiation emits the members of both piece types in this translation unit.
template class BasicStringPiece<std::string>;
template class BasicStringPiece<string16>;

bool operator==(const StringPiece& x, const StringPiece& y) {
  // Lengths are compared first, so wordmemcmp is only reached when both sizes are the same.
  if (x.size() != y.size())
    return false;
  return StringPiece::wordmemcmp(x.data(), y.data(), x.size()) == 0;
}

std::ostream& operator<<(std::ostream& o, const StringPiece& piece) {
  // Writes exactly size() characters, so embedded NULs are output and no terminator is needed.
  o.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  return o;
}

std::ostream& operator<<(std::ostream& o, const StringPiece16& piece) {
  // Wide pieces are converted with UTF16ToUTF8 before being written.
  return o << UTF16ToUTF8(piece);
}

namespace internal {

namespace {

template <typename STR>
size_t findT(const BasicStringPiece<STR>& self,
             const BasicStringPiece<STR>& s,
             size_t pos) {
  // pos equal to size is allowed, so an empty s is found at the end.
  if (pos > self.size())
    return BasicStringPiece<STR>::npos;
  typename BasicStringPiece<STR>::const_iterator result =
      std::search(self.begin() + pos, self.end(), s.begin(), s.end());
  const size_t xpos = static_cast<size_t>(result - self.begin());
  // std::search returns self.end() when there is no match, and the size test turns that into npos.
  // An empty s matches at pos. For "abcab", "ab" and pos 1, the search finds 3, and 3 + 2 ≤ 5, so
  // the result is 3.
  return xpos + s.size() <= self.size() ? xpos : BasicStringPiece<STR>::npos;
}

template <typename STR>
size_t findT(const BasicStringPiece<STR>& self,
             typename STR::value_type c,
             size_t pos) {
  // Unlike the substring form, pos == size already gives npos, because no character sits there.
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
  // Checking sizes first keeps size - s.size() from wrapping below zero.
  if (self.size() < s.size())
    return BasicStringPiece<STR>::npos;
  // An empty s is found at pos, clamped to size.
  if (s.empty())
    return std::min(self.size(), pos);
  // The window ends at min(size - s.size(), pos) + s.size(), so a match starts no later than pos.
  // For "abcabc", "bc" and pos 3, the window is "abcab" and find_end returns 1. If there is no
  // match, find_end returns last, which maps to npos.
  typename BasicStringPiece<STR>::const_iterator last =
      self.begin() + std::min(self.size() - s.size(), pos) + s.size();
  typename BasicStringPiece<STR>::const_iterator result =
      std::find_end(self.begin(), last, s.begin(), s.end());
  return result != last ? static_cast<size_t>(result - self.begin())
                        : BasicStringPiece<STR>::npos;
}

// Character sets for the set searches. A narrow set is a 256-entry
// membership table; a wide set is scanned linearly; a set of one character
// is compared directly.
class NarrowSet {
 public:
  explicit NarrowSet(const StringPiece& characters) {
    // The cast maps negative chars to entries 128-255, and duplicate characters just set the same
    // entry again.
    for (char c : characters)
      table_[static_cast<unsigned char>(c)] = true;
  }
  bool Contains(char c) const { return table_[static_cast<unsigned char>(c)]; }

 private:
  // Zero-initialised, so any byte not listed is a non-member.
  bool table_[UCHAR_MAX + 1] = {};
};

class WideSet {
 public:
  explicit WideSet(const StringPiece16& characters)
      : characters_(characters) {}
  // Each test costs a scan over the whole set, proportional to its size.
  bool Contains(char16 c) const {
    return std::find(characters_.begin(), characters_.end(), c) !=
           characters_.end();
  }

 private:
  const StringPiece16 characters_;
};

template <typename CHAR>
class SingleChar {
 public:
  explicit SingleChar(CHAR c) : c_(c) {}
  // Used for one-character sets and the single-char overloads, so no table is built.
  bool Contains(CHAR c) const { return c == c_; }

 private:
  const CHAR c_;
};

inline NarrowSet MakeSet(const StringPiece& characters) {
  return NarrowSet(characters);
}
inline WideSet MakeSet(const StringPiece16& characters) {
  return WideSet(characters);
}

// The first position at or after pos (the last at or before pos) whose
// character's membership in the set equals |member|.
template <typename STR, typename SET>
size_t ScanForward(const BasicStringPiece<STR>& self,
                   const SET& set,
                   bool member,
                   size_t pos) {
  // A pos at or past size skips the loop and gives npos.
  for (size_t i = pos; i < self.size(); ++i) {
    if (set.Contains(self[i]) == member)
      return i;
  }
  return BasicStringPiece<STR>::npos;
}

template <typename STR, typename SET>
size_t ScanBackward(const BasicStringPiece<STR>& self,
                    const SET& set,
                    bool member,
                    size_t pos) {
  // The empty check comes first so that size() - 1 cannot wrap.
  if (self.empty())
    return BasicStringPiece<STR>::npos;
  // pos is clamped to the last index, so npos means start from the end. The loop breaks at i == 0
  // before decrementing, since size_t cannot go below zero.
  for (size_t i = std::min(pos, self.size() - 1);; --i) {
    if (set.Contains(self[i]) == member)
      return i;
    if (i == 0)
      break;
  }
  return BasicStringPiece<STR>::npos;
}

template <typename STR>
size_t rfindT(const BasicStringPiece<STR>& self,
              typename STR::value_type c,
              size_t pos) {
  return ScanBackward(self, SingleChar<typename STR::value_type>(c), true,
                      pos);
}

template <typename STR>
size_t find_first_ofT(const BasicStringPiece<STR>& self,
                      const BasicStringPiece<STR>& s,
                      size_t pos) {
  // A one-character set goes to the plain character find. An empty set has no members, so the
  // result is npos.
  if (s.size() == 1)
    return findT(self, s[0], pos);
  return ScanForward(self, MakeSet(s), true, pos);
}

template <typename STR>
size_t find_first_not_ofT(const BasicStringPiece<STR>& self,
                          const BasicStringPiece<STR>& s,
                          size_t pos) {
  if (s.size() == 1)
    return ScanForward(self, SingleChar<typename STR::value_type>(s[0]), false,
                       pos);
  // With an empty set nothing is a member, so the first position at or after pos is returned, or
  // npos if pos ≥ size.
  return ScanForward(self, MakeSet(s), false, pos);
}

template <typename STR>
size_t find_last_ofT(const BasicStringPiece<STR>& self,
                     const BasicStringPiece<STR>& s,
                     size_t pos) {
  // A one-character set goes to the character rfind, which also scans backward for a member.
  if (s.size() == 1)
    return rfindT(self, s[0], pos);
  return ScanBackward(self, MakeSet(s), true, pos);
}

template <typename STR>
size_t find_last_not_ofT(const BasicStringPiece<STR>& self,
                         const BasicStringPiece<STR>& s,
                         size_t pos) {
  if (s.size() == 1)
    return ScanBackward(self, SingleChar<typename STR::value_type>(s[0]), false,
                        pos);
  // With an empty set the last position at or before pos, clamped to the end, is returned; an
  // empty self gives npos.
  return ScanBackward(self, MakeSet(s), false, pos);
}

template <typename STR>
BasicStringPiece<STR> substrT(const BasicStringPiece<STR>& self,
                              size_t pos,
                              size_t n) {
  if (pos > self.size())
    pos = self.size();
  // Comparing n with size - pos avoids the overflow that pos + n would cause when n is npos. After
  // both clamps the result lies within self: "hello" with pos 3 and n 10 gives "lo", and pos 9
  // gives an empty piece at the end.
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

size_t find_first_of(const StringPiece& self, const StringPiece& s,
                     size_t pos) {
  return find_first_ofT(self, s, pos);
}
size_t find_first_of(const StringPiece16& self, const StringPiece16& s,
                     size_t pos) {
  return find_first_ofT(self, s, pos);
}

size_t find_first_not_of(const StringPiece& self, const StringPiece& s,
                         size_t pos) {
  return find_first_not_ofT(self, s, pos);
}
size_t find_first_not_of(const StringPiece16& self, const StringPiece16& s,
                         size_t pos) {
  return find_first_not_ofT(self, s, pos);
}
size_t find_first_not_of(const StringPiece& self, char c, size_t pos) {
  return ScanForward(self, SingleChar<char>(c), false, pos);
}
size_t find_first_not_of(const StringPiece16& self, char16 c, size_t pos) {
  return ScanForward(self, SingleChar<char16>(c), false, pos);
}

size_t find_last_of(const StringPiece& self, const StringPiece& s,
                    size_t pos) {
  return find_last_ofT(self, s, pos);
}
size_t find_last_of(const StringPiece16& self, const StringPiece16& s,
                    size_t pos) {
  return find_last_ofT(self, s, pos);
}
size_t find_last_of(const StringPiece& self, char c, size_t pos) {
  // Finding the last of a single character is the same as rfind for that character.
  return rfindT(self, c, pos);
}
size_t find_last_of(const StringPiece16& self, char16 c, size_t pos) {
  return rfindT(self, c, pos);
}

size_t find_last_not_of(const StringPiece& self, const StringPiece& s,
                        size_t pos) {
  return find_last_not_ofT(self, s, pos);
}
size_t find_last_not_of(const StringPiece16& self, const StringPiece16& s,
                        size_t pos) {
  return find_last_not_ofT(self, s, pos);
}
size_t find_last_not_of(const StringPiece& self, char c, size_t pos) {
  return ScanBackward(self, SingleChar<char>(c), false, pos);
}
size_t find_last_not_of(const StringPiece16& self, char16 c, size_t pos) {
  return ScanBackward(self, SingleChar<char16>(c), false, pos);
}

StringPiece substr(const StringPiece& self, size_t pos, size_t n) {
  return substrT(self, pos, n);
}
StringPiece16 substr(const StringPiece16& self, size_t pos, size_t n) {
  return substrT(self, pos, n);
}

}  // namespace internal
}  // namespace base
