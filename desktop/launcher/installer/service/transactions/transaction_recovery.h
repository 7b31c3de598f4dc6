// The recovery of transaction records that a process left when it ended
// before its run was rolled back or committed (transaction_record_format.h
// gives the format and the rules R1-R9 named here).
//
// The next run, under the installation's lock and before its own first
// change, calls RecoverUnfinishedRuns: a record whose process is gone is
// rolled back, newest change first, or its commit is finished (R6). A
// record that is damaged, or names anything outside the installation, is
// refused and removed without touching anything it names (R3).

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_RECOVERY_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_RECOVERY_H_

#include <windows.h>

#include <stddef.h>

#include <string>

#include "base/files/file_path.h"
#include "base/strings/string16.h"
#include "desktop/launcher/installer/service/transactions/transaction_record_format.h"

namespace brivo {
namespace installer {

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

// Whether |install_folder| holds a record: a run of it did not end, or
// still runs.
bool HasTransactionRecord(const base::FilePath& install_folder);

// Finds the records in |install_folder| whose process is gone and undoes
// them (or finishes their commit), and removes the temporary files that
// earlier builds wrote beside a record. Returns the number of runs
// recovered. A recovery that cannot go on (its record cannot be taken
// over, or its progress not written: R4) stops there, leaving its record
// for the next run, and says why in |failure|; the caller then makes no
// change.
size_t RecoverUnfinishedRuns(const base::FilePath& install_folder,
                             const TransactionRecordPolicy& policy,
                             std::string* failure);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_RECOVERY_H_
