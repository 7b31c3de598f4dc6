/*
 * Keeps the operations a run has carried out, each with the size the shared transaction record had
 * before its own entry, so they can be undone newest first or committed. Execute runs an
 * operation's Do through a sub-transaction that shares the record; the sub-operations it executes
 * land there and, on success, move here ahead of the operation itself. Rollback cuts the record
 * back after each undo, and Clear marks the record as committing, destroys the operations and
 * removes it. Covering entries stand for several changes and are looked up by a name built for
 * each change.
 */
#include "desktop/launcher/installer/service/transactions/transaction.h"

#include <map>
#include <utility>

#include "base/logging.h"

#include "desktop/launcher/installer/service/transactions/transaction_record.h"
#include "desktop/launcher/installer/service/transactions/transaction_record_file.h"

namespace brivo {
namespace installer {

#if defined(INSTALLER_TEST_SEAMS)
namespace {
// The innermost live injector; each one puts back the previous one when destroyed, so injectors
// nest.
internal::ScopedOperationFaultInjector* g_fault_injector = nullptr;
}  // namespace
#endif

Transaction::Transaction() = default;

// Clear fails only when the committing marker cannot be written; everything still held is then
// undone instead.
Transaction::~Transaction() {
  if (!Clear())
    Rollback();
}

bool Transaction::Execute(std::unique_ptr<Operation> operation) {
  if (!operation)
    return false;
  // The sub-transaction writes to the same record; its operations are moved out or rolled back
  // before it goes, so its destructor finds nothing to commit.
  Transaction sub_transaction;
  sub_transaction.record_ = record_;
  // The size before anything this operation or its sub-operations record; a failure cuts the
  // record back to it.
  const size_t record_start = RecordSize();
#if defined(INSTALLER_TEST_SEAMS)
  internal::ScopedOperationFaultInjector* injector = g_fault_injector;
  const size_t number = injector ? injector->Start() : 0;
#endif
  bool succeeded = operation->Do(&sub_transaction);
#if defined(INSTALLER_TEST_SEAMS)
  if (succeeded && injector && injector->ShouldFail(number))
    succeeded = false;
#endif
  if (!succeeded) {
    // The record may lie in a folder this operation created.
    if (record_ && record_start == 0)
      record_->Remove();
    // The operation is undone before its sub-operations, the reverse of the order they finished,
    // and the record is cut only after both, so the entries stay in the record while undoing is
    // under way.
    operation->Rollback();
    sub_transaction.Rollback();
    if (record_)
      record_->Truncate(record_start);
    return false;
  }
  // Sub-operations go in ahead of the operation, so Rollback, working from the back, undoes the
  // operation before them; their marks carry over unchanged.
  for (size_t i = 0; i < sub_transaction.operations_.size(); ++i) {
    operations_.push_back(std::move(sub_transaction.operations_[i]));
    record_marks_.push_back(sub_transaction.record_marks_[i]);
  }
  sub_transaction.operations_.clear();
  sub_transaction.record_marks_.clear();
  operations_.push_back(std::move(operation));
  // Example: the record holds 3 entries when Do starts, sub-operations append entries at 3 and 4,
  // then Do records its own at 5: own_mark_ is 5, and rolling back the operation cuts the record
  // to 5, leaving 3 and 4 to the sub-operations. Without an entry the current size is used, and
  // cutting to it drops nothing.
  record_marks_.push_back(sub_transaction.own_mark_ != static_cast<size_t>(-1)
                              ? sub_transaction.own_mark_
                              : RecordSize());
  return true;
}

void Transaction::Rollback() {
  while (!operations_.empty()) {
    std::unique_ptr<Operation> operation = std::move(operations_.back());
    const size_t mark = record_marks_.back();
    operations_.pop_back();
    record_marks_.pop_back();
    // The first change may have created the folder the record lies in.
    if (record_ && mark == 0)
      record_->Remove();
    operation->Rollback();
    if (record_ && !record_->Truncate(mark)) {
      // R4: the record still lists what is undone; undoing on, a kill would
      // make the next run undo it twice. What is left is the record's now:
      // destroying it here would commit it.
      LOG(ERROR) << "Stopping the rollback: the transaction record cannot "
                    "be cut back; the next run finishes it";
      for (std::unique_ptr<Operation>& left : operations_)
        left.release();
      operations_.clear();
      record_marks_.clear();
      return;
    }
    // Once record_file::Killed() reports true the loop ends, and the remaining operations stay
    // held.
    if (record_file::Killed())
      return;
  }
}

bool Transaction::Clear() {
  // Nothing is held: the record is neither marked nor removed.
  if (operations_.empty())
    return true;
  // R5.
  if (record_ && !record_->MarkCommitting())
    return false;
  // Swapped out first, so operations_ is already empty while they are destroyed front to back,
  // which commits each.
  std::vector<std::unique_ptr<Operation>> operations;
  operations.swap(operations_);
  record_marks_.clear();
  for (auto& operation : operations)
    operation.reset();
  // Removed only after every operation is destroyed; until then the record stays marked as
  // committing.
  if (record_)
    record_->Remove();
  return true;
}

bool Transaction::RecordChange(std::unique_ptr<base::DictionaryValue> entry) {
  if (!record_)
    return true;
  // The size before the entry; a Do that records several times keeps the mark of its last one.
  own_mark_ = record_->size();
  return record_->Append(std::move(entry));
}

namespace {

// How a covering entry names the changes it stands for.
base::string16 CopyName(const base::FilePath& destination) {
  // Copies, value changes and deletions get distinct prefixes, so their names in the record stay
  // apart.
  return L"copy:" + destination.value();
}

base::string16 ValueName(HKEY root,
                         const base::string16& key_path,
                         const base::string16& name) {
  // Any root other than HKEY_LOCAL_MACHINE is named HKCU. The NUL between path and name keeps key
  // "a" with value "b\c" apart from key "a\b" with value "c".
  return (root == HKEY_LOCAL_MACHINE ? L"HKLM:" : L"HKCU:") + key_path +
         base::string16(1, L'\0') + name;
}

// A deletion with all it records but its set-aside name, which the entry
// says.
base::string16 DeletionName(const RecordedDeletion& deletion) {
  const base::string16 separator(1, L'\0');
  // The set-aside name is left out, so a later deletion of the same path with the same settings
  // finds the earlier entry and, through CoveredDeletion, its set-aside name.
  return L"delete:" + deletion.path.value() + separator +
         (deletion.is_folder ? L"folder" : L"file") + separator +
         (deletion.read_only ? L"read-only" : L"") + separator +
         (deletion.delete_content ? L"with content" : L"") + separator +
         deletion.parents_below.value();
}

}  // namespace

bool Transaction::RecordCopies(const std::vector<base::FilePath>& destinations) {
  if (!record_)
    return true;
  std::map<base::string16, base::string16> names;
  // For copies only the name's presence matters: the mapped text stays empty, and a destination
  // listed twice yields one name.
  for (const base::FilePath& destination : destinations)
    names[CopyName(destination)];
  own_mark_ = record_->size();
  return record_->AppendCovering(RecordFileCopies(destinations),
                                 std::move(names));
}

bool Transaction::CoversCopy(const base::FilePath& destination) const {
  return record_ && record_->Covered(CopyName(destination));
}

bool Transaction::RecordValueChanges(HKEY root,
                                     const std::vector<RecordedValue>& values) {
  if (!record_)
    return true;
  std::map<base::string16, base::string16> names;
  for (const RecordedValue& value : values)
    names[ValueName(root, value.key_path, value.name)];
  own_mark_ = record_->size();
  return record_->AppendCovering(installer::RecordValueChanges(root, values),
                                 std::move(names));
}

bool Transaction::CoversValueChange(HKEY root,
                                    const base::string16& key_path,
                                    const base::string16& name) const {
  return record_ && record_->Covered(ValueName(root, key_path, name));
}

bool Transaction::RecordDeletions(
    const std::vector<RecordedDeletion>& deletions) {
  if (!record_)
    return true;
  std::map<base::string16, base::string16> names;
  // Here the mapped text is the set-aside path, which CoveredDeletion hands back.
  for (const RecordedDeletion& deletion : deletions)
    names[DeletionName(deletion)] = deletion.temporary.value();
  own_mark_ = record_->size();
  return record_->AppendCovering(RecordFileDeletions(deletions),
                                 std::move(names));
}

base::FilePath Transaction::CoveredDeletion(
    const RecordedDeletion& deletion) const {
  const base::string16* temporary =
      record_ ? record_->Covered(DeletionName(deletion)) : nullptr;
  // An empty path: there is no record, or no kept entry covers the deletion.
  return temporary ? base::FilePath(*temporary) : base::FilePath();
}

size_t Transaction::RecordSize() const {
  // Without a record every mark is 0.
  return record_ ? record_->size() : 0;
}

#if defined(INSTALLER_TEST_SEAMS)
namespace internal {

ScopedOperationFaultInjector::ScopedOperationFaultInjector(size_t fail_at)
    : fail_at_(fail_at), previous_(g_fault_injector) {
  // Becomes the injector that Execute uses until this one is destroyed.
  g_fault_injector = this;
}

ScopedOperationFaultInjector::~ScopedOperationFaultInjector() {
  g_fault_injector = previous_;
}

bool ScopedOperationFaultInjector::ShouldFail(size_t number) {
  // Numbers start at 1, so a fail_at_ of 0 never matches and the injector only counts.
  if (number != fail_at_)
    return false;
  injected_ = true;
  return true;
}

}  // namespace internal
#endif  // defined(INSTALLER_TEST_SEAMS)

}  // namespace installer
}  // namespace brivo
