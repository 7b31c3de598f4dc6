#include "desktop/launcher/installer/service/transactions/move_file_operation.h"

#include <windows.h>

#include "base/files/file_util.h"
#include "base/logging.h"
#include "desktop/launcher/installer/service/transactions/file_operation_common.h"
#include "desktop/launcher/installer/service/transactions/full_disk.h"
#include "desktop/launcher/installer/service/transactions/recorded_change.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"

namespace brivo {
namespace installer {

MoveFileOperation::MoveFileOperation(const base::FilePath& source,
                                     const base::FilePath& destination)
    : source_(source), destination_(destination) {}

MoveFileOperation::~MoveFileOperation() = default;

bool MoveFileOperation::Do(Transaction* sub_transaction) {
  if (!internal::PrepareFileTransfer(source_, destination_, sub_transaction))
    return false;
  VLOG(1) << "Moving " << source_ << "to" << destination_;
  if (!sub_transaction->RecordChange(RecordFileMove(source_, destination_)))
    return false;
  if (!::MoveFileExW(source_.value().c_str(), destination_.value().c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    LOG(ERROR) << "File copy failed ("
               << full_disk::DescribeError(::GetLastError()) << ")";
    // A move to another volume copies first: one that a full disk cut
    // short leaves the start of the file where none was, the source whole.
    if (base::PathExists(source_) && base::PathExists(destination_) &&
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

// The moved file goes back to its source, so rolling back loses nothing.
void MoveFileOperation::Rollback() {
  if (!done_)
    return;
  if (!::MoveFileExW(destination_.value().c_str(), source_.value().c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    LOG(ERROR) << "Could not move " << destination_ << " back to " << source_
               << " (error " << ::GetLastError() << ")";
  }
  done_ = false;
}

}  // namespace installer
}  // namespace brivo
