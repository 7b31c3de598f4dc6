/*
 * Tests Bind across functions, methods, callbacks and lambdas, then the lifetimes of weak and
 * reference-counted receivers and how copies, moves and resets share or drop one bind state.
 */
#include "base/bind.h"

#include <memory>
#include <string>

#include "base/callback.h"
#include "base/memory/ref_counted.h"
#include "base/memory/weak_ptr.h"
#include "gtest/gtest.h"

namespace base {
namespace {

int g_calls = 0;

void Increment() {
  ++g_calls;
}

void AddTo(void* counter) {
  ++*static_cast<int*>(counter);
}

int Sum3(int a, int b, const std::string& c) {
  return a + b + static_cast<int>(c.size());
}

class Counter {
 public:
  void Add(int n) { value_ += n; }
  int value() const { return value_; }
  WeakPtr<Counter> AsWeakPtr() { return weak_factory_.GetWeakPtr(); }

 private:
  int value_ = 0;
  WeakPtrFactory<Counter> weak_factory_{this};
};

class Shared : public RefCountedThreadSafe<Shared> {
 public:
  explicit Shared(bool* destroyed) : destroyed_(destroyed) {}
  void Touch() { ++touched; }
  int touched = 0;

 private:
  friend class RefCountedThreadSafe<Shared>;
  ~Shared() { *destroyed_ = true; }
  bool* destroyed_;
};

TEST(BindTest, FunctionsWithBoundAndUnboundArguments) {
  g_calls = 0;
  Closure increment = Bind(&Increment);
  increment.Run();
  increment.Run();
  EXPECT_EQ(2, g_calls);

  int counter = 0;
  Closure add = Bind(&AddTo, static_cast<void*>(&counter));
  add.Run();
  EXPECT_EQ(1, counter);

  // Binding 10 leaves two parameters: Run(2, "abc") gives 10 + 2 + 3 = 15.
  Callback<int(int, const std::string&)> partial = Bind(&Sum3, 10);
  EXPECT_EQ(15, partial.Run(2, "abc"));
  Callback<int()> full = Bind(&Sum3, 1, 2, std::string("xy"));
  EXPECT_EQ(5, full.Run());
  // A callback and a lambda are runnables too.
  Callback<int()> rebound = Bind(partial, 0, "");
  EXPECT_EQ(10, rebound.Run());
  Callback<int(int)> doubler = Bind([](int x) { return 2 * x; });
  EXPECT_EQ(8, doubler.Run(4));
}

TEST(BindTest, MethodOnWeakReceiverIsDroppedOnceObjectIsGone) {
  auto counter = std::make_unique<Counter>();
  Closure add_one = Bind(&Counter::Add, counter->AsWeakPtr(), 1);
  Callback<void(int)> add = Bind(&Counter::Add, counter->AsWeakPtr());
  add_one.Run();
  add.Run(5);
  EXPECT_EQ(6, counter->value());
  // After the object is gone both weak callbacks return before calling Add.
  counter.reset();
  add_one.Run();  // Does nothing instead of touching freed memory.
  add.Run(5);
}

TEST(BindTest, RefCountedReceiverLivesAsLongAsTheBindState) {
  bool destroyed = false;
  Closure touch;
  {
    scoped_refptr<Shared> shared = new Shared(&destroyed);
    // Shared is reference counted, so the bind state stores a scoped_refptr and the object
    // outlives this scope until touch is reset.
    touch = Bind(&Shared::Touch, shared.get());  // Raw pointer: still held.
    Closure copy = touch;
    copy.Run();
    EXPECT_EQ(1, shared->touched);
  }
  EXPECT_FALSE(destroyed);
  touch.Run();
  touch.Reset();
  EXPECT_TRUE(touch.is_null());
  EXPECT_TRUE(destroyed);
}

TEST(BindTest, CopiesShareTheBindStateAndMovesLeaveNull) {
  bool destroyed = false;
  scoped_refptr<Shared> shared = new Shared(&destroyed);
  Closure a = Bind(&Shared::Touch, shared);
  Closure b = a;
  EXPECT_TRUE(a.Equals(b));
  // Each Bind makes a new bind state, so equal arguments still compare unequal.
  EXPECT_FALSE(a.Equals(Bind(&Shared::Touch, shared)));

  Closure c = std::move(a);
  EXPECT_TRUE(a.is_null());
  EXPECT_TRUE(c.Equals(b));
  b = c;  // Shares the same state again.
  c = Closure();
  EXPECT_TRUE(c.is_null());
  b.Run();
  EXPECT_EQ(1, shared->touched);

  // Copy assignment references the new state before releasing the old, so assigning a callback to
  // itself never drops the count to zero.
  b = b;  // Self-assignment keeps the state alive.
  b.Run();
  EXPECT_EQ(2, shared->touched);

  Shared* raw = shared.get();
  // The callbacks' reference alone keeps the object alive: destroyed turns true only when b, the
  // last holder, is reset.
  shared = nullptr;
  EXPECT_FALSE(destroyed);
  b.Reset();
  EXPECT_TRUE(destroyed);
  (void)raw;
}

}  // namespace
}  // namespace base
