#include "desktop/launcher/installer/service/transactions/copy_file_operation.h"

#include <windows.h>

#include <utility>

#include "base/files/file_util.h"
#include "base/logging.h"
#include "desktop/launcher/installer/service/transactions/file_operation_common.h"
#include "desktop/launcher/installer/service/transactions/full_disk.h"
#include "desktop/launcher/installer/service/transactions/recorded_change.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"

namespace brivo {
namespace installer {

CopyFileOperation::CopyFileOperation(const base::FilePath& source,
                                     const base::FilePath& destination,
                                     std::vector<base::FilePath> following)
    : source_(source),
      destination_(destination),
      following_(std::move(following)) {}

CopyFileOperation::~CopyFileOperation() = default;

bool CopyFileOperation::Do(Transaction* sub_transaction) {
  // A file in the destination's place is set aside first, by an entry that
  // precedes the copy's: undone after the copy's, it puts the file back.
  if (!internal::PrepareFileTransfer(source_, destination_, sub_transaction))
    return false;
  VLOG(1) << "Copying " << source_ << " to " << destination_;
  if (!sub_transaction->CoversCopy(destination_)) {
    const bool recorded =
        following_.empty()
            ? sub_transaction->RecordChange(RecordFileCopy(destination_))
            : sub_transaction->RecordCopies(CopiesToRecord());
    if (!recorded)
      return false;
  }
  const DWORD error = full_disk::CopyFile(source_, destination_);
  if (error != ERROR_SUCCESS) {
    LOG(ERROR) << "File copy failed (" << full_disk::DescribeError(error)
               << ")";
    // A copy that a full disk cut short leaves the start of the file where
    // none was: an existing one was set aside first.
    if (base::PathExists(destination_) &&
        !::DeleteFileW(destination_.value().c_str())) {
      LOG(ERROR) << "Could not remove the partial copy " << destination_
                 << " (error " << ::GetLastError() << ")";
    }
    return false;
  }
  LOG(INFO) << "File copied successfully";
  done_ = true;
  return true;
}

std::vector<base::FilePath> CopyFileOperation::CopiesToRecord() const {
  // A folder still to be created is recorded after this entry, and undone
  // before it: only copies into existing folders join it.
  std::vector<base::FilePath> copies{destination_};
  for (const base::FilePath& destination : following_) {
    if (destination != destination_ && !base::PathExists(destination) &&
        base::DirectoryExists(destination.DirName())) {
      copies.push_back(destination);
    }
  }
  return copies;
}

void CopyFileOperation::Rollback() {
  if (!done_)
    return;
  if (!::DeleteFileW(destination_.value().c_str())) {
    LOG(ERROR) << "Could not remove " << destination_ << " (error "
               << ::GetLastError() << ")";
  }
  done_ = false;
}

}  // namespace installer
}  // namespace brivo
