#ifndef BASE_CALLBACK_INTERNAL_H_
#define BASE_CALLBACK_INTERNAL_H_

#include <atomic>

namespace base {
namespace internal {

// The shared, reference-counted state of a callback: the runnable and its
// bound arguments live in a subclass (see bind_internal.h), which supplies
// |destroy| to free itself.
class BindStateBase {
 public:
  using DestroyFunc = void (*)(const BindStateBase*);

  BindStateBase(const BindStateBase&) = delete;
  BindStateBase& operator=(const BindStateBase&) = delete;

  void AddRef() const;
  // Frees the bind state through |destroy| when the last reference goes.
  void Release() const;

 protected:
  explicit BindStateBase(DestroyFunc destroy);
  ~BindStateBase() = default;

 private:
  mutable std::atomic<int> ref_count_;
  const DestroyFunc destroy_;
};

// The untyped part of a callback: two words, the bind state (shared) and the
// entry that runs it. A null callback has neither.
class CallbackBase {
 public:
  bool is_null() const { return bind_state_ == nullptr; }
  explicit operator bool() const { return !is_null(); }

  // Makes this callback null, releasing its bind state.
  void Reset();

 protected:
  // Type-erased invoke entry; the typed Callback casts it back.
  using InvokeFuncStorage = void (*)();

  CallbackBase() = default;
  // Takes a reference to |bind_state|.
  CallbackBase(BindStateBase* bind_state, InvokeFuncStorage invoke);
  CallbackBase(const CallbackBase& other);
  CallbackBase& operator=(const CallbackBase& other);
  CallbackBase(CallbackBase&& other) noexcept;
  CallbackBase& operator=(CallbackBase&& other) noexcept;
  ~CallbackBase();

  // Same bind state and same invoke entry.
  bool EqualsInternal(const CallbackBase& other) const;

  BindStateBase* bind_state_ = nullptr;
  InvokeFuncStorage invoke_ = nullptr;
};

}  // namespace internal
}  // namespace base

#endif  // BASE_CALLBACK_INTERNAL_H_
