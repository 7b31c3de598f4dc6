/*
 * Implements the atomic count behind RefCountedThreadSafe: AddRef increments, Release decrements
 * and reports the drop from 1 to 0 so the caller destroys the object, and HasOneRef reads the
 * count with acquire ordering.
 */
#include "base/memory/ref_counted.h"

#include "base/logging.h"

namespace base {

RefCountedThreadSafeBase::RefCountedThreadSafeBase() : ref_count_(0) {}

RefCountedThreadSafeBase::~RefCountedThreadSafeBase() = default;

bool RefCountedThreadSafeBase::HasOneRef() const {
  return ref_count_.load(std::memory_order_acquire) == 1;
}

void RefCountedThreadSafeBase::AddRef() const {
  ref_count_.fetch_add(1, std::memory_order_relaxed);
}

bool RefCountedThreadSafeBase::Release() const {
  const int before = ref_count_.fetch_sub(1, std::memory_order_acq_rel);
  DCHECK(before > 0) << "Release() without a reference";
  return before == 1;
}

}  // namespace base
