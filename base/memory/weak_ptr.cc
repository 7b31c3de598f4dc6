/*
 * Implements the shared validity flag, the weak reference that holds it, and the owner that hands
 * references out and invalidates them. The owner keeps one reference-counted flag, and each
 * WeakReference adds a count, so a count above one means references are outstanding. Invalidate
 * marks the flag false and drops it, so old references read invalid while the next GetRef starts a
 * fresh flag.
 */
#include "base/memory/weak_ptr.h"

#include <utility>

namespace base {
namespace internal {

WeakReference::Flag::Flag() : is_valid_(true) {}

WeakReference::Flag::~Flag() = default;

void WeakReference::Flag::Invalidate() {
  is_valid_ = false;
}

bool WeakReference::Flag::IsValid() const {
  return is_valid_;
}

WeakReference::WeakReference() = default;

WeakReference::WeakReference(const Flag* flag) : flag_(flag) {}

WeakReference::~WeakReference() = default;

WeakReference::WeakReference(const WeakReference& other) = default;

WeakReference& WeakReference::operator=(const WeakReference& other) = default;

WeakReference::WeakReference(WeakReference&& other) noexcept = default;

WeakReference& WeakReference::operator=(WeakReference&& other) noexcept =
    default;

bool WeakReference::is_valid() const {
  // A default-constructed reference holds no flag, so it reads invalid.
  return flag_ && flag_->IsValid();
}

WeakReferenceOwner::WeakReferenceOwner() = default;

WeakReferenceOwner::~WeakReferenceOwner() {
  Invalidate();
}

WeakReference WeakReferenceOwner::GetRef() const {
  // With no weak reference outstanding nobody can tell the flags apart, so a
  // fresh one costs nothing and is certainly valid.
  if (!flag_ || flag_->HasOneRef())
    flag_ = new WeakReference::Flag();
  return WeakReference(flag_.get());
}

bool WeakReferenceOwner::HasRefs() const {
  // The owner's own reference accounts for one count; any beyond it come from WeakReferences.
  return flag_ && !flag_->HasOneRef();
}

void WeakReferenceOwner::Invalidate() {
  if (flag_) {
    flag_->Invalidate();
    flag_ = nullptr;
  }
}

}  // namespace internal
}  // namespace base
