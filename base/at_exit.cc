#include "base/at_exit.h"

#include <utility>

#include "base/bind.h"
#include "base/logging.h"

namespace base {

namespace {

// The top manager; null when there is none.
AtExitManager* g_top_manager = nullptr;

}  // namespace

AtExitManager::AtExitManager()
    : processing_callbacks_(false), next_manager_(g_top_manager) {
  g_top_manager = this;
}

AtExitManager::~AtExitManager() {
  if (!g_top_manager)
    return;
  DCHECK(g_top_manager == this) << "At-exit managers destroyed out of order";
  ProcessCallbacksNow();
  g_top_manager = next_manager_;
  // Callbacks registered while the last ones ran go with |stack_|, unrun.
}

// static
void AtExitManager::RegisterCallback(AtExitCallbackType func, void* param) {
  DCHECK(func);
  RegisterTask(Bind(func, param));
}

// static
void AtExitManager::RegisterTask(Closure task) {
  AtExitManager* manager = g_top_manager;
  if (!manager)
    return;
  AutoLock lock(manager->lock_);
  manager->stack_.push(std::move(task));
}

// static
void AtExitManager::ProcessCallbacksNow() {
  AtExitManager* manager = g_top_manager;
  if (!manager)
    return;

  std::stack<Closure> tasks;
  {
    AutoLock lock(manager->lock_);
    tasks.swap(manager->stack_);
    manager->processing_callbacks_ = true;
  }

  while (!tasks.empty()) {
    tasks.top().Run();
    tasks.pop();
  }
}

}  // namespace base
