#include "base/synchronization/lock.h"

namespace base {

namespace {
const DWORD kSpinCount = 2000;
}  // namespace

Lock::Lock() {
  // Cannot fail on Windows Vista and later.
  ::InitializeCriticalSectionAndSpinCount(&cs_, kSpinCount);
}

Lock::~Lock() {
  ::DeleteCriticalSection(&cs_);
}

}  // namespace base
