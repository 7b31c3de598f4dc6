// An ordered list of operations that succeeded; rolled back newest first,
// or cleared (committed) in order.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_H_

#include <stddef.h>

#include <memory>
#include <vector>

#include "desktop/launcher/installer/service/transactions/operation.h"

namespace brivo {
namespace installer {

class Transaction {
 public:
  Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // Commits whatever is still held.
  ~Transaction();

  // Runs |operation|. On success it and the operations it ran are kept; on
  // failure they are rolled back and destroyed and false is returned.
  bool Execute(std::unique_ptr<Operation> operation);

  // Rolls back and destroys every operation, newest first.
  void Rollback();

  // Destroys every operation in order without rolling back (the commit).
  void Clear();

  bool empty() const { return operations_.empty(); }
  size_t size() const { return operations_.size(); }

 private:
  std::vector<std::unique_ptr<Operation>> operations_;
};

namespace internal {

// Test seam. While one lives (on the thread that runs the transactions),
// every operation that any Transaction::Execute runs, sub-operations
// included, is numbered from 1 in the order its Do starts; operation
// |fail_at| fails after its Do succeeded, exactly as if Do had failed (it
// and its sub-operations are rolled back, Execute returns false). 0 only
// counts. Without one, Execute pays a single pointer test.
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

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_H_
