#include "base/synchronization/condition_variable.h"

#include "base/synchronization/wait_timeout.h"

namespace base {

ConditionVariable::ConditionVariable(Lock* user_lock)
    : user_cs_(user_lock->native_handle()) {
  ::InitializeConditionVariable(&cv_);
}

// Windows condition variables need no clean-up.
ConditionVariable::~ConditionVariable() = default;

void ConditionVariable::Wait() {
  TimedWait(TimeDelta::FromMilliseconds(INFINITE));
}

void ConditionVariable::TimedWait(TimeDelta max_time) {
  // A timeout ends the wait with ERROR_TIMEOUT; the lock is held again either
  // way.
  ::SleepConditionVariableCS(&cv_, user_cs_, TimeDeltaToWaitTimeout(max_time));
}

void ConditionVariable::Signal() {
  ::WakeConditionVariable(&cv_);
}

void ConditionVariable::Broadcast() {
  ::WakeAllConditionVariable(&cv_);
}

}  // namespace base
