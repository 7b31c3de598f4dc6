// The durable record of a run's transaction, written as the run goes: one
// file in the install folder per process that changes the machine, listing
// what the next run needs to undo each change (or to finish the commit) if
// this process ends before it could. transaction_record_format.h gives its
// format and the rules (R1-R9) that the code names; transaction_recovery.h
// reads it back.
//
// One entry may also stand for a run of changes about to be made: copies to
// files that do not exist yet (undoing it deletes those that were made), or
// changes of registry values saved as they are (undoing it puts them back).
// The process keeps the file open, shared for reading only.
//
//   TransactionRecord record(install_folder, version);
//   transaction.set_record(&record);
//   ... run, roll back or commit ...
//   record.Remove();

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_RECORD_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_RECORD_H_

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/files/file.h"
#include "base/files/file_path.h"
#include "base/strings/string16.h"
#include "base/values.h"
#include "desktop/launcher/installer/service/transactions/full_disk.h"
#include "desktop/launcher/installer/service/transactions/transaction_record_format.h"

namespace brivo {
namespace installer {

class TransactionRecord {
 public:
  // A new record of this process in |install_folder|, for a run in |mode|
  // that installs |version|. Nothing is written before the first change.
  TransactionRecord(const base::FilePath& install_folder,
                    const std::string& version,
                    const RecordedRunMode& mode = RecordedRunMode());
  TransactionRecord(const TransactionRecord&) = delete;
  TransactionRecord& operator=(const TransactionRecord&) = delete;
  // Leaves the file: a record that was not removed stays for the next run.
  ~TransactionRecord();

  // Appends |entry| and flushes it to the disk (R1). While the install
  // folder does not exist yet the entry is kept and written with the next
  // one. False when the record could not be written, or would grow past
  // its bound (R7): the change must not be made.
  bool Append(std::unique_ptr<base::DictionaryValue> entry);
  // Appends |entry|, which stands for every change that |changes| names (in
  // the caller's terms, each with what the entry says of it): until the
  // entry is cut back, those changes need no entry of their own.
  bool AppendCovering(std::unique_ptr<base::DictionaryValue> entry,
                      std::map<base::string16, base::string16> changes);
  // What the last entry of AppendCovering that is still kept says of
  // |change|; null when it does not name it.
  const base::string16* Covered(const base::string16& change) const;
  // Keeps the first |size| entries: the file is cut back to them. False
  // when the file still lists entries beyond them: the caller stops
  // undoing (R4).
  bool Truncate(size_t size);
  // Marks the run as past its point of no return: the next run finishes
  // the commit instead of rolling back. False when the marker could not be
  // written: the commit must not start (R5).
  bool MarkCommitting();
  // Deletes the file; the record is empty again.
  bool Remove();

  // Why the first write that failed did (with its Windows error); empty
  // while none did. The run fails with it (R1).
  const std::string& failure() const { return failure_; }

  size_t size() const { return entry_offsets_.size(); }
  const base::FilePath& path() const { return path_; }

 private:
  // Writes what is not on the disk yet (a write of |kind|) and flushes it,
  // creating the file first if need be.
  bool WritePending(DiskWrite kind);
  // Logs |what| failed, keeping the first failure.
  void Fail(const std::string& what);
  // Forgets the file: the next entry starts a new one.
  void Reset();

  base::FilePath path_;
  std::string header_;
  bool committing_ = false;
  // Where the commit's marker starts in the file; -1: none.
  int64_t commit_offset_ = -1;
  base::File file_;
  // Bytes of the file known to be written, and the frames after them that
  // are not yet.
  int64_t written_ = 0;
  std::string pending_;
  // Where each entry's frame starts in the file.
  std::vector<int64_t> entry_offsets_;
  // The changes of the last entry of AppendCovering, and its index.
  std::map<base::string16, base::string16> covered_;
  size_t covering_entry_ = 0;
  std::string failure_;
};

namespace internal {

// The file name of a record of process |pid|.
base::string16 TransactionRecordName(DWORD pid);

// The bytes of a record: its start (naming process |pid| started at
// |started|, for |version|, in |mode| as a TransactionRecord made without
// one names it; none: a record of an earlier build, which named no mode),
// and an entry's frame. A header appended to a whole record hands it to
// another process. For tests that plant, damage or take over records.
std::string TransactionRecordStart(
    DWORD pid,
    int64_t started,
    const std::string& version,
    const std::optional<RecordedRunMode>& mode = RecordedRunMode());
std::string TransactionRecordEntry(const base::DictionaryValue& entry);
std::string TransactionRecordHeader(
    DWORD pid,
    int64_t started,
    const std::string& version,
    const std::optional<RecordedRunMode>& mode = RecordedRunMode());

}  // namespace internal

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_RECORD_H_
