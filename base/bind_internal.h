/*
 * Turns a runnable and its bound arguments into a typed callback at compile time. FunctorTraits
 * gives each kind of runnable a run signature and an Invoke, UnboundRunType strips the bound
 * leading parameters to form the callback's signature, and BindState stores the runnable and
 * arguments behind the reference-counted BindStateBase. Invoker::Run is the type-erased entry a
 * Callback calls: it casts back to the BindState, checks a weak receiver, and calls Invoke with
 * stored then caller arguments.
 */
#ifndef BASE_BIND_INTERNAL_H_
#define BASE_BIND_INTERNAL_H_

#include <stddef.h>

#include <tuple>
#include <type_traits>
#include <utility>

#include "base/callback.h"
#include "base/callback_internal.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"

// Machinery behind base::Bind(); see base/bind.h.

namespace base {
namespace internal {

template <typename... Types>
struct TypeList {};

// Drops the first |n| types of a TypeList.
template <size_t n, typename List>
struct DropTypeListItem;

// Peels one type per step until n reaches zero: dropping 1 from <int, int, std::string> leaves
// <int, std::string>.
template <size_t n, typename T, typename... List>
struct DropTypeListItem<n, TypeList<T, List...>>
    : DropTypeListItem<n - 1, TypeList<List...>> {};

template <typename T, typename... List>
struct DropTypeListItem<0, TypeList<T, List...>> {
  using Type = TypeList<T, List...>;
};

// Ends the recursion when every type was dropped, as when all arguments are bound.
template <>
struct DropTypeListItem<0, TypeList<>> {
  using Type = TypeList<>;
};

template <typename R, typename List>
struct MakeFunctionType;

template <typename R, typename... Args>
struct MakeFunctionType<R, TypeList<Args...>> {
  using Type = R(Args...);
};

// The signature that remains after binding |num_bound| leading arguments.
template <typename RunType, size_t num_bound>
struct UnboundRunType;

// For int(int, int, const std::string&) with one bound argument the result is int(int, const
// std::string&); binding all three gives int().
template <typename R, typename... Args, size_t num_bound>
struct UnboundRunType<R(Args...), num_bound> {
  static_assert(num_bound <= sizeof...(Args),
                "more arguments bound than the runnable takes");
  using Type = typename MakeFunctionType<
      R,
      typename DropTypeListItem<num_bound, TypeList<Args...>>::Type>::Type;
};

template <typename T>
struct IsWeakPtr : std::false_type {};
template <typename T>
struct IsWeakPtr<WeakPtr<T>> : std::true_type {};

template <typename T, typename = void>
struct IsRefCountedType : std::false_type {};
// Chosen when T* has both AddRef() and Release(); otherwise substitution fails and the false
// primary template applies.
template <typename T>
struct IsRefCountedType<T,
                        std::void_t<decltype(std::declval<T*>()->AddRef()),
                                    decltype(std::declval<T*>()->Release())>>
    : std::true_type {};

template <typename MemberPointer>
struct ExtractCallableRunType;

template <typename R, typename C, typename... Args>
struct ExtractCallableRunType<R (C::*)(Args...)> {
  using Type = R(Args...);
};
template <typename R, typename C, typename... Args>
struct ExtractCallableRunType<R (C::*)(Args...) const> {
  using Type = R(Args...);
};

// How to call each kind of runnable. RunType lists a method's receiver as
// its first argument.
template <typename Functor, typename = void>
struct FunctorTraits;

// Functors and lambdas with one non-template operator().
template <typename Functor>
struct FunctorTraits<Functor, std::void_t<decltype(&Functor::operator())>> {
  using RunType =
      typename ExtractCallableRunType<decltype(&Functor::operator())>::Type;
  // Lambdas take this path, with the run type read from operator()'s signature; a functor whose
  // operator() is overloaded or a template matches no specialization.
  static constexpr bool is_method = false;

  template <typename... RunArgs>
  static decltype(auto) Invoke(const Functor& functor, RunArgs&&... args) {
    return functor(std::forward<RunArgs>(args)...);
  }
};

template <typename R, typename... Args>
struct FunctorTraits<R (*)(Args...)> {
  using RunType = R(Args...);
  static constexpr bool is_method = false;

  template <typename... RunArgs>
  static R Invoke(R (*function)(Args...), RunArgs&&... args) {
    return function(std::forward<RunArgs>(args)...);
  }
};

// A method's receiver is the first run argument; Invoke dereferences it with *, so a raw pointer,
// scoped_refptr or WeakPtr all work as the stored receiver.
template <typename R, typename Receiver, typename... Args>
struct FunctorTraits<R (Receiver::*)(Args...)> {
  using RunType = R(Receiver*, Args...);
  static constexpr bool is_method = true;

  template <typename ReceiverPtr, typename... RunArgs>
  static R Invoke(R (Receiver::*method)(Args...),
                  const ReceiverPtr& receiver,
                  RunArgs&&... args) {
    return ((*receiver).*method)(std::forward<RunArgs>(args)...);
  }
};

template <typename R, typename Receiver, typename... Args>
struct FunctorTraits<R (Receiver::*)(Args...) const> {
  using RunType = R(const Receiver*, Args...);
  static constexpr bool is_method = true;

  template <typename ReceiverPtr, typename... RunArgs>
  static R Invoke(R (Receiver::*method)(Args...) const,
                  const ReceiverPtr& receiver,
                  RunArgs&&... args) {
    return ((*receiver).*method)(std::forward<RunArgs>(args)...);
  }
};

// Binding to a callback runs it, so the outer bind's arguments are passed to its Run ahead of the
// caller's.
template <typename R, typename... Args>
struct FunctorTraits<Callback<R(Args...)>> {
  using RunType = R(Args...);
  static constexpr bool is_method = false;

  template <typename... RunArgs>
  static R Invoke(const Callback<R(Args...)>& callback, RunArgs&&... args) {
    return callback.Run(std::forward<RunArgs>(args)...);
  }
};

// How a bound argument is stored: a copy of its decayed value, except that a
// method's receiver given as a raw pointer to a reference-counted object is
// held by a reference for the life of the bind state.
template <bool is_receiver, typename T>
struct BoundArgStorage {
  using Type = std::decay_t<T>;
};

// Only a receiver given as a raw pointer to a class with AddRef and Release is stored as
// scoped_refptr, keeping the object alive while any callback shares the bind state.
template <typename T>
struct BoundArgStorage<true, T*> {
  using Type = std::conditional_t<IsRefCountedType<T>::value,
                                  scoped_refptr<T>,
                                  T*>;
};

template <bool is_method, typename IndexSequence, typename... Args>
struct BoundArgsTupleHelper;

// Only index 0 of a method's bound arguments is treated as a receiver; for other runnables no
// argument is.
template <bool is_method, size_t... indices, typename... Args>
struct BoundArgsTupleHelper<is_method, std::index_sequence<indices...>, Args...> {
  using Type = std::tuple<typename BoundArgStorage<
      is_method && indices == 0,
      std::decay_t<Args>>::Type...>;
};

// Final with a private destructor: it is freed only by Destroy, which BindStateBase::Release calls
// when the last callback lets go.
template <typename Functor, typename... BoundArgs>
class BindState final : public BindStateBase {
 public:
  using Traits = FunctorTraits<Functor>;
  using BoundArgsTuple = typename BoundArgsTupleHelper<
      Traits::is_method,
      std::index_sequence_for<BoundArgs...>,
      BoundArgs...>::Type;
  static constexpr size_t kNumBound = sizeof...(BoundArgs);

  template <typename ForwardFunctor, typename... ForwardArgs>
  explicit BindState(ForwardFunctor&& functor, ForwardArgs&&... args)
      : BindStateBase(&Destroy),
        functor_(std::forward<ForwardFunctor>(functor)),
        bound_args_(std::forward<ForwardArgs>(args)...) {}

  Functor functor_;
  BoundArgsTuple bound_args_;

 private:
  ~BindState() = default;
  static void Destroy(const BindStateBase* self) {
    delete static_cast<const BindState*>(self);
  }
};

// A method whose receiver is bound as a weak pointer: calls are dropped once
// the object is gone.
template <typename BindStateType, typename = void>
struct IsWeakMethodCall : std::false_type {};

// True only for a method with at least one bound argument whose stored first element is a WeakPtr.
template <typename BindStateType>
struct IsWeakMethodCall<
    BindStateType,
    std::enable_if_t<BindStateType::Traits::is_method &&
                     (BindStateType::kNumBound > 0)>>
    : IsWeakPtr<std::tuple_element_t<0,
                                     typename BindStateType::BoundArgsTuple>> {
};

template <typename BindStateType, typename UnboundRunType>
struct Invoker;

template <typename BindStateType, typename R, typename... UnboundArgs>
struct Invoker<BindStateType, R(UnboundArgs...)> {
  // Matches Callback's PolymorphicInvoke, so its address can be stored type-erased and cast back
  // before the call.
  static R Run(BindStateBase* base, UnboundArgs&&... unbound_args) {
    const BindStateType* storage = static_cast<const BindStateType*>(base);
    return RunImpl(storage,
                   std::make_index_sequence<BindStateType::kNumBound>(),
                   std::forward<UnboundArgs>(unbound_args)...);
  }

 private:
  template <size_t... indices>
  static R RunImpl(const BindStateType* storage,
                   std::index_sequence<indices...>,
                   UnboundArgs&&... unbound_args) {
    if constexpr (IsWeakMethodCall<BindStateType>::value) {
      static_assert(std::is_void<R>::value,
                    "weak calls can only bind methods without a result");
      // A WeakPtr tests false once its object is gone and the call is skipped; the static_assert
      // above requires void since there is no value to return.
      if (!std::get<0>(storage->bound_args_))
        return;
    }
    // Storage is const, so std::get yields const references to the stored arguments; they come
    // first, then the caller's arguments are forwarded.
    return BindStateType::Traits::Invoke(
        storage->functor_, std::get<indices>(storage->bound_args_)...,
        std::forward<UnboundArgs>(unbound_args)...);
  }
};

}  // namespace internal
}  // namespace base

#endif  // BASE_BIND_INTERNAL_H_
