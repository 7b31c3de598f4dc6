// One reversible change to files, folders or the registry.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_OPERATION_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_OPERATION_H_

namespace brivo {
namespace installer {

class Transaction;

class Operation {
 public:
  virtual ~Operation() = default;

  // Makes the change. Further operations that belong to it run through
  // |sub_transaction|. False on failure (the caller then calls Rollback).
  virtual bool Do(Transaction* sub_transaction) = 0;

  // Undoes whatever Do changed. Failures are logged.
  virtual void Rollback() = 0;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_OPERATION_H_
