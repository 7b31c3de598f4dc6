// The durable record of a run's transaction: one file in the install folder
// per process that changes the machine, listing what the next run needs to
// undo each change (or to finish the commit) if this process ends before
// it could. Each change is added before it is made; the whole file is
// rewritten through a same-volume move, so a reader sees the old record or
// the new one, never a mix.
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
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/strings/string16.h"
#include "base/values.h"

namespace brivo {
namespace installer {

// What a record may name. A record comes from disk: whatever it names is
// checked before anything is undone.
class TransactionRecordPolicy {
 public:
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
  // A new record of this process in |install_folder|, for a run that
  // installs |version|. Nothing is written before the first change.
  TransactionRecord(const base::FilePath& install_folder,
                    const std::string& version);
  TransactionRecord(const TransactionRecord&) = delete;
  TransactionRecord& operator=(const TransactionRecord&) = delete;
  // Leaves the file: a record that was not removed stays for the next run.
  ~TransactionRecord();

  // Adds |entry| and writes the record. While the install folder does not
  // exist yet the entry is kept and written with the next one (what came
  // before the folder is the folder itself and a value naming it). False
  // when the record could not be written: the change must not be made.
  bool Append(std::unique_ptr<base::DictionaryValue> entry);
  // Keeps the first |size| entries.
  bool Truncate(size_t size);
  // Marks the run as past its point of no return: the next run finishes
  // the commit instead of rolling back.
  bool MarkCommitting();
  // Deletes the file; the record is empty again.
  bool Remove();

  size_t size() const { return entries_.GetSize(); }
  const base::FilePath& path() const { return path_; }

 private:
  friend class UnfinishedRun;

  bool Write();

  base::FilePath path_;
  std::string version_;
  bool committing_ = false;
  base::ListValue entries_;
};

// Whether |install_folder| holds a record: a run of it did not end, or
// still runs.
bool HasTransactionRecord(const base::FilePath& install_folder);

// Finds the records in |install_folder| whose process is gone and undoes
// them (or finishes their commit). Returns the number of runs recovered.
size_t RecoverUnfinishedRuns(const base::FilePath& install_folder,
                             const TransactionRecordPolicy& policy);

namespace internal {
// The file name of a record of process |pid|.
base::string16 TransactionRecordName(DWORD pid);
}  // namespace internal

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_RECORD_H_
