/*
 * Reference counting for bind states and the copy, move and reset rules of CallbackBase: copies
 * add a reference, moves hand it over without touching the count, and the last Release frees the
 * state through the subclass's destroy function.
 */
#include "base/callback_internal.h"

namespace base {
namespace internal {

// Starts at zero; the CallbackBase constructor adds the first reference.
BindStateBase::BindStateBase(DestroyFunc destroy)
    : ref_count_(0), destroy_(destroy) {}

void BindStateBase::AddRef() const {
  ref_count_.fetch_add(1, std::memory_order_relaxed);
}

void BindStateBase::Release() const {
  // Acquire-release ordering makes every thread's writes through the state visible to the thread
  // that sees the count fall from 1 and destroys it.
  if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1)
    destroy_(this);
}

CallbackBase::CallbackBase(BindStateBase* bind_state, InvokeFuncStorage invoke)
    : bind_state_(bind_state), invoke_(invoke) {
  if (bind_state_)
    bind_state_->AddRef();
}

CallbackBase::CallbackBase(const CallbackBase& other)
    : bind_state_(other.bind_state_), invoke_(other.invoke_) {
  if (bind_state_)
    bind_state_->AddRef();
}

CallbackBase& CallbackBase::operator=(const CallbackBase& other) {
  // Reference the new state first: |other| may be owned by the old state.
  BindStateBase* old = bind_state_;
  bind_state_ = other.bind_state_;
  invoke_ = other.invoke_;
  if (bind_state_)
    bind_state_->AddRef();
  if (old)
    old->Release();
  return *this;
}

CallbackBase::CallbackBase(CallbackBase&& other) noexcept
    : bind_state_(other.bind_state_), invoke_(other.invoke_) {
  other.bind_state_ = nullptr;
  other.invoke_ = nullptr;
}

CallbackBase& CallbackBase::operator=(CallbackBase&& other) noexcept {
  // Without this check a self-move would null the callback and then release the very state it
  // held.
  if (this == &other)
    return *this;
  BindStateBase* old = bind_state_;
  bind_state_ = other.bind_state_;
  invoke_ = other.invoke_;
  other.bind_state_ = nullptr;
  other.invoke_ = nullptr;
  if (old)
    old->Release();
  return *this;
}

CallbackBase::~CallbackBase() {
  if (bind_state_)
    bind_state_->Release();
}

void CallbackBase::Reset() {
  BindStateBase* old = bind_state_;
  bind_state_ = nullptr;
  invoke_ = nullptr;
  if (old)
    old->Release();
}

bool CallbackBase::EqualsInternal(const CallbackBase& other) const {
  return bind_state_ == other.bind_state_ && invoke_ == other.invoke_;
}

}  // namespace internal
}  // namespace base
