#include "desktop/launcher/installer/service/transactions/transaction.h"

#include <utility>

namespace brivo {
namespace installer {

Transaction::Transaction() = default;

Transaction::~Transaction() {
  Clear();
}

bool Transaction::Execute(std::unique_ptr<Operation> operation) {
  if (!operation)
    return false;
  Transaction sub_transaction;
  if (!operation->Do(&sub_transaction)) {
    operation->Rollback();
    sub_transaction.Rollback();
    return false;
  }
  for (auto& sub_operation : sub_transaction.operations_)
    operations_.push_back(std::move(sub_operation));
  sub_transaction.operations_.clear();
  operations_.push_back(std::move(operation));
  return true;
}

void Transaction::Rollback() {
  while (!operations_.empty()) {
    std::unique_ptr<Operation> operation = std::move(operations_.back());
    operations_.pop_back();
    operation->Rollback();
  }
}

void Transaction::Clear() {
  std::vector<std::unique_ptr<Operation>> operations;
  operations.swap(operations_);
  for (auto& operation : operations)
    operation.reset();
}

}  // namespace installer
}  // namespace brivo
