#ifndef BASE_BIND_H_
#define BASE_BIND_H_

#include <type_traits>
#include <utility>

#include "base/bind_internal.h"
#include "base/callback.h"

namespace base {

// Binds leading arguments of |functor| and returns a callback that takes the
// rest:
//
//   void Log(int level, const std::string& text);
//   base::Callback<void(const std::string&)> warn = base::Bind(&Log, 1);
//   base::Closure quit = base::Bind(&RunLoop::Quit, run_loop_weak_ptr);
//
// |functor| is a function pointer, a method pointer (the receiver is the first
// bound argument), a callback, or a functor/lambda with one operator().
// Bound arguments are copied into the bind state and passed to each run as
// const references. A method's receiver may be
//   - a raw pointer: when the class is reference counted, the bind state
//     holds a reference to it; otherwise the caller keeps it alive;
//   - a scoped_refptr: held for the life of the bind state;
//   - a WeakPtr: runs after the object is gone do nothing (the method must
//     return void).
template <typename Functor, typename... Args>
Callback<typename internal::UnboundRunType<
    typename internal::FunctorTraits<std::decay_t<Functor>>::RunType,
    sizeof...(Args)>::Type>
Bind(Functor&& functor, Args&&... args) {
  using FunctorType = std::decay_t<Functor>;
  using RunType = typename internal::FunctorTraits<FunctorType>::RunType;
  using UnboundRunType =
      typename internal::UnboundRunType<RunType, sizeof...(Args)>::Type;
  using BindStateType =
      internal::BindState<FunctorType, std::decay_t<Args>...>;
  using InvokerType = internal::Invoker<BindStateType, UnboundRunType>;

  return Callback<UnboundRunType>(
      new BindStateType(std::forward<Functor>(functor),
                        std::forward<Args>(args)...),
      &InvokerType::Run);
}

}  // namespace base

#endif  // BASE_BIND_H_
