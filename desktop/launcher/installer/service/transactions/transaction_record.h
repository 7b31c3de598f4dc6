// The durable record of a run's transaction: one file in the install folder
// per process that changes the machine, listing what the next run needs to
// undo each change (or to finish the commit) if this process ends before
// it could. The file is written once per change and never rewritten: a
// header naming the process and the version, then one framed entry (length,
// checksum, the entry) per change, appended and flushed to the disk before
// the change is made. One entry may also stand for a run of changes about
// to be made: copies to files that do not exist yet (undoing it deletes
// those that were made), or changes of registry values saved as they are
// (undoing it puts them back). A kill or a power cut can only tear the last
// frame, which then stands for a change never made; a damaged frame before
// the last damages the record. A rollback in the process cuts the file back
// to the entries that remain; the commit appends a marker; a recovery
// appends its progress, so that a recovery cut short is taken up by the
// next run. The process keeps the file open, shared for reading only.
//
//   TransactionRecord record(install_folder, version);
//   transaction.set_record(&record);
//   ... run, roll back or commit ...
//   record.Remove();
//
// The next run, under the installation's lock and before its own first
// change, calls RecoverUnfinishedRuns: a record whose process is gone is
// rolled back, newest change first, or its commit is finished. A record
// that is damaged, or names anything outside the installation, is refused
// and removed without touching anything it names.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_RECORD_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_RECORD_H_

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/files/file.h"
#include "base/files/file_path.h"
#include "base/strings/string16.h"
#include "base/values.h"

namespace brivo {
namespace installer {

// The mode of the run that writes a record, kept in its header: what the
// run may have changed depends on it, and a cut run may already have taken
// away what else tells it (an uninstall's status log, its entry).
struct RecordedRunMode {
  bool all_users = false;
  bool copy_only = false;
  bool single_profile = false;

  bool operator==(const RecordedRunMode& other) const {
    return all_users == other.all_users && copy_only == other.copy_only &&
           single_profile == other.single_profile;
  }
};

// What a record may name. A record comes from disk: whatever it names is
// checked before anything is undone.
class TransactionRecordPolicy {
 public:
  // The policy for the entries of a record whose run had |mode|; this one
  // when the mode changes nothing it allows. Lives as long as this one.
  virtual const TransactionRecordPolicy& ForRunMode(
      const RecordedRunMode& mode) const {
    return *this;
  }
  // Whether |path| (absolute) lies inside a folder the installation owns.
  virtual bool AllowsFile(const base::FilePath& path) const = 0;
  // Whether the undo of a folder creation may remove |path| and its
  // ancestors below |existing_ancestor| (each only while it is empty).
  virtual bool AllowsFolderCreation(
      const base::FilePath& path,
      const base::FilePath& existing_ancestor) const {
    for (base::FilePath folder = path; folder != existing_ancestor;
         folder = folder.DirName()) {
      if (!AllowsFile(folder) || folder == folder.DirName())
        return false;
    }
    return true;
  }
  // Whether |path|, which AllowsFile allowed, still leads where its name
  // says (no link or junction redirects it): asked right before an undo
  // writes, moves or deletes it.
  virtual bool LeadsWhereItSays(const base::FilePath& path) const {
    return true;
  }
  // Whether the key |key_path| of |hive| (with |value_name| of it, or the
  // whole key when null) belongs to the installation; |version| is the
  // version of the run that wrote the record.
  virtual bool AllowsRegistry(HKEY hive,
                              const base::string16& key_path,
                              const base::string16* value_name,
                              const std::string& version) const = 0;
  // Whether the undo of a key creation may remove |key_path| and its
  // ancestors up to |top_key_path| (each only while it holds no value and
  // no sub-key).
  virtual bool AllowsKeyCreation(HKEY hive,
                                 const base::string16& key_path,
                                 const base::string16& top_key_path,
                                 const std::string& version) const {
    return AllowsRegistry(hive, key_path, nullptr, version) &&
           AllowsRegistry(hive, top_key_path, nullptr, version);
  }

 protected:
  virtual ~TransactionRecordPolicy() = default;
};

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

  // Appends |entry| and flushes it to the disk. While the install folder
  // does not exist yet the entry is kept and written with the next one
  // (what came before the folder is the folder itself and a value naming
  // it). False when the record could not be written: the change must not
  // be made.
  bool Append(std::unique_ptr<base::DictionaryValue> entry);
  // Appends |entry|, which stands for every change that |changes| names (in
  // the caller's terms): until the entry is cut back, those changes need no
  // entry of their own.
  bool AppendCovering(std::unique_ptr<base::DictionaryValue> entry,
                      std::set<base::string16> changes);
  // Whether the last entry of AppendCovering that is still kept names
  // |change|.
  bool Covers(const base::string16& change) const;
  // Keeps the first |size| entries: the file is cut back to them.
  bool Truncate(size_t size);
  // Marks the run as past its point of no return: the next run finishes
  // the commit instead of rolling back.
  bool MarkCommitting();
  // Deletes the file; the record is empty again.
  bool Remove();

  size_t size() const { return entry_offsets_.size(); }
  const base::FilePath& path() const { return path_; }

 private:
  // Writes what is not on the disk yet and flushes it, creating the file
  // first if need be.
  bool WritePending();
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
  std::set<base::string16> covered_;
  size_t covering_entry_ = 0;
};

// Whether |install_folder| holds a record: a run of it did not end, or
// still runs.
bool HasTransactionRecord(const base::FilePath& install_folder);

// Finds the records in |install_folder| whose process is gone and undoes
// them (or finishes their commit), and removes the temporary files that
// earlier builds wrote beside a record. Returns the number of runs
// recovered.
size_t RecoverUnfinishedRuns(const base::FilePath& install_folder,
                             const TransactionRecordPolicy& policy);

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

#if defined(INSTALLER_TEST_SEAMS)
// Test seam of the test build only. While one lives, the records this
// process writes name a process that is gone, and its writes to records are
// numbered from 1 (every append, cut and deletion); write |kill_at| writes
// only its first |bytes_kept| bytes (a cut or a deletion is made when one
// is kept), and from then on the process writes nothing more to any
// record, and stops rolling back, as if killed there. 0 only counts.
class ScopedTransactionRecordKill {
 public:
  ScopedTransactionRecordKill(size_t kill_at, size_t bytes_kept);
  ScopedTransactionRecordKill(const ScopedTransactionRecordKill&) = delete;
  ScopedTransactionRecordKill& operator=(const ScopedTransactionRecordKill&) =
      delete;
  ~ScopedTransactionRecordKill();

  size_t writes() const { return writes_; }
  bool killed() const { return killed_; }
  // Whether one kills the process now.
  static bool Killed();

  // For the record: how many bytes of a write of |size| bytes to make;
  // less than |size| when killed.
  size_t Write(size_t size);

 private:
  size_t kill_at_;
  size_t bytes_kept_;
  size_t writes_ = 0;
  bool killed_ = false;
  ScopedTransactionRecordKill* previous_;
};
#endif  // defined(INSTALLER_TEST_SEAMS)

}  // namespace internal

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_RECORD_H_
