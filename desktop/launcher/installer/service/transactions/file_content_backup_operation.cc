/*
 * Saves the content of a list of files and writes it back on rollback. Do checks each path, notes
 * whether the file exists and reads at most kMaxBackupSize bytes of each existing file into
 * saved_, then records the saved list through the sub-transaction. Rollback deletes the files that
 * did not exist and rewrites the others atomically from saved_.
 */
#include "desktop/launcher/installer/service/transactions/file_content_backup_operation.h"

#include <utility>

#include "base/files/file_util.h"
#include "base/files/important_file_writer.h"
#include "base/logging.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"

namespace brivo {
namespace installer {

namespace {

// That is 16,777,216 bytes.
constexpr size_t kMaxBackupSize = 16 * 1024 * 1024;

}  // namespace

FileContentBackupOperation::FileContentBackupOperation(
    std::vector<base::FilePath> paths)
    : paths_(std::move(paths)) {}

FileContentBackupOperation::~FileContentBackupOperation() = default;

bool FileContentBackupOperation::Do(Transaction* sub_transaction) {
  // Clears the saves of an earlier Do so that Rollback acts only on this one.
  saved_.clear();
  for (const base::FilePath& path : paths_) {
    RecordedContent saved;
    saved.path = path;
    if (base::DirectoryExists(path)) {
      LOG(ERROR) << "A folder is in the place of " << path.value();
      return false;
    }
    // Stored so that Rollback knows to delete a file that the later step creates.
    saved.existed = base::PathExists(path);
    if (saved.existed &&
        !base::ReadFileToStringWithMaxSize(path, &saved.content,
                                           kMaxBackupSize)) {
      LOG(ERROR) << "Could not keep the content of " << path.value();
      return false;
    }
    // Saved only after the read, so every entry has its content or is known to be absent.
    saved_.push_back(std::move(saved));
  }
  // The step rewrites the files after this.
  return sub_transaction->RecordChange(RecordFileContents(saved_));
}

void FileContentBackupOperation::Rollback() {
  for (const RecordedContent& saved : saved_) {
    // A non-recursive delete, since the path was not a folder when Do ran.
    if (!saved.existed) {
      if (!base::DeleteFile(saved.path, false))
        LOG(ERROR) << "Could not remove " << saved.path.value();
    } else if (!base::ImportantFileWriter::WriteFileAtomically(
                   saved.path, saved.content)) {
      LOG(ERROR) << "Could not restore " << saved.path.value();
    }
  }
  saved_.clear();
}

}  // namespace installer
}  // namespace brivo
