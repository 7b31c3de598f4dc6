/*
 * Works on Windows paths held as a wide string in path_. Backslash and slash both count as
 * separators, and a leading drive letter plus colon is a prefix that is never split. DirName and
 * BaseName are the core: both strip trailing separators first and keep roots intact. GetComponents
 * repeats DirName until it stops changing, and those component lists drive the parent and
 * relative-path checks. Every extension helper goes through ExtensionSeparatorPosition on the base
 * name. The public transforming methods return a new FilePath and leave this one unchanged.
 */
#include "base/files/file_path.h"

#include <windows.h>

#include <algorithm>
#include <ostream>

#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"

namespace base {

namespace {

typedef FilePath::StringType StringType;
typedef FilePath::CharType CharType;

const StringType::size_type kNpos = StringType::npos;

// Position of the ':' of a leading drive letter ("C:"), or npos.
StringType::size_type FindDriveLetter(StringPiece16 path) {
  // Only ASCII letters count, so a digit or a non-ASCII letter before ':' is not a drive.
  if (path.size() >= 2 && path[1] == L':' &&
      ((path[0] >= L'A' && path[0] <= L'Z') ||
       (path[0] >= L'a' && path[0] <= L'z'))) {
    return 1;
  }
  return kNpos;
}

// Length of the drive part: 2 for "C:...", else 0.
size_t DrivePartLength(StringPiece16 path) {
  return FindDriveLetter(path) == kNpos ? 0 : 2;
}

StringType::size_type FindLastSeparator(const StringType& path) {
  return path.find_last_of(FilePath::kSeparators, kNpos,
                           FilePath::kSeparatorsLength - 1);
}

bool AreAllSeparators(const StringType& text) {
  return std::all_of(text.begin(), text.end(), FilePath::IsSeparator);
}

// The base names for which the extension operations give the empty path.
bool IsEmptyOrSpecialCase(const StringType& base_name) {
  return base_name.empty() || base_name == FilePath::kCurrentDirectory ||
         base_name == FilePath::kParentDirectory;
}

// Position of the dot that starts the extension of |base_name|, or npos.
StringType::size_type ExtensionSeparatorPosition(const StringType& base_name) {
  if (base_name == FilePath::kCurrentDirectory ||
      base_name == FilePath::kParentDirectory) {
    return kNpos;
  }
  const StringType::size_type last_dot =
      base_name.rfind(FilePath::kExtensionSeparator);
  // No dot gives npos. A dot at position 0 makes the whole name the extension, as with ".profile".
  if (last_dot == kNpos || last_dot == 0)
    return last_dot;

  const StringType::size_type penultimate_dot =
      base_name.rfind(FilePath::kExtensionSeparator, last_dot - 1);
  const StringType::size_type last_separator = base_name.find_last_of(
      FilePath::kSeparators, last_dot - 1, FilePath::kSeparatorsLength - 1);
  if (penultimate_dot == kNpos ||
      (last_separator != kNpos && penultimate_dot < last_separator)) {
    return last_dot;
  }

  const StringPiece16 name(base_name);
  // A name ending in "user.js", in any case, keeps both parts: "prefs.user.js" gives ".user.js".
  if (EqualsCaseInsensitiveASCII(name.substr(penultimate_dot + 1),
                                 StringPiece16(L"user.js"))) {
    return penultimate_dot;
  }

  // Compression suffixes that usually follow a short inner extension.
  static const wchar_t* const kCompressionExtensions[] = {L"gz", L"z", L"bz2",
                                                          L"bz"};
  const StringPiece16 last_extension = name.substr(last_dot + 1);
  const StringType::size_type distance = last_dot - penultimate_dot;
  for (const wchar_t* compression : kCompressionExtensions) {
    if (EqualsCaseInsensitiveASCII(last_extension, StringPiece16(compression)))
      return distance > 1 && distance <= 5 ? penultimate_dot : last_dot;
  }
  return last_dot;
}

// The first drive component of GetComponents() compares ignoring ASCII case.
bool ComponentsEqual(const StringType& a, const StringType& b, bool first) {
  // Lets "C:" match "c:" in first place only; every other component compares exactly.
  if (first && a.size() == 2 && b.size() == 2 &&
      FindDriveLetter(a) != kNpos && FindDriveLetter(b) != kNpos) {
    return EqualsCaseInsensitiveASCII(StringPiece16(a), StringPiece16(b));
  }
  return a == b;
}

wchar_t ToUpperWithCharUpper(wchar_t c) {
  // CharUpperW converts a single character when the high word is zero.
  const ULONG_PTR upper = reinterpret_cast<ULONG_PTR>(
      ::CharUpperW(reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(c))));
  // The converted character comes back in the low word of the returned pointer value.
  return static_cast<wchar_t>(upper & 0xFFFF);
}

}  // namespace

FilePath::FilePath() = default;

FilePath::FilePath(const FilePath& that) = default;

FilePath::FilePath(StringPiece16 path) : path_(path.as_string()) {
  // Everything from the first NUL on is dropped: a piece holding "a", NUL, "b" gives "a".
  const StringType::size_type nul = path_.find(L'\0');
  if (nul != kNpos)
    path_.erase(nul);
}

FilePath::~FilePath() = default;

FilePath& FilePath::operator=(const FilePath& that) = default;

bool FilePath::operator==(const FilePath& that) const {
  // Only the drive letter ignores case: "C:\a" equals "c:\a" but not "C:\A". Unless both sides
  // have a drive, the strings must match exactly.
  const size_t drive = DrivePartLength(path_);
  if (drive == 0 || DrivePartLength(that.path_) == 0)
    return path_ == that.path_;
  return EqualsCaseInsensitiveASCII(StringPiece16(path_.data(), drive),
                                    StringPiece16(that.path_.data(), drive)) &&
         path_.compare(drive, kNpos, that.path_, drive, kNpos) == 0;
}

bool FilePath::operator!=(const FilePath& that) const {
  return !(*this == that);
}

// static
bool FilePath::IsSeparator(CharType character) {
  return character == L'\\' || character == L'/';
}

// static
int FilePath::CompareIgnoreCase(StringPiece16 string1, StringPiece16 string2) {
  // Compares character by character after upper-casing each one. When one string is a prefix of
  // the other, the shorter sorts first, so "ab" against "ABC" gives -1.
  const size_t common = std::min(string1.size(), string2.size());
  for (size_t i = 0; i < common; ++i) {
    const wchar_t c1 = ToUpperWithCharUpper(string1[i]);
    const wchar_t c2 = ToUpperWithCharUpper(string2[i]);
    if (c1 < c2)
      return -1;
    if (c1 > c2)
      return 1;
  }
  if (string1.size() < string2.size())
    return -1;
  if (string1.size() > string2.size())
    return 1;
  return 0;
}

void FilePath::GetComponents(std::vector<StringType>* components) const {
  if (!components)
    return;
  components->clear();

  FilePath current = *this;
  FilePath parent = current.DirName();
  // The loop ends once DirName returns its input. Worked example for "C:\a\b": the loop pushes "b"
  // then "a" and stops at "C:\". The root step adds "\", the drive step adds "C:", and reversing
  // gives C:, \, a, b.
  while (current != parent) {
    StringType base_name = current.BaseName().path_;
    if (!AreAllSeparators(base_name))
      components->push_back(std::move(base_name));
    current = parent;
    parent = current.DirName();
  }

  // The root, if any.
  const StringType root = current.BaseName().path_;
  // For a relative path such as "a\b" the final current is kCurrentDirectory; skipping it leaves
  // just a, b.
  if (!root.empty() && root != kCurrentDirectory)
    components->push_back(root);

  // The drive part, if any.
  if (FindDriveLetter(parent.path_) != kNpos)
    components->push_back(parent.path_.substr(0, 2));

  std::reverse(components->begin(), components->end());
}

bool FilePath::IsParent(const FilePath& child) const {
  return AppendRelativePath(child, nullptr);
}

bool FilePath::AppendRelativePath(const FilePath& child, FilePath* path) const {
  std::vector<StringType> parent_components;
  std::vector<StringType> child_components;
  GetComponents(&parent_components);
  child.GetComponents(&child_components);

  // A parent needs strictly fewer components, so a path is never its own parent and an empty
  // parent matches nothing.
  if (parent_components.empty() ||
      parent_components.size() >= child_components.size()) {
    return false;
  }
  for (size_t i = 0; i < parent_components.size(); ++i) {
    if (!ComponentsEqual(parent_components[i], child_components[i], i == 0))
      return false;
  }

  if (path) {
    // Appends to whatever |path| already holds: parent "C:\a" and child "c:\a\b\c" add "b" and
    // then "c".
    for (size_t i = parent_components.size(); i < child_components.size(); ++i)
      *path = path->Append(child_components[i]);
  }
  return true;
}

FilePath FilePath::DirName() const {
  FilePath new_path(*this);
  new_path.StripTrailingSeparatorsInternal();

  StringType& text = new_path.path_;
  const size_t drive = DrivePartLength(text);
  const StringType::size_type last_separator = FindLastSeparator(text);
  if (last_separator == kNpos) {
    // In the current folder (of the drive, if any).
    text.resize(drive);
  } else if (last_separator == drive) {
    // In the root folder: keep the root.
    text.resize(drive + 1);
  } else if (drive == 0 && last_separator == 1 && IsSeparator(text[0])) {
    // In the alternate root "\\".
    text.resize(2);
  } else {
    text.resize(last_separator);
  }

  // A run of separators before the last name, as in "a//b", leaves "a//" after the cut; stripping
  // again gives "a".
  new_path.StripTrailingSeparatorsInternal();
  // A bare name such as "a" has no folder part and becomes kCurrentDirectory, while "C:a" keeps
  // "C:" instead.
  if (text.empty())
    text = kCurrentDirectory;
  return new_path;
}

FilePath FilePath::BaseName() const {
  FilePath new_path(*this);
  new_path.StripTrailingSeparatorsInternal();

  StringType& text = new_path.path_;
  // The drive part is never part of a base name: "C:" alone gives the empty path and "C:\" gives
  // "\".
  text.erase(0, DrivePartLength(text));

  // A root that is all separators stays as it is.
  const StringType::size_type last_separator = FindLastSeparator(text);
  if (last_separator != kNpos && last_separator + 1 < text.size())
    text.erase(0, last_separator + 1);
  return new_path;
}

StringType FilePath::Extension() const {
  const StringType base_name = BaseName().path_;
  const StringType::size_type dot = ExtensionSeparatorPosition(base_name);
  if (dot == kNpos)
    return StringType();
  // The dot is included: "C:\d\foo.tar.gz" gives ".tar.gz".
  return base_name.substr(dot);
}

StringType FilePath::StemBeforeExtension(size_t extension_length) const {
  StringType stem = StripTrailingSeparators().path_;
  // The extension is a suffix of the base name, which is a suffix of the stripped path, so a
  // length taken from Extension() never exceeds the stem's size.
  stem.resize(stem.size() - extension_length);
  return stem;
}

FilePath FilePath::RemoveExtension() const {
  const StringType extension = Extension();
  if (extension.empty())
    return *this;
  return FilePath(StemBeforeExtension(extension.size()));
}

FilePath FilePath::AddExtension(StringPiece16 extension) const {
  // Empty, kCurrentDirectory and kParentDirectory base names take no extension, so the result is
  // the empty path.
  if (IsEmptyOrSpecialCase(BaseName().path_))
    return FilePath();
  if (extension.empty() || extension == StringPiece16(kCurrentDirectory))
    return *this;

  StringType text = StripTrailingSeparators().path_;
  // One dot joins the parts: "foo" with "txt" or ".txt", and "foo." with "txt", all give
  // "foo.txt". text is not empty here because the base name is not.
  if (extension[0] != kExtensionSeparator && text.back() != kExtensionSeparator)
    text.push_back(kExtensionSeparator);
  text.append(extension.data(), extension.size());
  return FilePath(text);
}

FilePath FilePath::ReplaceExtension(StringPiece16 extension) const {
  if (IsEmptyOrSpecialCase(BaseName().path_))
    return FilePath();
  if (extension.empty() || extension == StringPiece16(kCurrentDirectory))
    return RemoveExtension();

  // The stem may be empty (".profile") or end in a separator ("a\.profile"):
  // the new extension then keeps its dot.
  StringType text = StemBeforeExtension(Extension().size());
  if (extension[0] != kExtensionSeparator &&
      (text.empty() || text.back() != kExtensionSeparator)) {
    text.push_back(kExtensionSeparator);
  }
  text.append(extension.data(), extension.size());
  return FilePath(text);
}

FilePath FilePath::InsertBeforeExtension(StringPiece16 suffix) const {
  // This check comes before the special cases, so an empty suffix returns even a special path
  // unchanged.
  if (suffix.empty())
    return *this;
  if (IsEmptyOrSpecialCase(BaseName().path_))
    return FilePath();

  const StringType extension = Extension();
  StringType text = StemBeforeExtension(extension.size());
  text.append(suffix.data(), suffix.size());
  text.append(extension);
  // "foo.tar.gz" with "_1" gives "foo_1.tar.gz".
  return FilePath(text);
}

FilePath FilePath::InsertBeforeExtensionASCII(StringPiece suffix) const {
  return InsertBeforeExtension(UTF8ToUTF16(suffix));
}

FilePath FilePath::Append(StringPiece16 component) const {
  StringPiece16 appended = component;
  const StringPiece16::size_type nul = component.find(L'\0');
  if (nul != StringPiece16::npos)
    appended = component.substr(0, nul);

  // Appending to kCurrentDirectory yields the component alone rather than a path under it.
  if (path_ == kCurrentDirectory && !appended.empty())
    return FilePath(appended);

  FilePath new_path = StripTrailingSeparators();
  StringType& text = new_path.path_;
  // No separator after a root or a bare drive part ("C:" + "a" is "C:a").
  if (!appended.empty() && !text.empty() && !IsSeparator(text.back()) &&
      !(text.size() == 2 && FindDriveLetter(text) != kNpos)) {
    text.push_back(kSeparators[0]);
  }
  // "C:\a\" with "b" gives "C:\a\b" after stripping, and "C:\" with "b" gives "C:\b". An empty
  // component leaves only the stripped path.
  text.append(appended.data(), appended.size());
  return new_path;
}

FilePath FilePath::Append(const FilePath& component) const {
  return Append(StringPiece16(component.path_));
}

FilePath FilePath::AppendASCII(StringPiece component) const {
  return Append(UTF8ToUTF16(component));
}

bool FilePath::IsAbsolute() const {
  const size_t drive = DrivePartLength(path_);
  // A drive needs a separator right after it: "C:\x" is absolute, while "C:x" and "C:" are not.
  if (drive != 0)
    return path_.size() > drive && IsSeparator(path_[drive]);
  // Without a drive only a leading pair of separators counts, so "\x" is not absolute.
  return path_.size() > 1 && IsSeparator(path_[0]) && IsSeparator(path_[1]);
}

bool FilePath::ReferencesParent() const {
  std::vector<StringType> components;
  GetComponents(&components);
  for (const StringType& component : components) {
    // A component counts when it is made only of dots and whitespace and contains
    // kParentDirectory, so padding it with spaces does not hide it; any other character rules it
    // out.
    if (component.find_first_not_of(L". \n\r\t") == kNpos &&
        component.find(kParentDirectory) != kNpos) {
      return true;
    }
  }
  return false;
}

FilePath FilePath::StripTrailingSeparators() const {
  FilePath new_path(*this);
  new_path.StripTrailingSeparatorsInternal();
  return new_path;
}

void FilePath::StripTrailingSeparatorsInternal() {
  // A path of exactly two separators is the alternate root.
  if (path_.size() == 2 && IsSeparator(path_[0]) && IsSeparator(path_[1]))
    return;
  // Never strip the character after the drive part: "C:\" and "\" stay.
  const size_t keep = DrivePartLength(path_) + 1;
  size_t length = path_.size();
  while (length > keep && IsSeparator(path_[length - 1]))
    --length;
  path_.resize(length);
}

FilePath FilePath::NormalizePathSeparators() const {
  return NormalizePathSeparatorsTo(kSeparators[0]);
}

FilePath FilePath::NormalizePathSeparatorsTo(CharType separator) const {
  if (!IsSeparator(separator))
    return *this;
  FilePath new_path(*this);
  std::replace_if(new_path.path_.begin(), new_path.path_.end(), IsSeparator,
                  separator);
  return new_path;
}

std::string FilePath::AsUTF8Unsafe() const {
  return UTF16ToUTF8(path_);
}

std::string FilePath::MaybeAsASCII() const {
  // A path with any non-ASCII character yields the empty string, not a partial conversion.
  if (!IsStringASCII(path_))
    return std::string();
  return UTF16ToASCII(path_);
}

// static
FilePath FilePath::FromUTF16Unsafe(StringPiece16 utf16) {
  // Goes through the constructor, so the text is cut at its first NUL as well.
  return FilePath(utf16);
}

std::ostream& operator<<(std::ostream& out, const FilePath& path) {
  return out << path.AsUTF8Unsafe();
}

}  // namespace base
