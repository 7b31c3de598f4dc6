#ifndef BASE_CALLBACK_H_
#define BASE_CALLBACK_H_

#include <cstddef>
#include <utility>

#include "base/callback_internal.h"

// A callback holds a runnable (function, method plus receiver, functor or
// another callback) together with bound arguments; see base/bind.h:
//
//   base::Callback<int(int)> add_two = base::Bind(&Add, 2);
//   int five = add_two.Run(3);
//   base::Closure task = base::Bind(&Worker::Flush, weak_worker);
//
// Copies share one reference-counted bind state, so callbacks are cheap to
// copy and may be copied and released on any thread. A null callback must not
// be run: test is_null() first.

namespace base {

template <typename Signature>
class Callback;

template <typename R, typename... Args>
class Callback<R(Args...)> : public internal::CallbackBase {
 public:
  using RunType = R(Args...);
  using PolymorphicInvoke = R (*)(internal::BindStateBase*, Args&&...);

  Callback() = default;
  Callback(std::nullptr_t) {}

  // Used by Bind(); takes a reference to |bind_state|.
  Callback(internal::BindStateBase* bind_state, PolymorphicInvoke invoke)
      : CallbackBase(bind_state, reinterpret_cast<InvokeFuncStorage>(invoke)) {}

  bool Equals(const Callback& other) const { return EqualsInternal(other); }

  R Run(Args... args) const {
    PolymorphicInvoke invoke = reinterpret_cast<PolymorphicInvoke>(invoke_);
    return invoke(bind_state_, std::forward<Args>(args)...);
  }
};

// A callback without arguments or result: the unit of posted work.
using Closure = Callback<void()>;

}  // namespace base

#endif  // BASE_CALLBACK_H_
