#ifndef BASE_SYNCHRONIZATION_LOCK_H_
#define BASE_SYNCHRONIZATION_LOCK_H_

#include <windows.h>

namespace base {

// A non-reentrant lock over a Windows critical section (spin count 2000).
// Callers never acquire a lock they already hold.
class Lock {
 public:
  Lock();
  ~Lock();
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

  void Acquire() { ::EnterCriticalSection(&cs_); }
  void Release() { ::LeaveCriticalSection(&cs_); }

  // Acquires the lock when it is free; returns whether it did.
  bool Try() { return ::TryEnterCriticalSection(&cs_) != FALSE; }

  // Kept for callers that document their locking; checks nothing.
  void AssertAcquired() const {}

  // The critical section, for ConditionVariable.
  CRITICAL_SECTION* native_handle() { return &cs_; }

 private:
  CRITICAL_SECTION cs_;
};

// Holds |lock| for the lifetime of this object.
class AutoLock {
 public:
  explicit AutoLock(Lock& lock) : lock_(lock) { lock_.Acquire(); }
  ~AutoLock() { lock_.Release(); }
  AutoLock(const AutoLock&) = delete;
  AutoLock& operator=(const AutoLock&) = delete;

 private:
  Lock& lock_;
};

// Releases a held |lock| for the lifetime of this object.
class AutoUnlock {
 public:
  explicit AutoUnlock(Lock& lock) : lock_(lock) { lock_.Release(); }
  ~AutoUnlock() { lock_.Acquire(); }
  AutoUnlock(const AutoUnlock&) = delete;
  AutoUnlock& operator=(const AutoUnlock&) = delete;

 private:
  Lock& lock_;
};

}  // namespace base

#endif  // BASE_SYNCHRONIZATION_LOCK_H_
