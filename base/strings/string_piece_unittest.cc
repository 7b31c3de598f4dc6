/*
 * Exercises the view classes through their public interface: construction from each source,
 * comparison, element access and trimming, copying out, substring and character searches (narrow,
 * wide and set-based), substr clamping, stream output and hashing. Each test builds its views from
 * literals or local strings that outlive them, so no test relies on state left by another.
 * Expected positions are worked out by hand from the literals; in the alphabet literal a letter's
 * index is its distance from 'a'.
 */
#include "base/strings/string_piece.h"

#include <sstream>
#include <string>
#include <unordered_set>

#include "base/strings/string16.h"
#include "gtest/gtest.h"

namespace base {
namespace {

TEST(StringPieceTest, Construction) {
  StringPiece empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(0u, empty.size());
  // A default view holds a null pointer rather than a pointer to an empty buffer; as_string() on
  // it returns an empty string without reading data().
  EXPECT_EQ(nullptr, empty.data());

  const char* null_str = nullptr;
  StringPiece from_null(null_str);
  EXPECT_EQ(0u, from_null.size());

  StringPiece from_c("hello");
  EXPECT_EQ(5u, from_c.length());
  EXPECT_EQ('h', from_c[0]);

  // The explicit length keeps the embedded NUL. The std::string constructor takes size(), not a
  // NUL scan, so the view counts all 5 characters and aliases s's buffer.
  std::string s("ab\0cd", 5);
  StringPiece from_string(s);
  EXPECT_EQ(5u, from_string.size());
  EXPECT_EQ(s.data(), from_string.data());
  EXPECT_EQ(s, from_string.as_string());

  // Pointer plus length ignores the terminator, so only the first 3 characters are viewed.
  StringPiece from_ptr_len("abcdef", 3);
  EXPECT_EQ("abc", from_ptr_len.as_string());

  // The iterator constructor takes end - begin, here 5 - 1 = 4 characters.
  StringPiece from_iters(s.begin() + 1, s.end());
  EXPECT_EQ(4u, from_iters.size());

  StringPiece16 wide(L"wide");
  EXPECT_EQ(4u, wide.size());
  const wchar_t* null_wide = nullptr;
  EXPECT_TRUE(StringPiece16(null_wide).empty());
  EXPECT_EQ(string16(L"wide"), wide.as_string());

  EXPECT_EQ(std::string(), StringPiece().as_string());
  EXPECT_EQ(static_cast<size_t>(-1), StringPiece::npos);
  EXPECT_EQ(static_cast<size_t>(-1), StringPiece16::npos);
}

TEST(StringPieceTest, ComparisonOperators) {
  EXPECT_TRUE(StringPiece("abc") == StringPiece("abc"));
  EXPECT_TRUE(StringPiece("abc") == std::string("abc"));
  EXPECT_TRUE(std::string("abc") == StringPiece("abc"));
  // Works with a C string on the left only because the operators are non-template, which lets both
  // sides convert implicitly.
  EXPECT_TRUE("abc" == StringPiece("abc"));
  EXPECT_FALSE(StringPiece("abc") == StringPiece("abcd"));
  EXPECT_TRUE(StringPiece("abc") != StringPiece("abd"));
  EXPECT_TRUE(StringPiece() == StringPiece(""));
  EXPECT_TRUE(StringPiece("a") < StringPiece("b"));
  // compare() first checks the shared prefix of length min(1, 2) = 1; it is equal, so the shorter
  // view orders first.
  EXPECT_TRUE(StringPiece("a") < StringPiece("aa"));
  // The first differing character decides ('b' > 'a') before any length difference is looked at.
  EXPECT_FALSE(StringPiece("b") < StringPiece("aa"));
  EXPECT_TRUE(StringPiece("b") > StringPiece("aa"));
  EXPECT_TRUE(StringPiece("a") <= StringPiece("a"));
  EXPECT_TRUE(StringPiece("a") >= StringPiece("a"));
  // Bytes compare unsigned.
  EXPECT_TRUE(StringPiece("\x7f") < StringPiece("\x80"));

  EXPECT_EQ(0, StringPiece("abc").compare("abc"));
  EXPECT_GT(0, StringPiece("ab").compare("abc"));
  EXPECT_LT(0, StringPiece("abd").compare("abc"));

  EXPECT_TRUE(StringPiece16(L"x") == string16(L"x"));
  EXPECT_TRUE(string16(L"x") != StringPiece16(L"y"));
  EXPECT_TRUE(StringPiece16(L"a") < StringPiece16(L"b"));
  // UTF-16 units compare by value, and 0x3000 is greater than 'a'.
  EXPECT_TRUE(StringPiece16(L"\x3000") > StringPiece16(L"a"));
}

TEST(StringPieceTest, Accessors) {
  StringPiece p("hello");
  EXPECT_EQ('h', p.front());
  EXPECT_EQ('o', p.back());
  std::string collected(p.begin(), p.end());
  EXPECT_EQ("hello", collected);
  std::string reversed(p.rbegin(), p.rend());
  EXPECT_EQ("olleh", reversed);

  // remove_prefix advances the pointer and shrinks the length, while remove_suffix only shrinks
  // the length: "hello" becomes "ello", then "el".
  p.remove_prefix(1);
  EXPECT_EQ("ello", p);
  p.remove_suffix(2);
  EXPECT_EQ("el", p);
  p.clear();
  EXPECT_TRUE(p.empty());

  StringPiece q("abc");
  // buf is zero-filled because copy() writes no terminator; EXPECT_STREQ relies on buf[2] still
  // being 0.
  char buf[4] = {0};
  // From pos 1 there are 3 - 1 = 2 characters left, and min(2, 2) = 2 are copied.
  EXPECT_EQ(2u, q.copy(buf, 2, 1));
  EXPECT_STREQ("bc", buf);
  // A pos past the length (5 > 3) returns 0 and copies nothing.
  EXPECT_EQ(0u, q.copy(buf, 2, 5));

  std::string target("zzz");
  // CopyToString replaces the old "zzz", while AppendToString adds to what is already there.
  q.CopyToString(&target);
  EXPECT_EQ("abc", target);
  q.AppendToString(&target);
  EXPECT_EQ("abcabc", target);
  StringPiece().CopyToString(&target);
  EXPECT_EQ("", target);

  EXPECT_TRUE(q.starts_with("ab"));
  // The empty prefix passes because 3 >= 0 and wordmemcmp returns 0 when N is 0.
  EXPECT_TRUE(q.starts_with(""));
  EXPECT_FALSE(q.starts_with("abcd"));
  EXPECT_TRUE(q.ends_with("bc"));
  EXPECT_FALSE(q.ends_with("ab"));
}

TEST(StringPieceTest, Find) {
  const StringPiece a("abcdefghijklmnopqrstuvwxyz");
  const StringPiece e;
  const size_t npos = StringPiece::npos;

  EXPECT_EQ(0u, a.find(""));
  // The expectations here: an empty needle matches at pos while pos <= size (26 still matches),
  // and a pos past the end gives npos.
  EXPECT_EQ(3u, a.find("", 3));
  EXPECT_EQ(26u, a.find("", 26));
  EXPECT_EQ(npos, a.find("", 27));
  EXPECT_EQ(0u, a.find("abc"));
  EXPECT_EQ(23u, a.find("xyz"));
  // "xyz" starts at 23, so a search starting at 24 sees only "yz".
  EXPECT_EQ(npos, a.find("xyz", 24));
  EXPECT_EQ(npos, a.find("xyza"));
  EXPECT_EQ(npos, e.find("a"));
  EXPECT_EQ(0u, e.find(""));
  EXPECT_EQ(2u, a.find('c'));
  EXPECT_EQ(npos, a.find('c', 3));
  // The literal's terminator lies outside the view, so '\0' is not found.
  EXPECT_EQ(npos, a.find('\0'));
  EXPECT_EQ(npos, e.find('a'));

  // The length 6 takes in both NULs, at indices 2 and 5.
  StringPiece with_nul("ab\0cd\0", 6);
  EXPECT_EQ(2u, with_nul.find('\0'));
  EXPECT_EQ(5u, with_nul.rfind('\0'));
  EXPECT_EQ(2u, with_nul.find(StringPiece("\0c", 2)));

  EXPECT_EQ(26u, a.rfind(""));
  EXPECT_EQ(3u, a.rfind("", 3));
  EXPECT_EQ(23u, a.rfind("xyz"));
  // With pos 22 a match must start at or before 22, which excludes the only one, at 23.
  EXPECT_EQ(npos, a.rfind("xyz", 22));
  EXPECT_EQ(0u, a.rfind("abc", 0));
  EXPECT_EQ(npos, e.rfind("a"));
  EXPECT_EQ(0u, e.rfind(""));
  EXPECT_EQ(25u, a.rfind('z'));
  EXPECT_EQ(npos, a.rfind('z', 24));
  EXPECT_EQ(0u, a.rfind('a', 0));
  EXPECT_EQ(npos, e.rfind('a'));
  // "aba" matches at 0 and at 2 (overlapping); rfind returns the later start.
  EXPECT_EQ(2u, StringPiece("ababa").rfind("aba"));
}

TEST(StringPieceTest, SetSearches) {
  const StringPiece a("abcdefghijklmnopqrstuvwxyz");
  const StringPiece e;
  const size_t npos = StringPiece::npos;

  // Among {x, y, z, c}, 'c' comes first, at 2; starting from 3, the next member is 'x' at 23.
  EXPECT_EQ(2u, a.find_first_of("xyzc"));
  EXPECT_EQ(23u, a.find_first_of("xyzc", 3));
  EXPECT_EQ(2u, a.find_first_of("c"));  // one-character set
  EXPECT_EQ(npos, a.find_first_of("123"));
  EXPECT_EQ(npos, a.find_first_of(""));
  EXPECT_EQ(npos, e.find_first_of("abc"));
  EXPECT_EQ(npos, a.find_first_of("abc", 30));

  EXPECT_EQ(3u, a.find_first_not_of("abc"));
  EXPECT_EQ(1u, a.find_first_not_of("a"));
  // With an empty set every character qualifies, so the result is pos itself.
  EXPECT_EQ(0u, a.find_first_not_of(""));
  EXPECT_EQ(5u, a.find_first_not_of("", 5));
  EXPECT_EQ(npos, a.find_first_not_of(a));
  EXPECT_EQ(npos, e.find_first_not_of("a"));
  EXPECT_EQ(npos, StringPiece("aaa").find_first_not_of('a'));
  EXPECT_EQ(1u, StringPiece("aba").find_first_not_of('a'));

  EXPECT_EQ(25u, a.find_last_of("az"));
  // A limit of 24 excludes 'z' at 25, leaving 'a' at 0.
  EXPECT_EQ(0u, a.find_last_of("az", 24));
  EXPECT_EQ(25u, a.find_last_of("z"));
  EXPECT_EQ(npos, a.find_last_of("z", 24));
  EXPECT_EQ(npos, a.find_last_of(""));
  EXPECT_EQ(npos, e.find_last_of("a"));
  EXPECT_EQ(npos, a.find_last_of("123"));

  // Scanning back past 'z' and 'y', the last character outside the set is 'x' at 23.
  EXPECT_EQ(23u, a.find_last_not_of("yz"));
  EXPECT_EQ(24u, a.find_last_not_of("z"));
  EXPECT_EQ(25u, a.find_last_not_of(""));
  EXPECT_EQ(3u, a.find_last_not_of("", 3));
  EXPECT_EQ(npos, a.find_last_not_of(a));
  EXPECT_EQ(npos, e.find_last_not_of("a"));
  EXPECT_EQ(1u, StringPiece("aba").find_last_not_of('a'));
  EXPECT_EQ(npos, StringPiece("aaa").find_last_not_of('a'));

  // High bytes go through the membership table unsigned.
  const StringPiece high("a\xff\x80z");
  // '\xff' is at 1; the next search finds '\x80' at 2 because '\xfe' is absent; 'z' at 3 is the
  // only character outside {a, \x80, \xff}.
  EXPECT_EQ(1u, high.find_first_of("\x80\xff"));
  EXPECT_EQ(2u, high.find_last_of("\x80\xfe"));
  EXPECT_EQ(3u, high.find_first_not_of("a\x80\xff"));
}

TEST(StringPieceTest, WideSearches) {
  // The literal is split so the hex escape ends before "cd" (c and d are hex digits). Indices:
  // a=0, b=1, 0x3000=2, c=3, d=4, 0x3000=5.
  const StringPiece16 w(L"ab\x3000" L"cd\x3000");
  const size_t npos = StringPiece16::npos;
  EXPECT_EQ(2u, w.find(L'\x3000'));
  EXPECT_EQ(5u, w.rfind(L'\x3000'));
  EXPECT_EQ(3u, w.find(L"cd"));
  EXPECT_EQ(npos, w.find(L"dc"));
  EXPECT_EQ(2u, w.find_first_of(L"\x3000" L"d"));
  EXPECT_EQ(2u, w.find_first_of(L"\x3000"));
  EXPECT_EQ(5u, w.find_last_of(L"a\x3000"));
  EXPECT_EQ(2u, w.find_first_not_of(L"ab"));
  EXPECT_EQ(4u, w.find_last_not_of(L"\x3000"));
  EXPECT_EQ(npos, w.find_first_not_of(w));
  EXPECT_EQ(npos, w.find_last_not_of(w));
  EXPECT_EQ(npos, StringPiece16().find_first_of(L"a"));
}

TEST(StringPieceTest, Substr) {
  const StringPiece a("abcdef");
  EXPECT_EQ("abcdef", a.substr(0));
  EXPECT_EQ("cdef", a.substr(2));
  EXPECT_EQ("cd", a.substr(2, 2));
  // n is clamped to the 2 characters that remain after pos 4.
  EXPECT_EQ("ef", a.substr(4, 100));
  EXPECT_EQ("", a.substr(6));
  EXPECT_EQ("", a.substr(100));  // pos clamped to the length
  // The clamped pos leaves an empty view at the end of the data, not a null one.
  EXPECT_EQ(a.data() + 6, a.substr(100).data());
  EXPECT_EQ(StringPiece16(L"bc"), StringPiece16(L"abcd").substr(1, 2));
}

TEST(StringPieceTest, Stream) {
  std::ostringstream out;
  // The narrow view is written byte for byte, NUL included; U+00E9 becomes the two UTF-8 bytes C3
  // A9, 6 bytes in all.
  out << StringPiece("ab\0c", 4) << StringPiece16(L"\x00e9");
  EXPECT_EQ(std::string("ab\0c\xc3\xa9", 6), out.str());
}

TEST(StringPieceTest, Hash) {
  std::unordered_set<StringPiece, StringPieceHash> set;
  // The hash depends only on content (result * 131 + each byte), so "one" from a literal and from
  // a std::string is one key, and the set ends with 2 entries.
  set.insert("one");
  set.insert(std::string("one"));
  set.insert("two");
  EXPECT_EQ(2u, set.size());
  EXPECT_EQ(StringPiece16Hash()(L"x"), StringPiece16Hash()(string16(L"x")));
}

}  // namespace
}  // namespace base
