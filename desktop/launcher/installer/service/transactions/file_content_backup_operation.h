// Keeps the content of files as it is when Do runs and puts it back on
// rollback; a file that did not exist then is deleted again. For files a
// step rewrites in place, such as a JSON preference file and the copy of a
// damaged one that its store sets aside.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_FILE_CONTENT_BACKUP_OPERATION_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_FILE_CONTENT_BACKUP_OPERATION_H_

#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "desktop/launcher/installer/service/transactions/operation.h"
#include "desktop/launcher/installer/service/transactions/recorded_change.h"

namespace brivo {
namespace installer {

class FileContentBackupOperation : public Operation {
 public:
  explicit FileContentBackupOperation(std::vector<base::FilePath> paths);
  FileContentBackupOperation(const FileContentBackupOperation&) = delete;
  FileContentBackupOperation& operator=(const FileContentBackupOperation&) =
      delete;
  ~FileContentBackupOperation() override;

  // Fails when a path is a folder, or a file that cannot be read whole
  // (larger than 16 MiB included).
  bool Do(Transaction* sub_transaction) override;
  void Rollback() override;

 private:
  const std::vector<base::FilePath> paths_;
  std::vector<RecordedContent> saved_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_FILE_CONTENT_BACKUP_OPERATION_H_
