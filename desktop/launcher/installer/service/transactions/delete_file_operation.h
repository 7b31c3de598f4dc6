// Deletes a file or a folder: Do moves it aside to "<path>.<seconds>.old",
// rollback moves it back, and destruction (the commit) deletes it for good.
// A folder goes only when it is empty, unless the caller owns the whole tree
// (the installer's own shortcut folder): paths that an install log names
// may be hand-edited, and must never take the user's data with them.
// A run that deletes many files names the paths of the deletions that
// follow: one record entry then stands for this deletion and those of them
// that can be set aside in the same way, and they write none of their own.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_DELETE_FILE_OPERATION_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_DELETE_FILE_OPERATION_H_

#include <vector>

#include "base/files/file_path.h"
#include "base/strings/string16.h"
#include "desktop/launcher/installer/service/transactions/operation.h"
#include "desktop/launcher/installer/service/transactions/recorded_change.h"

namespace brivo {
namespace installer {

class DeleteFileOperation : public Operation {
 public:
  // What a folder in the path's place takes with it.
  enum class FolderContent {
    // Only an empty folder goes. One with entries stays where it is, which
    // is logged and counts as done: nothing of it was the caller's to
    // delete.
    kKeep,
    // The folder goes with everything in it.
    kDelete,
  };

  // With |check_in_use|, an ".exe" or ".dll" that cannot be opened for
  // writing is left in place and Do fails. With a non-empty
  // |remove_empty_parents_below| (the installation folder), the commit also
  // removes the emptied parent folders that lie inside it; the folder
  // itself and everything above it stay.
  DeleteFileOperation(const base::FilePath& path,
                      bool check_in_use,
                      const base::FilePath& remove_empty_parents_below,
                      FolderContent folder_content = FolderContent::kKeep,
                      std::vector<base::FilePath> following = {});
  DeleteFileOperation(const DeleteFileOperation&) = delete;
  DeleteFileOperation& operator=(const DeleteFileOperation&) = delete;
  ~DeleteFileOperation() override;

  bool Do(Transaction* sub_transaction) override;
  void Rollback() override;

  const base::FilePath& temporary_path() const { return temporary_path_; }

 private:
  void RemoveEmptyParents() const;
  // What the record says of this deletion.
  RecordedDeletion Deletion() const;
  // This deletion and those of |following_| that one entry can stand for,
  // each set aside under a free name with |stamp|.
  std::vector<RecordedDeletion> DeletionsToRecord(
      const base::string16& stamp) const;
  // Moves the file to the temporary path; false when it stays in place.
  bool MoveAside(Transaction* sub_transaction);
  // Moves the set-aside path back; false, logged, when it stays aside.
  bool MoveBack() const;
  // Puts back a read-only attribute that Do cleared.
  void RestoreReadOnly();

  base::FilePath path_;
  base::FilePath temporary_path_;
  bool moved_ = false;
  bool is_folder_ = false;
  bool read_only_ = false;
  bool check_in_use_;
  base::FilePath remove_empty_parents_below_;
  FolderContent folder_content_;
  std::vector<base::FilePath> following_;
};

// For a run of deletions: the paths after |paths|[|index|] that one record
// entry may stand for along with it (each entry is flushed to the disk
// before its deletions).
std::vector<base::FilePath> DeletionsFollowing(
    const std::vector<base::FilePath>& paths,
    size_t index);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_DELETE_FILE_OPERATION_H_
