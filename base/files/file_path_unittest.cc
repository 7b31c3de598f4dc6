/*
 * Table-driven tests that pin FilePath's string rules for Windows paths: each TEST runs a static
 * case array through one or two methods and compares value() or the returned flag with the
 * expected text. The rows cover both separators, drive parts, the "\\" alternate root, compound
 * extensions, embedded NULs and non-ASCII text, so they double as worked examples of the header's
 * rules. Trace labels each failing row with its inputs through SCOPED_TRACE, and FPL keeps every
 * literal wide. No test touches the disk, which matches FilePath's pure string work.
 */
#include "base/files/file_path.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/strings/utf_string_conversions.h"
#include "gtest/gtest.h"

// Short alias that keeps the long case tables readable; each literal becomes a wide string of
// FilePath::CharType.
#define FPL(x) FILE_PATH_LITERAL(x)

namespace base {
namespace {

// SCOPED_TRACE text for a wide path.
std::string Trace(const FilePath::CharType* a,
                  const FilePath::CharType* b = nullptr) {
  // Converts to UTF-8 for gtest output and quotes each path, so an empty input shows as "" instead
  // of vanishing. The second path is added only when given, so a two-argument row reads as "a"
  // "b".
  std::string text = "\"" + UTF16ToUTF8(a) + "\"";
  if (b)
    text += " \"" + UTF16ToUTF8(b) + "\"";
  return text;
}

// One input and its expected text. The tables hold raw pointers, so each entry must be a literal
// with static lifetime.
struct UnaryCase {
  const FilePath::CharType* input;
  const FilePath::CharType* expected;
};

// Input and expected flag for the predicate tests, IsAbsolute and ReferencesParent.
struct UnaryBooleanCase {
  const FilePath::CharType* input;
  bool expected;
};

// Trailing and doubled separators are skipped before the last component is dropped ("a\\b" gives
// "a"), a root stays, and a path with no folder part gives ".". "\\\" counts as the single root
// "\" because only exactly two leading separators form the alternate root. "C:a\b" keeps the
// drive-relative "C:a", "c:/" keeps the slash as written, and "1:\a" shows that only a letter
// makes a drive part, so "1:" is an ordinary component.
TEST(FilePathTest, DirName) {
  static const UnaryCase kCases[] = {
      {FPL(""), FPL(".")},
      {FPL("a"), FPL(".")},
      {FPL("a\\"), FPL(".")},
      {FPL("a\\b"), FPL("a")},
      {FPL("a\\b\\"), FPL("a")},
      {FPL("a\\\\b"), FPL("a")},
      {FPL("a/b/c"), FPL("a/b")},
      {FPL("a\\b/c\\/"), FPL("a\\b")},
      {FPL("\\"), FPL("\\")},
      {FPL("\\a"), FPL("\\")},
      {FPL("/a/"), FPL("/")},
      {FPL("\\\\"), FPL("\\\\")},
      {FPL("\\\\\\"), FPL("\\")},
      {FPL("\\\\server"), FPL("\\\\")},
      {FPL("//server/"), FPL("//")},
      {FPL("\\\\server\\share"), FPL("\\\\server")},
      {FPL("\\\\server\\share\\"), FPL("\\\\server")},
      {FPL("\\\\server\\share\\a"), FPL("\\\\server\\share")},
      {FPL("C:"), FPL("C:")},
      {FPL("C:a"), FPL("C:")},
      {FPL("C:a\\b"), FPL("C:a")},
      {FPL("C:\\"), FPL("C:\\")},
      {FPL("C:\\\\"), FPL("C:\\")},
      {FPL("c:/"), FPL("c:/")},
      {FPL("C:\\a"), FPL("C:\\")},
      {FPL("C:\\a\\"), FPL("C:\\")},
      {FPL("C:\\a\\b\\"), FPL("C:\\a")},
      {FPL("C:\\a\\b\\c"), FPL("C:\\a\\b")},
      {FPL("1:\\a"), FPL("1:")},
      {FPL("."), FPL(".")},
      {FPL(".."), FPL(".")},
      {FPL("a\\.."), FPL("a")},
  };
  for (const auto& c : kCases) {
    // The trace lives for one iteration, so a failure names only the row being checked.
    SCOPED_TRACE(Trace(c.input));
    EXPECT_EQ(c.expected, FilePath(c.input).DirName().value());
  }
}

// Mirrors DirName: trailing separators are dropped first, so "a/b//" gives "b". A bare root is its
// own base name, a lone drive part gives the empty string, and "1:a" stays whole because "1" is
// not a drive letter.
TEST(FilePathTest, BaseName) {
  static const UnaryCase kCases[] = {
      {FPL(""), FPL("")},
      {FPL("a"), FPL("a")},
      {FPL("a\\b"), FPL("b")},
      {FPL("a\\b\\"), FPL("b")},
      {FPL("a/b//"), FPL("b")},
      {FPL("\\"), FPL("\\")},
      {FPL("\\\\"), FPL("\\\\")},
      {FPL("\\\\\\"), FPL("\\")},
      {FPL("\\a"), FPL("a")},
      {FPL("\\\\server"), FPL("server")},
      {FPL("\\\\server\\share"), FPL("share")},
      {FPL("C:"), FPL("")},
      {FPL("C:a"), FPL("a")},
      {FPL("C:\\"), FPL("\\")},
      {FPL("C:\\a\\b\\"), FPL("b")},
      {FPL("C:\\a\\b.txt"), FPL("b.txt")},
      {FPL("1:a"), FPL("1:a")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Trace(c.input));
    EXPECT_EQ(c.expected, FilePath(c.input).BaseName().value());
  }
}

// Only the last component counts ("C:\d.x\a" has no extension), and "." and ".." have none. A
// leading dot makes the whole name the extension (".profile"). A compound extension is kept when
// the last part is gz, z, bz2 or bz in any case and the middle part has three or four characters,
// or when the pair is user.js. So "a.1234.gz" gives ".1234.gz", but "a.12345.gz" and "a..gz" give
// ".gz", and "a.tar.zip" gives ".zip". RemoveExtension of "C:\d\.profile" keeps the separator
// before the name.
TEST(FilePathTest, ExtensionAndRemoveExtension) {
  static const struct {
    const FilePath::CharType* input;
    const FilePath::CharType* extension;
    const FilePath::CharType* removed;
  } kCases[] = {
      {FPL(""), FPL(""), FPL("")},
      {FPL("a"), FPL(""), FPL("a")},
      {FPL("a.txt"), FPL(".txt"), FPL("a")},
      {FPL("C:\\d\\a.txt"), FPL(".txt"), FPL("C:\\d\\a")},
      {FPL("C:\\d\\a.txt\\"), FPL(".txt"), FPL("C:\\d\\a")},
      {FPL("C:\\d.x\\a"), FPL(""), FPL("C:\\d.x\\a")},
      {FPL("C:a.txt"), FPL(".txt"), FPL("C:a")},
      {FPL("a."), FPL("."), FPL("a")},
      {FPL("."), FPL(""), FPL(".")},
      {FPL(".."), FPL(""), FPL("..")},
      {FPL("a\\.."), FPL(""), FPL("a\\..")},
      {FPL(".profile"), FPL(".profile"), FPL("")},
      {FPL("C:\\d\\.profile"), FPL(".profile"), FPL("C:\\d\\")},
      {FPL("a.b.c"), FPL(".c"), FPL("a.b")},
      {FPL("a.tar.gz"), FPL(".tar.gz"), FPL("a")},
      {FPL("a.TAR.GZ"), FPL(".TAR.GZ"), FPL("a")},
      {FPL("a.tar.z"), FPL(".tar.z"), FPL("a")},
      {FPL("a.tar.bz2"), FPL(".tar.bz2"), FPL("a")},
      {FPL("a.tar.bz"), FPL(".tar.bz"), FPL("a")},
      {FPL("a.1234.gz"), FPL(".1234.gz"), FPL("a")},
      {FPL("a.12345.gz"), FPL(".gz"), FPL("a.12345")},
      {FPL("a.b.longer.gz"), FPL(".gz"), FPL("a.b.longer")},
      {FPL("a..gz"), FPL(".gz"), FPL("a.")},
      {FPL("a.tar.zip"), FPL(".zip"), FPL("a.tar")},
      {FPL(".tar.gz"), FPL(".tar.gz"), FPL("")},
      {FPL("prefs.user.js"), FPL(".user.js"), FPL("prefs")},
      {FPL("prefs.USER.JS"), FPL(".USER.JS"), FPL("prefs")},
      {FPL("a.longername.user.js"), FPL(".user.js"), FPL("a.longername")},
      {FPL("user.js"), FPL(".js"), FPL("user")},
      {FPL("C:\\x.y\\user.js"), FPL(".js"), FPL("C:\\x.y\\user")},
      {FPL("prefs.user.jsx"), FPL(".jsx"), FPL("prefs.user")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Trace(c.input));
    const FilePath path(c.input);
    EXPECT_EQ(c.extension, path.Extension());
    EXPECT_EQ(c.removed, path.RemoveExtension().value());
  }
}

// A dot is inserted only when neither the end of the path nor the argument supplies one. So "a."
// plus "txt" gives "a.txt", while "a." plus ".txt" gives "a..txt" because the existing dot stays.
// ReplaceExtension first strips that dot to get "a" and then adds ".txt". Trailing separators are
// dropped ("C:\d\a\" becomes "C:\d\a.txt"). Rows whose base name is empty, ".", ".." or a bare
// drive part give the empty path for both methods.
TEST(FilePathTest, AddAndReplaceExtension) {
  static const struct {
    const FilePath::CharType* input;
    const FilePath::CharType* extension;
    const FilePath::CharType* added;
    const FilePath::CharType* replaced;
  } kCases[] = {
      {FPL("a"), FPL("txt"), FPL("a.txt"), FPL("a.txt")},
      {FPL("a"), FPL(".txt"), FPL("a.txt"), FPL("a.txt")},
      {FPL("a."), FPL("txt"), FPL("a.txt"), FPL("a.txt")},
      {FPL("a."), FPL(".txt"), FPL("a..txt"), FPL("a.txt")},
      {FPL("a.jpg"), FPL("txt"), FPL("a.jpg.txt"), FPL("a.txt")},
      {FPL("a.tar.gz"), FPL(".txt"), FPL("a.tar.gz.txt"), FPL("a.txt")},
      {FPL("a.jpg"), FPL(""), FPL("a.jpg"), FPL("a")},
      {FPL("a.jpg"), FPL("."), FPL("a.jpg"), FPL("a")},
      {FPL("a"), FPL(""), FPL("a"), FPL("a")},
      {FPL("C:\\d.x\\a"), FPL("txt"), FPL("C:\\d.x\\a.txt"),
       FPL("C:\\d.x\\a.txt")},
      {FPL("C:\\d\\a\\"), FPL("txt"), FPL("C:\\d\\a.txt"), FPL("C:\\d\\a.txt")},
      {FPL("C:\\d\\a.jpg/"), FPL("txt"), FPL("C:\\d\\a.jpg.txt"),
       FPL("C:\\d\\a.txt")},
      {FPL(".profile"), FPL("txt"), FPL(".profile.txt"), FPL(".txt")},
      {FPL("C:\\d\\.profile"), FPL("txt"), FPL("C:\\d\\.profile.txt"),
       FPL("C:\\d\\.txt")},
      {FPL(""), FPL("txt"), FPL(""), FPL("")},
      {FPL("."), FPL("txt"), FPL(""), FPL("")},
      {FPL(".."), FPL("txt"), FPL(""), FPL("")},
      {FPL("C:\\d\\.."), FPL("txt"), FPL(""), FPL("")},
      {FPL("C:"), FPL("txt"), FPL(""), FPL("")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Trace(c.input, c.extension));
    const FilePath path(c.input);
    EXPECT_EQ(c.added, path.AddExtension(c.extension).value());
    EXPECT_EQ(c.replaced, path.ReplaceExtension(c.extension).value());
  }

  // An extension is cut at an embedded NUL like any other path text.
  const StringPiece16 with_nul(L"t\0x", 3);
  // The cut happens before the dot is added, so only "t" ends up in the extension.
  EXPECT_EQ(FPL("a.t"), FilePath(FPL("a")).AddExtension(with_nul).value());
  EXPECT_EQ(FPL("a.t"), FilePath(FPL("a.b")).ReplaceExtension(with_nul).value());
}

// The suffix goes between the stem and the full, possibly compound, extension. So "a.tar.gz" plus
// "_x" gives "a_x.tar.gz", and ".profile" plus "x" gives "x.profile" because the whole name is the
// extension. Trailing separators are dropped only when something is inserted: with an empty
// suffix, "a.txt\" comes back unchanged.
TEST(FilePathTest, InsertBeforeExtension) {
  static const struct {
    const FilePath::CharType* input;
    const FilePath::CharType* suffix;
    const FilePath::CharType* expected;
  } kCases[] = {
      {FPL(""), FPL(""), FPL("")},
      {FPL("a"), FPL(""), FPL("a")},
      {FPL("a.txt\\"), FPL(""), FPL("a.txt\\")},
      {FPL(""), FPL("s"), FPL("")},
      {FPL("."), FPL("s"), FPL("")},
      {FPL(".."), FPL("s"), FPL("")},
      {FPL("C:"), FPL("s"), FPL("")},
      {FPL("a"), FPL("s"), FPL("as")},
      {FPL("a.txt"), FPL(" (1)"), FPL("a (1).txt")},
      {FPL("C:\\d\\a.tar.gz"), FPL("_x"), FPL("C:\\d\\a_x.tar.gz")},
      {FPL("C:\\d\\a.txt\\"), FPL("_x"), FPL("C:\\d\\a_x.txt")},
      {FPL("C:\\d\\a\\"), FPL("_x"), FPL("C:\\d\\a_x")},
      {FPL("C:\\d.x\\a"), FPL("_x"), FPL("C:\\d.x\\a_x")},
      {FPL(".profile"), FPL("x"), FPL("x.profile")},
      {FPL("prefs.user.js"), FPL("_old"), FPL("prefs_old.user.js")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Trace(c.input, c.suffix));
    EXPECT_EQ(c.expected, FilePath(c.input).InsertBeforeExtension(c.suffix).value());
  }

  // The 8-bit suffix ends up as the same wide text that InsertBeforeExtension would insert.
  EXPECT_EQ(FPL("C:\\a_x.txt"),
            FilePath(FPL("C:\\a.txt")).InsertBeforeExtensionASCII("_x").value());
}

// Each row runs through all three overloads, which must agree. As a base, "." is dropped ("." plus
// "foo" gives "foo"), but ".\" is kept. An empty component returns the base with its trailing
// separators stripped ("a\\/" gives "a"), though roots survive. No separator is added after a root
// or a drive part ("C:" plus "foo" gives "C:foo"), yet "1:" gets one because it is not a drive.
TEST(FilePathTest, Append) {
  static const struct {
    const FilePath::CharType* base;
    const FilePath::CharType* component;
    const FilePath::CharType* expected;
  } kCases[] = {
      {FPL(""), FPL(""), FPL("")},
      {FPL(""), FPL("foo"), FPL("foo")},
      {FPL("."), FPL("foo"), FPL("foo")},
      {FPL("."), FPL(""), FPL(".")},
      {FPL(".\\"), FPL("foo"), FPL(".\\foo")},
      {FPL("a"), FPL(""), FPL("a")},
      {FPL("a\\\\/"), FPL(""), FPL("a")},
      {FPL("a"), FPL("b"), FPL("a\\b")},
      {FPL("a\\"), FPL("b"), FPL("a\\b")},
      {FPL("a//"), FPL("b"), FPL("a\\b")},
      {FPL("a"), FPL("b\\c"), FPL("a\\b\\c")},
      {FPL("\\"), FPL("foo"), FPL("\\foo")},
      {FPL("/"), FPL("foo"), FPL("/foo")},
      {FPL("\\\\"), FPL("server"), FPL("\\\\server")},
      {FPL("\\\\server"), FPL("share"), FPL("\\\\server\\share")},
      {FPL("C:"), FPL("foo"), FPL("C:foo")},
      {FPL("C:"), FPL(""), FPL("C:")},
      {FPL("C:\\"), FPL("foo"), FPL("C:\\foo")},
      {FPL("C:\\"), FPL(""), FPL("C:\\")},
      {FPL("C:\\a\\"), FPL("b"), FPL("C:\\a\\b")},
      {FPL("1:"), FPL("foo"), FPL("1:\\foo")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Trace(c.base, c.component));
    const FilePath base(c.base);
    EXPECT_EQ(c.expected, base.Append(c.component).value());
    EXPECT_EQ(c.expected, base.Append(FilePath(c.component)).value());
    // AppendASCII reads UTF-8, so converting the wide component gives back exactly the same text.
    EXPECT_EQ(c.expected, base.AppendASCII(UTF16ToUTF8(c.component)).value());
  }

  // The component is cut at its first NUL.
  EXPECT_EQ(FPL("a\\b"),
            FilePath(FPL("a")).Append(StringPiece16(L"b\0c", 3)).value());
  // A component that is empty after the cut leaves the base as it was, with no separator added.
  EXPECT_EQ(FPL("a"), FilePath(FPL("a")).Append(StringPiece16(L"\0c", 2)).value());
  EXPECT_EQ(FPL("a\\b"),
            FilePath(FPL("a")).AppendASCII(StringPiece("b\0c", 3)).value());
  // A string16 argument works without conversion at the call site.
  EXPECT_EQ(FPL("a\\b"), FilePath(FPL("a")).Append(string16(L"b")).value());
  // Non-ASCII text given to AppendASCII is read as UTF-8.
  EXPECT_EQ(FPL("a\\\x00E9"), FilePath(FPL("a")).AppendASCII("\xC3\xA9").value());
}

// The expected length is 608: 3 for "C:\", 300 for the name, 1 separator, 300 more, and 4 for
// ".txt". No length cap is applied, and DirName and BaseName still split at the last separator.
TEST(FilePathTest, LongPathsAreKept) {
  const string16 long_name(300, L'x');
  const FilePath dir(FPL("C:\\") + long_name);
  const FilePath file = dir.Append(long_name).AddExtension(FPL("txt"));
  EXPECT_EQ(3u + 300 + 1 + 300 + 4, file.value().size());
  EXPECT_EQ(dir, file.DirName());
  EXPECT_EQ(long_name + FPL(".txt"), file.BaseName().value());
}

// The root comes out as its own component, written as in the input ("/" stays "/"). Empty pieces
// from doubled or trailing separators are dropped. A "." is dropped only when it is the whole
// path, while ".." and an inner "." are kept.
TEST(FilePathTest, GetComponents) {
  static const struct {
    const FilePath::CharType* input;
    std::vector<string16> expected;
  } kCases[] = {
      {FPL(""), {}},
      {FPL("."), {}},
      {FPL(".."), {FPL("..")}},
      {FPL("a"), {FPL("a")}},
      {FPL("a\\b"), {FPL("a"), FPL("b")}},
      {FPL("a/b//"), {FPL("a"), FPL("b")}},
      {FPL("a\\\\b"), {FPL("a"), FPL("b")}},
      {FPL("a\\.\\b"), {FPL("a"), FPL("."), FPL("b")}},
      {FPL("a\\..\\b"), {FPL("a"), FPL(".."), FPL("b")}},
      {FPL("\\"), {FPL("\\")}},
      {FPL("\\a"), {FPL("\\"), FPL("a")}},
      {FPL("/a"), {FPL("/"), FPL("a")}},
      {FPL("\\\\server\\share"), {FPL("\\\\"), FPL("server"), FPL("share")}},
      {FPL("C:"), {FPL("C:")}},
      {FPL("C:a"), {FPL("C:"), FPL("a")}},
      {FPL("C:\\"), {FPL("C:"), FPL("\\")}},
      {FPL("C:\\a\\b\\"), {FPL("C:"), FPL("\\"), FPL("a"), FPL("b")}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Trace(c.input));
    // Filling the vector with "stale" first shows that GetComponents clears it before adding
    // anything.
    std::vector<string16> components = {FPL("stale")};
    FilePath(c.input).GetComponents(&components);
    EXPECT_EQ(c.expected, components);
  }
}

// Matching goes by whole components and is case-sensitive except for the drive letter: "c:\a" is a
// parent of "C:\a\b", but "C:\A" is not. A path is not its own parent, and the empty path and "."
// are parents of nothing. "\\server" fails against "\server\share" because the two roots differ.
TEST(FilePathTest, IsParentAndAppendRelativePath) {
  static const struct {
    const FilePath::CharType* parent;
    const FilePath::CharType* child;
    const FilePath::CharType* relative;  // Null when not a parent.
  } kCases[] = {
      {FPL("C:\\a"), FPL("C:\\a\\b"), FPL("b")},
      {FPL("C:\\a"), FPL("C:\\a\\b\\c"), FPL("b\\c")},
      {FPL("C:\\a\\"), FPL("C:\\a\\b"), FPL("b")},
      {FPL("C:\\a"), FPL("C:\\a\\b\\"), FPL("b")},
      {FPL("c:\\a"), FPL("C:\\a\\b"), FPL("b")},
      {FPL("C:\\"), FPL("C:\\a"), FPL("a")},
      {FPL("C:"), FPL("C:a"), FPL("a")},
      {FPL("a"), FPL("a\\b"), FPL("b")},
      {FPL("a/b"), FPL("a\\b\\c"), FPL("c")},
      {FPL("\\\\server"), FPL("\\\\server\\share\\x"), FPL("share\\x")},
      {FPL("C:\\A"), FPL("C:\\a\\b"), nullptr},
      {FPL("C:\\a"), FPL("C:\\ab"), nullptr},
      {FPL("C:\\a"), FPL("C:\\a"), nullptr},
      {FPL("C:\\a\\b"), FPL("C:\\a"), nullptr},
      {FPL("D:\\a"), FPL("C:\\a\\b"), nullptr},
      {FPL("C:\\a"), FPL("a\\b"), nullptr},
      {FPL("\\\\server"), FPL("\\server\\share"), nullptr},
      {FPL(""), FPL("a"), nullptr},
      {FPL("."), FPL("a"), nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Trace(c.parent, c.child));
    const FilePath parent(c.parent);
    const FilePath child(c.child);
    EXPECT_EQ(c.relative != nullptr, parent.IsParent(child));

    FilePath relative;
    EXPECT_EQ(c.relative != nullptr, parent.AppendRelativePath(child, &relative));
    // When IsParent is false, nothing is appended, so the output stays at its empty start.
    EXPECT_EQ(c.relative ? c.relative : FPL(""), relative.value());
  }

  // The remaining components are appended to what the output holds.
  FilePath out(FPL("X:\\base"));
  EXPECT_TRUE(FilePath(FPL("C:\\a")).AppendRelativePath(
      FilePath(FPL("C:\\a\\b\\c")), &out));
  // The remaining components are joined to the existing text with one separator, as Append would
  // do.
  EXPECT_EQ(FPL("X:\\base\\b\\c"), out.value());
}

// A lone root ("\a", "/") does not make a path absolute, nor does the drive-relative "C:a", nor
// "1:\a", whose first character is not a letter.
TEST(FilePathTest, IsAbsolute) {
  static const UnaryBooleanCase kCases[] = {
      {FPL(""), false},          {FPL("a"), false},
      {FPL("\\a"), false},       {FPL("/"), false},
      {FPL("C:"), false},        {FPL("C:a"), false},
      {FPL("1:\\a"), false},     {FPL("C:\\"), true},
      {FPL("c:/a"), true},       {FPL("\\\\server"), true},
      {FPL("//server"), true},   {FPL("\\\\"), true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Trace(c.input));
    EXPECT_EQ(c.expected, FilePath(c.input).IsAbsolute());
  }
}

// The rows probe the component rule from both sides. Whitespace around the dots is allowed (".. "
// and " ..\r\n" count), but any other character in the component cancels it (".. b", "...b",
// "a..b"). Both separators split components, and ".." right after a drive part or after the "\\"
// root still counts.
TEST(FilePathTest, ReferencesParent) {
  static const UnaryBooleanCase kCases[] = {
      {FPL(""), false},
      {FPL("a\\b"), false},
      {FPL("."), false},
      {FPL("a\\.\\b"), false},
      {FPL("a\\...b"), false},
      {FPL("a..b\\c"), false},
      {FPL("a\\.. b"), false},
      {FPL(".."), true},
      {FPL("..."), true},
      {FPL("..\\a"), true},
      {FPL("a\\.."), true},
      {FPL("a\\..\\b"), true},
      {FPL("a/../b"), true},
      {FPL("a\\.. \\b"), true},
      {FPL("a\\..\t\\b"), true},
      {FPL("a\\ ..\r\n\\b"), true},
      {FPL("C:\\.."), true},
      {FPL("C:.."), true},
      {FPL("\\\\..\\share"), true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Trace(c.input));
    EXPECT_EQ(c.expected, FilePath(c.input).ReferencesParent());
  }
}

// "\/" stays whole because two leading separators of either kind form the alternate root. "\\\"
// collapses to "\", and "C:\\" collapses to "C:\". "\\server\" loses its last separator because
// only the leading two are the root.
TEST(FilePathTest, StripTrailingSeparators) {
  static const UnaryCase kCases[] = {
      {FPL(""), FPL("")},
      {FPL("a"), FPL("a")},
      {FPL("a\\"), FPL("a")},
      {FPL("a\\\\/"), FPL("a")},
      {FPL("a\\b\\"), FPL("a\\b")},
      {FPL("\\"), FPL("\\")},
      {FPL("/"), FPL("/")},
      {FPL("\\\\"), FPL("\\\\")},
      {FPL("\\/"), FPL("\\/")},
      {FPL("\\\\\\"), FPL("\\")},
      {FPL("\\\\server\\"), FPL("\\\\server")},
      {FPL("C:"), FPL("C:")},
      {FPL("C:\\"), FPL("C:\\")},
      {FPL("C:\\\\"), FPL("C:\\")},
      {FPL("C:a\\"), FPL("C:a")},
      {FPL("C:\\a\\"), FPL("C:\\a")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Trace(c.input));
    EXPECT_EQ(c.expected, FilePath(c.input).StripTrailingSeparators().value());
  }
}

// Only the drive letter is case-folded: server names and other text are compared exactly, '\' and
// '/' differ, and a trailing separator makes two paths unequal. Each row is checked both ways and
// through != so that the operators stay consistent.
TEST(FilePathTest, Equality) {
  static const struct {
    const FilePath::CharType* a;
    const FilePath::CharType* b;
    bool equal;
  } kCases[] = {
      {FPL(""), FPL(""), true},
      {FPL("a"), FPL("a"), true},
      {FPL("a"), FPL("A"), false},
      {FPL("C:\\x"), FPL("c:\\x"), true},
      {FPL("C:"), FPL("c:"), true},
      {FPL("C:\\X"), FPL("C:\\x"), false},
      {FPL("C:\\x"), FPL("C:/x"), false},
      {FPL("C:\\x"), FPL("C:\\x\\"), false},
      {FPL("C:\\x"), FPL("D:\\x"), false},
      {FPL("C:\\x"), FPL("c:"), false},
      {FPL("\\\\server"), FPL("\\\\SERVER"), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Trace(c.a, c.b));
    const FilePath a(c.a);
    const FilePath b(c.b);
    EXPECT_EQ(c.equal, a == b);
    EXPECT_EQ(c.equal, b == a);
    EXPECT_EQ(!c.equal, a != b);
  }
}

// Results are exactly -1, 0 or 1, and swapping the arguments must negate them. A string that is a
// prefix of a longer one sorts first ("ab" before "abc"). The last two rows are non-ASCII pairs
// that the test expects CharUpperW to fold together, which ASCII-only folding would not do.
TEST(FilePathTest, CompareIgnoreCase) {
  static const struct {
    const FilePath::CharType* a;
    const FilePath::CharType* b;
    int expected;
  } kCases[] = {
      {FPL(""), FPL(""), 0},
      {FPL("a"), FPL("A"), 0},
      {FPL("C:\\Dir\\File"), FPL("c:\\dir\\FILE"), 0},
      {FPL("abc"), FPL("ABD"), -1},
      {FPL("b"), FPL("A"), 1},
      {FPL("ab"), FPL("abc"), -1},
      {FPL("abc"), FPL("AB"), 1},
      {FPL("\x00E9t\x00E9"), FPL("\x00C9T\x00C9"), 0},
      {FPL("\x0436"), FPL("\x0416"), 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(Trace(c.a, c.b));
    EXPECT_EQ(c.expected, FilePath::CompareIgnoreCase(c.a, c.b));
    EXPECT_EQ(-c.expected, FilePath::CompareIgnoreCase(c.b, c.a));
    EXPECT_EQ(c.expected == 0, FilePath::CompareEqualIgnoreCase(c.a, c.b));
  }
}

// Each way of building a path stops at the first NUL: a StringPiece16, a string16 that holds the
// NUL (6 characters, 4 kept), and FromUTF16Unsafe. A NUL at index 0, or a null piece, gives the
// empty path.
TEST(FilePathTest, ConstructionCutsAtNul) {
  const StringPiece16 with_nul(L"C:\\a\0b", 6);
  EXPECT_EQ(FPL("C:\\a"), FilePath(with_nul).value());
  EXPECT_EQ(FPL("C:\\a"), FilePath(string16(with_nul.data(), 6)).value());
  EXPECT_EQ(FPL("C:\\a"), FilePath::FromUTF16Unsafe(with_nul).value());
  EXPECT_TRUE(FilePath(StringPiece16(L"\0a", 2)).empty());
  EXPECT_TRUE(FilePath().empty());
  EXPECT_TRUE(FilePath(StringPiece16()).empty());
}

// b is a separate copy, so reassigning it leaves a unchanged, and assigning a to itself through a
// reference keeps its text.
TEST(FilePathTest, CopyAndAssign) {
  FilePath a(FPL("C:\\a"));
  FilePath b(a);
  EXPECT_EQ(a, b);
  b = FilePath(FPL("C:\\b"));
  EXPECT_EQ(FPL("C:\\a"), a.value());
  FilePath& self = a;
  a = self;
  EXPECT_EQ(FPL("C:\\a"), a.value());
}

// operator< orders by text, so "C:\a" comes first. The third insert overwrites instead of adding,
// which leaves two keys.
TEST(FilePathTest, WorksAsMapKey) {
  std::map<FilePath, int> map;
  map[FilePath(FPL("C:\\b"))] = 1;
  map[FilePath(FPL("C:\\a"))] = 2;
  map[FilePath(FPL("C:\\b"))] = 3;
  ASSERT_EQ(2u, map.size());
  EXPECT_EQ(FPL("C:\\a"), map.begin()->first.value());
  EXPECT_EQ(3, map[FilePath(FPL("C:\\b"))]);
}

// Doubled separators are rewritten one by one, not merged, so "//" becomes two backslashes and the
// length does not change.
TEST(FilePathTest, NormalizePathSeparators) {
  const FilePath path(FPL("C:/a\\b//c/"));
  EXPECT_EQ(FPL("C:\\a\\b\\\\c\\"), path.NormalizePathSeparators().value());
  EXPECT_EQ(FPL("C:/a/b//c/"), path.NormalizePathSeparatorsTo(L'/').value());
  EXPECT_EQ(FPL("C:\\a\\b\\\\c\\"), path.NormalizePathSeparatorsTo(L'\\').value());
  // Only a separator can be written as the separator.
  EXPECT_EQ(path.value(), path.NormalizePathSeparatorsTo(L'x').value());
}

// MaybeAsASCII gives up on the whole path when any character is non-ASCII and returns an empty
// string, never a partial one. AsUTF8Unsafe and operator<< produce the same UTF-8 bytes.
TEST(FilePathTest, NarrowForms) {
  const FilePath ascii(FPL("C:\\a b\\c.txt"));
  EXPECT_EQ("C:\\a b\\c.txt", ascii.AsUTF8Unsafe());
  EXPECT_EQ("C:\\a b\\c.txt", ascii.MaybeAsASCII());

  const FilePath accented(FPL("C:\\caf\x00E9\\\x4E2D"));
  EXPECT_EQ("C:\\caf\xC3\xA9\\\xE4\xB8\xAD", accented.AsUTF8Unsafe());
  EXPECT_EQ("", accented.MaybeAsASCII());

  std::ostringstream stream;
  stream << accented;
  EXPECT_EQ("C:\\caf\xC3\xA9\\\xE4\xB8\xAD", stream.str());

  // An unpaired surrogate becomes U+FFFD.
  EXPECT_EQ("a\xEF\xBF\xBD", FilePath(FPL("a\xD800")).AsUTF8Unsafe());
}

TEST(FilePathTest, Constants) {
  // kSeparatorsLength is 3 because sizeof also counts the terminating NUL, one more than the two
  // separators. ':' is not a separator even though it ends a drive part.
  EXPECT_EQ(string16(L"\\/"), FilePath::kSeparators);
  EXPECT_EQ(3u, FilePath::kSeparatorsLength);
  EXPECT_EQ(string16(L"."), FilePath::kCurrentDirectory);
  EXPECT_EQ(string16(L".."), FilePath::kParentDirectory);
  EXPECT_EQ(L'.', FilePath::kExtensionSeparator);
  EXPECT_TRUE(FilePath::IsSeparator(L'\\'));
  EXPECT_TRUE(FilePath::IsSeparator(L'/'));
  EXPECT_FALSE(FilePath::IsSeparator(L':'));
}

}  // namespace
}  // namespace base
