/*
 * Deletes a file or folder in two phases within a transaction. Do checks the path, clears a
 * read-only attribute, writes a record entry through the sub-transaction and renames the item to a
 * free "<path>.<seconds>[.<n>].old" name. Rollback renames it back, while the destructor, the
 * commit, deletes the set-aside copy and then any emptied parents inside the boundary folder.
 * moved_ ties the phases together: only an item actually moved is restored or deleted. A run of
 * deletions can share one record entry built from the following paths, which later operations find
 * through CoveredDeletion.
 */
#include "desktop/launcher/installer/service/transactions/delete_file_operation.h"

#include <windows.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "base/files/file_util.h"
#include "base/logging.h"
#include "desktop/launcher/installer/service/transactions/recorded_change.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "desktop/launcher/installer/service/utils.h"

namespace brivo {
namespace installer {

namespace {

// These are the rights needed on the item before it is moved: write plus delete.
constexpr DWORD kDeleteAccess = FILE_GENERIC_WRITE | DELETE;
// Caps the ".<n>.old" suffixes that SetAsideName tries.
constexpr int kMaxNameAttempts = 100;
// The largest number of deletions that one record entry stands for, this one included.
constexpr size_t kDeletionsPerRecordEntry = 64;

// The comparison ignores case, so "in_use.EXE" counts too; only these two extensions get the
// in-use check.
bool IsExecutableExtension(const std::wstring& extension) {
  return _wcsicmp(extension.c_str(), L".exe") == 0 ||
         _wcsicmp(extension.c_str(), L".dll") == 0;
}

// A folder cannot replace anything.
DWORD MoveFlags(bool is_folder) {
  return is_folder ? 0 : MOVEFILE_REPLACE_EXISTING;
}

// "<path>.<stamp>.old", or, when a file of that name exists (a file
// replaced twice within one second), "<path>.<stamp>.<n>.old"; the last
// name tried when all are taken.
base::FilePath SetAsideName(const base::FilePath& path,
                            const base::string16& stamp) {
  const base::string16 stem = path.value() + L"." + stamp;
  base::FilePath name(stem + L".old");
  // If "x.dll.<stamp>.old" exists, the loop tries ".1.old" up to ".99.old". When all of them
  // exist, the last name is returned and MoveAside then fails on it.
  for (int attempt = 1; attempt < kMaxNameAttempts && base::PathExists(name);
       ++attempt) {
    name = base::FilePath(stem + L"." + std::to_wstring(attempt) + L".old");
  }
  return name;
}

}  // namespace

DeleteFileOperation::DeleteFileOperation(
    const base::FilePath& path,
    bool check_in_use,
    const base::FilePath& remove_empty_parents_below,
    FolderContent folder_content,
    std::vector<base::FilePath> following)
    : path_(path),
      check_in_use_(check_in_use),
      remove_empty_parents_below_(remove_empty_parents_below),
      folder_content_(folder_content),
      following_(std::move(following)) {}

DeleteFileOperation::~DeleteFileOperation() {
  // Nothing was moved (missing file, kept folder, failed Do or rollback), so there is nothing to
  // delete.
  if (!moved_)
    return;
  LOG(INFO) << "Actual removal of " << temporary_path_;
  if (is_folder_ && folder_content_ == FolderContent::kKeep) {
    // Empty when set aside; whatever came into it since goes back.
    if (!::RemoveDirectoryW(temporary_path_.value().c_str())) {
      LOG(WARNING) << "Keeping folder " << path_ << ": it is not empty";
      // The item goes back to path_ so its new content is kept, and no parent is removed then.
      MoveBack();
      return;
    }
  } else if (!base::DeleteFile(temporary_path_, is_folder_)) {
    // base::DeleteFile clears a read-only attribute first.
    LOG(ERROR) << "Deleting " << temporary_path_ << " failed (error "
               << ::GetLastError() << "); deleting it at the next restart";
    ::MoveFileExW(temporary_path_.value().c_str(), nullptr,
                  MOVEFILE_DELAY_UNTIL_REBOOT);
  }
  // Parents are tried only after the set-aside copy, a sibling of path_, has been handled. While
  // that copy remains, the first RemoveDirectoryW fails and no folder goes.
  RemoveEmptyParents();
}

void DeleteFileOperation::RemoveEmptyParents() const {
  if (remove_empty_parents_below_.empty())
    return;
  std::vector<base::FilePath::StringType> boundary;
  remove_empty_parents_below_.StripTrailingSeparators().GetComponents(
      &boundary);
  // Walks up from path_'s parent toward the drive root, whose DirName is itself. Example: with
  // boundary C:\P\B, the file C:\P\B\38.0\locales\a.pak removes locales, then 38.0, and the walk
  // stops at C:\P\B, whose component count is not above the boundary's.
  for (base::FilePath folder = path_.DirName(); folder != folder.DirName();
       folder = folder.DirName()) {
    std::vector<base::FilePath::StringType> components;
    folder.GetComponents(&components);
    // A folder outside the boundary, or the boundary itself, ends the walk. Components compare
    // ignoring case, and stripping trailing separators lets "...\brivo\" match.
    if (components.size() <= boundary.size() ||
        !std::equal(boundary.begin(), boundary.end(), components.begin(),
                    [](const base::string16& a, const base::string16& b) {
                      return base::FilePath::CompareEqualIgnoreCase(a, b);
                    })) {
      return;
    }
    // A folder that is not empty, or cannot be removed, stops the walk, so no folder above it is
    // tried.
    if (!::RemoveDirectoryW(folder.value().c_str()))
      return;
  }
}

bool DeleteFileOperation::Do(Transaction* sub_transaction) {
  LOG(INFO) << "Preparing file " << path_ << " for removal";
  // Refuses empty, relative and ".." paths and any root such as C:\, whose DirName equals itself.
  if (path_.empty() || !path_.IsAbsolute() || path_.ReferencesParent() ||
      path_.DirName() == path_) {
    LOG(ERROR) << "File removal failed: unsafe path " << path_;
    return false;
  }
  DWORD attributes = ::GetFileAttributesW(path_.value().c_str());
  // A missing item is success with moved_ false, so neither rollback nor commit touches anything.
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    LOG(INFO) << "File does not exist. Nothing to do";
    return true;
  }
  is_folder_ = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Counts as done without setting moved_, so the folder and the user's entries stay.
  if (is_folder_ && folder_content_ == FolderContent::kKeep &&
      !base::IsDirectoryEmpty(path_)) {
    LOG(WARNING) << "Keeping folder " << path_ << ": it is not empty";
    return true;
  }
  // A file's read-only attribute is no missing right (Wine reads it as one):
  // cleared while the file is set aside, put back when it returns.
  read_only_ = !is_folder_ && (attributes & FILE_ATTRIBUTE_READONLY);
  if (read_only_ &&
      !::SetFileAttributesW(path_.value().c_str(),
                            attributes & ~FILE_ATTRIBUTE_READONLY)) {
    LOG(ERROR) << "Couldn't clear RO attribute of " << path_ << " (error "
               << ::GetLastError() << ")";
    return false;
  }
  // On failure the attribute cleared above is put back on path_.
  if (!MoveAside(sub_transaction)) {
    RestoreReadOnly();
    return false;
  }
  // Set only after a successful move, so Rollback and the destructor act only on a moved item.
  moved_ = true;
  return true;
}

bool DeleteFileOperation::MoveAside(Transaction* sub_transaction) {
  // An entry of an earlier deletion of the run may stand for this one,
  // under the name it chose.
  const base::FilePath covered_name =
      sub_transaction->CoveredDeletion(Deletion());
  // The recorded name is used only while nothing exists there. Otherwise this deletion picks its
  // own name and writes its own entry.
  const bool covered =
      !covered_name.empty() && !base::PathExists(covered_name);
  // Seconds since the epoch. In a batch, this one stamp names this item and every following path
  // recorded with it.
  const base::string16 stamp =
      std::to_wstring(static_cast<long long>(std::time(nullptr)));
  temporary_path_ = covered ? covered_name : SetAsideName(path_, stamp);
  // This check also catches SetAsideName returning its last name when that name is taken.
  if (base::PathExists(temporary_path_)) {
    LOG(ERROR) << "Temporary file with name" << temporary_path_
               << "already exists";
    return false;
  }
  // Without write and delete rights the move is not attempted and Do fails.
  if (!CheckAccess(path_.value(), SE_FILE_OBJECT, kDeleteAccess)) {
    SavedPermissions unused;
    if (!GrantAccess(path_.value(), SE_FILE_OBJECT, kDeleteAccess, true,
                     &unused)) {
      LOG(ERROR) << "Cannot obtain proper permissions on the file";
    }
    return false;
  }
  // The entry is written before the move, so a record failure leaves the item untouched. A covered
  // deletion writes no entry, and with following paths one entry covers up to
  // kDeletionsPerRecordEntry items.
  if (!covered) {
    const bool recorded =
        following_.empty()
            ? sub_transaction->RecordChange(RecordFileDeletion(
                  path_, temporary_path_, is_folder_, read_only_,
                  folder_content_ == FolderContent::kDelete,
                  remove_empty_parents_below_))
            : sub_transaction->RecordDeletions(DeletionsToRecord(stamp));
    if (!recorded)
      return false;
  }
  if (!::MoveFileExW(path_.value().c_str(), temporary_path_.value().c_str(),
                     MoveFlags(is_folder_))) {
    LOG(ERROR) << "File removal failed (error " << ::GetLastError() << ")";
    return false;
  }
  LOG(INFO) << "File moved successfully to " << temporary_path_;
  // A handle opened elsewhere without write sharing still allows the rename but makes this
  // write-open fail. In that case the file is moved back and Do fails.
  if (check_in_use_ && !is_folder_ &&
      IsExecutableExtension(path_.Extension())) {
    HANDLE file = ::CreateFileW(temporary_path_.value().c_str(), GENERIC_WRITE,
                                FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      LOG(ERROR) << "Attempt to open the file for writing failed (error "
                 << ::GetLastError() << ")";
      MoveBack();
      LOG(ERROR) << "File removal failed";
      return false;
    }
    ::CloseHandle(file);
  }
  return true;
}

// Carries the path, the temporary name, whether the item is a folder, whether it was read-only,
// whether the whole tree goes, and the boundary.
RecordedDeletion DeleteFileOperation::Deletion() const {
  return {path_,
          temporary_path_,
          is_folder_,
          read_only_,
          folder_content_ == FolderContent::kDelete,
          remove_empty_parents_below_};
}

std::vector<RecordedDeletion> DeleteFileOperation::DeletionsToRecord(
    const base::string16& stamp) const {
  std::vector<RecordedDeletion> deletions{Deletion()};
  // Duplicates of path_, or repeats within following_, are recorded only once.
  std::set<base::FilePath> named{path_};
  for (const base::FilePath& path : following_) {
    if (!named.insert(path).second)
      continue;
    // Recorded as that deletion's Do will find it; one that finds it
    // otherwise records its own.
    const DWORD attributes = ::GetFileAttributesW(path.value().c_str());
    // A missing item gets no entry, and its own Do then finds nothing to do.
    if (attributes == INVALID_FILE_ATTRIBUTES)
      continue;
    RecordedDeletion deletion = Deletion();
    deletion.path = path;
    deletion.is_folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    deletion.read_only =
        !deletion.is_folder && (attributes & FILE_ATTRIBUTE_READONLY);
    // A non-empty folder that would be kept is skipped, matching Do's own early return.
    if (deletion.is_folder && folder_content_ == FolderContent::kKeep &&
        !base::IsDirectoryEmpty(path)) {
      continue;
    }
    // Uses the same stamp, so a later Do can take this name as long as it is still free.
    deletion.temporary = SetAsideName(path, stamp);
    if (base::PathExists(deletion.temporary))
      continue;
    deletions.push_back(std::move(deletion));
  }
  return deletions;
}

void DeleteFileOperation::RestoreReadOnly() {
  if (!read_only_)
    return;
  // Re-reads the current attributes so that only the read-only bit is added.
  const DWORD attributes = ::GetFileAttributesW(path_.value().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      !::SetFileAttributesW(path_.value().c_str(),
                            attributes | FILE_ATTRIBUTE_READONLY)) {
    LOG(ERROR) << "Couldn't restore RO attribute of " << path_;
  }
}

void DeleteFileOperation::Rollback() {
  if (!moved_)
    return;
  // On failure the moved file stays: the commit must not delete the only
  // copy.
  moved_ = false;
  // RestoreReadOnly works on path_, so it runs only once the item is back there.
  if (MoveBack())
    RestoreReadOnly();
}

bool DeleteFileOperation::MoveBack() const {
  if (::MoveFileExW(temporary_path_.value().c_str(), path_.value().c_str(),
                    MoveFlags(is_folder_))) {
    return true;
  }
  LOG(ERROR) << "Could not restore " << path_ << " from " << temporary_path_
             << " (error " << ::GetLastError() << ")";
  return false;
}

std::vector<base::FilePath> DeletionsFollowing(
    const std::vector<base::FilePath>& paths,
    size_t index) {
  // Example: with 200 paths, index 0 gives paths[1] to paths[63], and with paths[0] that makes 64
  // for one entry; index 190 gives paths[191] to paths[199]. An out-of-range index gives an empty
  // list.
  if (index >= paths.size())
    return {};
  return std::vector<base::FilePath>(
      paths.begin() + index + 1,
      paths.begin() + std::min(paths.size(), index + kDeletionsPerRecordEntry));
}

}  // namespace installer
}  // namespace brivo
