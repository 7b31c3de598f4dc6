// An ordered list of operations that succeeded; rolled back newest first,
// or cleared (committed) in order.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_H_

#include <stddef.h>

#include <memory>
#include <vector>

#include "base/files/file_path.h"
#include "base/values.h"
#include "desktop/launcher/installer/service/transactions/operation.h"
#include "desktop/launcher/installer/service/transactions/recorded_change.h"

namespace brivo {
namespace installer {

class TransactionRecord;

class Transaction {
 public:
  Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // Commits whatever is still held (rolls it back when it cannot).
  ~Transaction();

  // Runs |operation|. On success it and the operations it ran are kept; on
  // failure they are rolled back and destroyed and false is returned.
  bool Execute(std::unique_ptr<Operation> operation);

  // Rolls back and destroys every operation, newest first, dropping each
  // from the record once it is undone. Stops where the record cannot drop
  // one, leaving the rest to the next run.
  void Rollback();

  // Destroys every operation in order without rolling back (the commit),
  // with the record marked as committing until it is removed at the end.
  // False, with every operation kept, when the record's marker could not
  // be written: the caller rolls back instead.
  bool Clear();

  // Keeps every change of the operations run from now on in |record| (not
  // owned; null: none), before the change is made.
  void set_record(TransactionRecord* record) { record_ = record; }

  // For an operation's Do, right before its change: writes |entry| to the
  // record. False when that failed; the operation must then fail unchanged.
  bool RecordChange(std::unique_ptr<base::DictionaryValue> entry);
  // For a copy's Do: records copies about to be made to |destinations|,
  // none of which exists, with one entry; the later copies among them are
  // then covered.
  bool RecordCopies(const std::vector<base::FilePath>& destinations);
  // Whether a copy to |destination| is already in the record: an entry of
  // RecordCopies that is still kept names it.
  bool CoversCopy(const base::FilePath& destination) const;

  // For a value change's Do: records changes about to be made to |values|
  // of |root|, each saved as it is now, with one entry; the later changes
  // among them are then covered.
  bool RecordValueChanges(HKEY root, const std::vector<RecordedValue>& values);
  // Whether a change of the value |name| of |key_path| is already in the
  // record: an entry of RecordValueChanges that is still kept names it.
  bool CoversValueChange(HKEY root,
                         const base::string16& key_path,
                         const base::string16& name) const;

  // For a deletion's Do: records deletions about to be made, each to its
  // set-aside name, with one entry; the later deletions among them are then
  // covered.
  bool RecordDeletions(const std::vector<RecordedDeletion>& deletions);
  // The set-aside name under which an entry of RecordDeletions that is
  // still kept records |deletion| (all of it but its temporary name);
  // empty when none does.
  base::FilePath CoveredDeletion(const RecordedDeletion& deletion) const;

  bool empty() const { return operations_.empty(); }
  size_t size() const { return operations_.size(); }

 private:
  size_t RecordSize() const;

  std::vector<std::unique_ptr<Operation>> operations_;
  // For each operation, the record's size before its own entry: rolling it
  // back truncates the record to that.
  std::vector<size_t> record_marks_;
  TransactionRecord* record_ = nullptr;
  // The record's size before the entry of the operation whose Do runs
  // through this sub-transaction; npos when it wrote none.
  size_t own_mark_ = static_cast<size_t>(-1);
};

#if defined(INSTALLER_TEST_SEAMS)
namespace internal {

// Test seam of the test build only. While one lives (on the thread that
// runs the transactions), every operation that any Transaction::Execute
// runs, sub-operations included, is numbered from 1 in the order its Do
// starts; operation |fail_at| fails after its Do succeeded, exactly as if
// Do had failed (it and its sub-operations are rolled back, Execute
// returns false). 0 only counts.
class ScopedOperationFaultInjector {
 public:
  explicit ScopedOperationFaultInjector(size_t fail_at);
  ScopedOperationFaultInjector(const ScopedOperationFaultInjector&) = delete;
  ScopedOperationFaultInjector& operator=(const ScopedOperationFaultInjector&) =
      delete;
  ~ScopedOperationFaultInjector();

  // Operations whose Do was called so far.
  size_t executed() const { return executed_; }
  // Whether operation |fail_at| was reached and made to fail.
  bool injected() const { return injected_; }

 private:
  friend class brivo::installer::Transaction;

  // The number of the operation about to run.
  size_t Start() { return ++executed_; }
  // Whether the operation numbered |number|, whose Do succeeded, must fail.
  bool ShouldFail(size_t number);

  size_t fail_at_;
  size_t executed_ = 0;
  bool injected_ = false;
  ScopedOperationFaultInjector* previous_;
};

}  // namespace internal
#endif  // defined(INSTALLER_TEST_SEAMS)

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_H_
