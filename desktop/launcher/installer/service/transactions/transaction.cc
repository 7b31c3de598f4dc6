#include "desktop/launcher/installer/service/transactions/transaction.h"

#include <utility>

namespace brivo {
namespace installer {

namespace {
internal::ScopedOperationFaultInjector* g_fault_injector = nullptr;
}  // namespace

Transaction::Transaction() = default;

Transaction::~Transaction() {
  Clear();
}

bool Transaction::Execute(std::unique_ptr<Operation> operation) {
  if (!operation)
    return false;
  Transaction sub_transaction;
  internal::ScopedOperationFaultInjector* injector = g_fault_injector;
  const size_t number = injector ? injector->Start() : 0;
  bool succeeded = operation->Do(&sub_transaction);
  if (succeeded && injector && injector->ShouldFail(number))
    succeeded = false;
  if (!succeeded) {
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

namespace internal {

ScopedOperationFaultInjector::ScopedOperationFaultInjector(size_t fail_at)
    : fail_at_(fail_at), previous_(g_fault_injector) {
  g_fault_injector = this;
}

ScopedOperationFaultInjector::~ScopedOperationFaultInjector() {
  g_fault_injector = previous_;
}

bool ScopedOperationFaultInjector::ShouldFail(size_t number) {
  if (number != fail_at_)
    return false;
  injected_ = true;
  return true;
}

}  // namespace internal

}  // namespace installer
}  // namespace brivo
