#include "desktop/launcher/installer/package_fetcher/partner_file_name.h"

#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/strings/string_util.h"
#include "desktop/launcher/installer/package_fetcher/lzma_util.h"
#include "desktop/launcher/installer/service/package_files.h"

namespace brivo {
namespace installer {

namespace {

// The types a partner file may have, besides none. Windows loads a library
// of any name it is asked for and runs any type with a registered verb, so
// only data types are let in. The short (8.3) forms of these extensions
// (".JSO", ".JPE", ".WEB") are no code either: a wildcard such as "*.dll"
// also matches short names, and "x.dllx" has the short name "X~1.DLL".
const char* const kDataExtensions[] = {
    "bin", "bmp",  "csv", "dat", "gif",  "ico", "jpeg",
    "jpg", "json", "png", "txt", "webp", "xml",
};

// Without an extension Windows neither loads (it adds ".dll") nor runs (it
// adds ".exe") a file.
bool HasDataType(const base::string16& name) {
  const size_t dot = name.rfind(L'.');
  if (dot == base::string16::npos)
    return true;
  const base::StringPiece16 extension(name.c_str() + dot + 1);
  for (const char* data : kDataExtensions) {
    if (base::LowerCaseEqualsASCII(extension, data))
      return true;
  }
  return false;
}

}  // namespace

bool IsAcceptablePartnerFileName(const base::FilePath& folder,
                                 const base::string16& name) {
  // Trailing dots and spaces first: Windows drops them, and the type is
  // that of the name without them.
  if (name.find_first_of(L"\\/") != base::string16::npos ||
      !LzmaUtil::IsSafeEntryName(name) || name.back() == L'.' ||
      name.back() == L' ') {
    return false;
  }
  if (IsPackageFileName(name) || !HasDataType(name))
    return false;
  // The lookup also finds a file by its short (8.3) name; the listing
  // finds it in any letter case, even in a folder that tells case apart.
  if (base::PathExists(folder.Append(name)))
    return false;
  base::FileEnumerator entries(
      folder, false,
      base::FileEnumerator::FILES | base::FileEnumerator::DIRECTORIES);
  for (base::FilePath path = entries.Next(); !path.empty();
       path = entries.Next()) {
    if (base::FilePath::CompareEqualIgnoreCase(path.BaseName().value(), name))
      return false;
  }
  return true;
}

}  // namespace installer
}  // namespace brivo
