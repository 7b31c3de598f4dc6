#include "desktop/launcher/installer/service/transactions/copy_file_operation.h"

#include <windows.h>

#include "base/logging.h"
#include "desktop/launcher/installer/service/transactions/file_operation_common.h"
#include "desktop/launcher/installer/service/transactions/recorded_change.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"

namespace brivo {
namespace installer {

CopyFileOperation::CopyFileOperation(const base::FilePath& source,
                                     const base::FilePath& destination)
    : source_(source), destination_(destination) {}

CopyFileOperation::~CopyFileOperation() = default;

bool CopyFileOperation::Do(Transaction* sub_transaction) {
  if (!internal::PrepareFileTransfer(source_, destination_, sub_transaction))
    return false;
  VLOG(1) << "Copying " << source_ << " to " << destination_;
  if (!sub_transaction->RecordChange(RecordFileCopy(destination_)))
    return false;
  if (!::CopyFileW(source_.value().c_str(), destination_.value().c_str(),
                   FALSE)) {
    LOG(ERROR) << "File copy failed";
    return false;
  }
  LOG(INFO) << "File copied successfully";
  done_ = true;
  return true;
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
