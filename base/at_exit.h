#ifndef BASE_AT_EXIT_H_
#define BASE_AT_EXIT_H_

#include <stack>

#include "base/callback.h"
#include "base/synchronization/lock.h"

namespace base {

// Runs registered callbacks, newest first, when destroyed. Managers stack:
// a new one hides the current top until it is destroyed. The entry points of
// the deliverables create one at start and destroy it last; tests may create
// their own on top.
//
//   int main() {
//     base::AtExitManager exit_manager;
//     ...
//   }
class AtExitManager {
 public:
  typedef void (*AtExitCallbackType)(void*);

  AtExitManager();
  // Runs the callbacks, then makes the previous manager the top again.
  ~AtExitManager();
  AtExitManager(const AtExitManager&) = delete;
  AtExitManager& operator=(const AtExitManager&) = delete;

  // Registers |func|(|param|) with the top manager. Without a manager the
  // callback is dropped.
  static void RegisterCallback(AtExitCallbackType func, void* param);
  static void RegisterTask(Closure task);

  // Runs the top manager's callbacks now, newest first, outside its lock. A
  // callback registered meanwhile waits for the next call; the manager's
  // destructor drops it without running it.
  static void ProcessCallbacksNow();

 private:
  Lock lock_;
  std::stack<Closure> stack_;
  bool processing_callbacks_;
  AtExitManager* next_manager_;
};

}  // namespace base

#endif  // BASE_AT_EXIT_H_
