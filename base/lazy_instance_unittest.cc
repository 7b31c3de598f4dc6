#include "base/lazy_instance.h"

#include <string>
#include <thread>

#include "base/at_exit.h"
#include "base/synchronization/waitable_event.h"
#include "gtest/gtest.h"

namespace base {
namespace {

std::string g_events;

template <char kName>
class Named {
 public:
  Named() {
    g_events += kName;
    ++constructed;
  }
  ~Named() {
    g_events += static_cast<char>(kName - 'A' + 'a');
    alive = false;
  }
  bool alive = true;
  static int constructed;
};
template <char kName>
int Named<kName>::constructed = 0;

// The instances are locals so that the test can be repeated; in use they
// are globals.
TEST(LazyInstanceTest, DestroyedAtExitNewestFirstAndRecreatedAfterwards) {
  LazyInstance<Named<'A'>> lazy_a = LAZY_INSTANCE_INITIALIZER;
  LazyInstance<Named<'B'>> lazy_b = LAZY_INSTANCE_INITIALIZER;
  LazyInstance<Named<'L'>>::Leaky lazy_leaky = LAZY_INSTANCE_INITIALIZER;
  g_events.clear();
  Named<'A'>::constructed = 0;
  {
    AtExitManager manager;
    EXPECT_FALSE(lazy_a.IsCreated());
    Named<'A'>* a = lazy_a.Pointer();
    EXPECT_EQ(a, &lazy_a.Get());
    lazy_b.Get();
    lazy_leaky.Get();
    EXPECT_EQ("ABL", g_events);
  }
  EXPECT_EQ("ABLba", g_events);  // The leaky one is never destroyed.
  EXPECT_TRUE(lazy_leaky.Get().alive);

  // The state word no longer names the destroyed object.
  EXPECT_FALSE(lazy_a.IsCreated());
  {
    AtExitManager manager;
    EXPECT_TRUE(lazy_a.Get().alive);
    EXPECT_EQ(2, Named<'A'>::constructed);
  }
}

// The first thread's constructor blocks until the second thread has been
// started against the half-created instance.
class Slow {
 public:
  Slow() {
    ++constructed;
    started->Signal();
    proceed->Wait();
  }
  static int constructed;
  static WaitableEvent* started;
  static WaitableEvent* proceed;
};
int Slow::constructed = 0;
WaitableEvent* Slow::started = nullptr;
WaitableEvent* Slow::proceed = nullptr;

TEST(LazyInstanceTest, RacingThreadsShareOneInstance) {
  LazyInstance<Slow>::Leaky lazy_slow = LAZY_INSTANCE_INITIALIZER;
  Slow::constructed = 0;
  WaitableEvent started(true, false);
  WaitableEvent proceed(true, false);
  Slow::started = &started;
  Slow::proceed = &proceed;
  Slow* first = nullptr;
  Slow* second = nullptr;
  std::thread creator([&] { first = lazy_slow.Pointer(); });
  started.Wait();
  std::thread waiter([&] { second = lazy_slow.Pointer(); });
  proceed.Signal();
  creator.join();
  waiter.join();
  EXPECT_EQ(1, Slow::constructed);
  EXPECT_NE(nullptr, first);
  EXPECT_EQ(first, second);
}

}  // namespace
}  // namespace base
