// base::FilePath: a Windows path to a file or folder, held as UTF-16 text.
//
// FilePath does pure string work and never touches the file system. Both '\'
// and '/' are accepted as separators; '\' is the one it writes. A path may
// start with a drive part ("C:") and a root: a separator after the drive part
// or at the start ("C:\", "\"), or exactly two leading separators ("\\", the
// alternate root of "\\server\share").

#ifndef BASE_FILES_FILE_PATH_H_
#define BASE_FILES_FILE_PATH_H_

#include <stddef.h>

#include <iosfwd>
#include <string>
#include <vector>

#include "base/strings/string16.h"
#include "base/strings/string_piece.h"

// A path literal of the native (wide) character type.
#define FILE_PATH_LITERAL(x) L##x

namespace base {

class FilePath {
 public:
  typedef string16 StringType;
  typedef wchar_t CharType;

  // The separators, the first one preferred; kSeparatorsLength counts the
  // terminating NUL.
  static constexpr CharType kSeparators[] = L"\\/";
  static constexpr size_t kSeparatorsLength = sizeof(kSeparators) / sizeof(CharType);
  static constexpr CharType kCurrentDirectory[] = L".";
  static constexpr CharType kParentDirectory[] = L"..";
  static constexpr CharType kExtensionSeparator = L'.';

  FilePath();
  FilePath(const FilePath& that);
  // The text is cut at its first NUL.
  explicit FilePath(StringPiece16 path);
  ~FilePath();
  FilePath& operator=(const FilePath& that);

  // Equal when the texts are equal, except that leading drive letters
  // compare ignoring ASCII case ("C:\x" == "c:\x", but "C:\X" != "C:\x").
  bool operator==(const FilePath& that) const;
  bool operator!=(const FilePath& that) const;
  // Plain text order, for use as a map key.
  bool operator<(const FilePath& that) const { return path_ < that.path_; }

  const StringType& value() const { return path_; }
  bool empty() const { return path_.empty(); }

  static bool IsSeparator(CharType character);

  // Three-way comparison (-1, 0, 1) after upper-casing each character with
  // CharUpperW.
  static int CompareIgnoreCase(StringPiece16 string1, StringPiece16 string2);
  static bool CompareEqualIgnoreCase(StringPiece16 string1,
                                     StringPiece16 string2) {
    return CompareIgnoreCase(string1, string2) == 0;
  }

  // Components from the root outwards: "C:\a\b" gives "C:", "\", "a", "b";
  // "\\server\share" gives "\\", "server", "share"; "a\b" gives "a", "b".
  void GetComponents(std::vector<StringType>* components) const;

  // True when this path is a strict prefix of |child|, component by
  // component ("C:\a" is a parent of "C:\a\b" but not of "C:\ab").
  bool IsParent(const FilePath& child) const;
  // As IsParent, and appends |child|'s remaining components to |*path| when
  // |path| is not null.
  bool AppendRelativePath(const FilePath& child, FilePath* path) const;

  // The folder holding this path: "C:\a\b\" -> "C:\a", "C:\a" -> "C:\",
  // "\\server" -> "\\", "a" -> ".", "" -> ".".
  FilePath DirName() const;
  // The last component: "C:\a\b\" -> "b", "C:" -> "", "\" -> "\".
  FilePath BaseName() const;

  // The extension of BaseName() with its dot, or empty: "a.txt" -> ".txt",
  // "a.tar.gz" -> ".tar.gz", "prefs.user.js" -> ".user.js", "a." -> ".".
  StringType Extension() const;
  // The path without Extension() (and without trailing separators when
  // there is an extension); unchanged when there is none.
  FilePath RemoveExtension() const;
  // "a" + "txt" -> "a.txt"; the dot is not doubled. Unchanged for "" or ".".
  // The empty path when BaseName() is empty, "." or "..".
  FilePath AddExtension(StringPiece16 extension) const;
  // RemoveExtension() followed by adding |extension|; "" or "." only
  // removes. The empty path when BaseName() is empty, "." or "..".
  FilePath ReplaceExtension(StringPiece16 extension) const;
  // "C:\a\b.txt" + " (1)" -> "C:\a\b (1).txt". An empty suffix returns the
  // path unchanged; the empty path when BaseName() is empty, "." or "..".
  FilePath InsertBeforeExtension(StringPiece16 suffix) const;
  FilePath InsertBeforeExtensionASCII(StringPiece suffix) const;

  // This path, a '\' when needed, and |component| (cut at its first NUL).
  // "." + "a" -> "a"; "C:" + "a" -> "C:a"; "C:\x\" + "a" -> "C:\x\a".
  FilePath Append(StringPiece16 component) const;
  FilePath Append(const FilePath& component) const;
  // |component| is expected to be ASCII; other text is read as UTF-8.
  FilePath AppendASCII(StringPiece component) const;

  // A drive letter followed by a separator, or two leading separators.
  bool IsAbsolute() const;

  // True when some component consists only of ". \n\r\t" and contains
  // "..": "a\..\b", "a\.. \b" and "..." count; "a\...b" does not.
  bool ReferencesParent() const;

  // A copy without trailing separators, keeping a root ("C:\", "\", "\\").
  FilePath StripTrailingSeparators() const;

  // A copy with every separator written as '\'.
  FilePath NormalizePathSeparators() const;
  // A copy with every separator written as |separator|, which must be one of
  // kSeparators; any other character returns the path unchanged.
  FilePath NormalizePathSeparatorsTo(CharType separator) const;

  // The text as UTF-8 (unpaired surrogates become U+FFFD).
  std::string AsUTF8Unsafe() const;
  // The text as an 8-bit string when it is all ASCII, else empty.
  std::string MaybeAsASCII() const;
  static FilePath FromUTF16Unsafe(StringPiece16 utf16);

 private:
  // Removes trailing separators in place, keeping the root.
  void StripTrailingSeparatorsInternal();
  // The path without trailing separators and without the last
  // |extension_length| characters (the length of Extension()).
  StringType StemBeforeExtension(size_t extension_length) const;

  StringType path_;
};

// Writes the path as UTF-8.
std::ostream& operator<<(std::ostream& out, const FilePath& path);

}  // namespace base

#endif  // BASE_FILES_FILE_PATH_H_
