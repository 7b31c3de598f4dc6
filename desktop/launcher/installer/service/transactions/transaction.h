// An ordered list of operations that succeeded; rolled back newest first,
// or cleared (committed) in order.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_H_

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

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TRANSACTION_H_
