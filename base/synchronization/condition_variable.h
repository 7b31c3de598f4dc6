#ifndef BASE_SYNCHRONIZATION_CONDITION_VARIABLE_H_
#define BASE_SYNCHRONIZATION_CONDITION_VARIABLE_H_

#include <windows.h>

#include "base/synchronization/lock.h"
#include "base/time/time.h"

namespace base {

// A Windows condition variable bound to the caller's lock. Waits are made with
// that lock held and return with it held again; wake-ups may be spurious, so
// callers re-check their condition in a loop.
class ConditionVariable {
 public:
  // |user_lock| must outlive this object.
  explicit ConditionVariable(Lock* user_lock);
  ~ConditionVariable();
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;

  void Wait();
  // Waits at most |max_time|, converted as for WaitableEvent::TimedWait: a
  // negative time polls, 2^32 ms or more waits until woken.
  void TimedWait(TimeDelta max_time);

  // Wakes one waiter / all waiters.
  void Signal();
  void Broadcast();

 private:
  CONDITION_VARIABLE cv_;
  CRITICAL_SECTION* const user_cs_;
};

}  // namespace base

#endif  // BASE_SYNCHRONIZATION_CONDITION_VARIABLE_H_
