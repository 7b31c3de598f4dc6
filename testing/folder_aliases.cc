/*
 * Spells paths through the two folder aliases whose names are fixed at build time, and checks that
 * the aliases exist. Rebase swaps a path's leading folder for an alias, and the public helpers
 * apply it with the link or the drive. FolderAliasesPresent instead opens both spellings and
 * compares file identities, since an alias never matches its target as a string.
 */
#include "testing/folder_aliases.h"

#include <windows.h>

#include "base/strings/string_util.h"
#include "base/win/scoped_handle.h"

namespace brivo {
namespace test {

namespace {

const wchar_t kDriveC[] = L"C:\\";

// |path| with |from| (a folder) at its start replaced by |to|; empty when
// |path| is not |from| or under it.
base::FilePath Rebase(const base::FilePath& path,
                      const base::FilePath& from,
                      const base::FilePath& to) {
  base::FilePath result = to;
  // Equality returns |to| as it is; otherwise AppendRelativePath adds what lies below |from| to
  // |result|, which starts as |to|: C:\t\a with |from| C:\t and |to| C:\l gives C:\l\a.
  if (path == from || from.AppendRelativePath(path, &result))
    return result;
  return base::FilePath();
}

// Whether |a| and |b| open as the same file.
bool SameFile(const base::FilePath& a, const base::FilePath& b) {
  BY_HANDLE_FILE_INFORMATION info[2] = {};
  const base::FilePath* paths[] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder; reading attributes only and
    // sharing everything keeps the check from blocking other openers.
    base::win::ScopedHandle file(::CreateFileW(
        paths[i]->value().c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.IsValid() || !::GetFileInformationByHandle(file.Get(), &info[i]))
      return false;
  }
  // Volume serial number and file index identify a file whatever path reached it, so an alias and
  // its target compare equal.
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
         info[0].nFileIndexLow == info[1].nFileIndexLow;
}

base::FilePath AliasLink() {
  return base::FilePath(kDriveC).Append(L"" FOLDER_ALIAS_LINK);
}

base::FilePath AliasDrive() {
  return base::FilePath(base::string16(L"" FOLDER_ALIAS_DRIVE) + L":\\");
}

}  // namespace

base::FilePath AliasLinkTarget() {
  return base::FilePath(kDriveC).Append(L"" FOLDER_ALIAS_TARGET);
}

base::FilePath ThroughAliasLink(const base::FilePath& path) {
  return Rebase(path, AliasLinkTarget(), AliasLink());
}

base::FilePath ThroughAliasDrive(const base::FilePath& path) {
  const base::FilePath drive_c(kDriveC);
  if (path == drive_c)
    return AliasDrive();
  return Rebase(path, drive_c, AliasDrive());
}

testing::AssertionResult FolderAliasesPresent() {
  if (!SameFile(AliasLink(), AliasLinkTarget())) {
    return testing::AssertionFailure()
           << AliasLink() << " does not lead to " << AliasLinkTarget()
           << ": run the test through CTest, whose fixture folder_aliases "
              "makes it";
  }
  if (!SameFile(AliasDrive(), base::FilePath(kDriveC))) {
    return testing::AssertionFailure()
           << AliasDrive() << " is not mapped onto " << kDriveC
           << ": run the test through CTest, whose fixture folder_aliases "
              "maps it";
  }
  return testing::AssertionSuccess();
}

}  // namespace test
}  // namespace brivo
