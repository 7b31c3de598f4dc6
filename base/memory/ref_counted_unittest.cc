/*
 * Tests RefCountedThreadSafe through scoped_refptr: an object shared by four threads is destroyed
 * exactly once, self-assignment and moves keep it alive, and a traits class replaces what the last
 * Release does. Counted records its destruction by incrementing an int owned by the test.
 */
#include "base/memory/ref_counted.h"

#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace base {
namespace {

class Counted : public RefCountedThreadSafe<Counted> {
 public:
  explicit Counted(int* destroyed) : destroyed_(destroyed) {}

 private:
  friend class RefCountedThreadSafe<Counted>;
  ~Counted() { ++*destroyed_; }

  int* destroyed_;
};

TEST(RefCountedTest, LastReleaseOnAnyThreadDestroysOnce) {
  int destroyed = 0;
  scoped_refptr<Counted> shared = new Counted(&destroyed);
  EXPECT_TRUE(shared->HasOneRef());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each lambda owns a copy, so the object outlives the main thread's reference while copies on
    // other threads exercise the atomic count.
    threads.emplace_back([copy = shared] {
      for (int i = 0; i < 10000; ++i) {
        scoped_refptr<Counted> a = copy;
        scoped_refptr<Counted> b = std::move(a);
      }
    });
  }
  shared = nullptr;  // A worker thread may now hold the last reference.
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(1, destroyed);
}

// GCC cannot see that the count stays above zero on self-assignment.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
TEST(RefCountedTest, SelfAssignmentAndMoveKeepTheObject) {
  int destroyed = 0;
  scoped_refptr<Counted> p = MakeRefCounted<Counted>(&destroyed);
  scoped_refptr<Counted>& alias = p;
  // Assigning a pointer to itself must not drop the count to 0 in between; HasOneRef confirms it
  // is still exactly 1.
  p = alias;
  p = p.get();
  EXPECT_TRUE(p->HasOneRef());
  // The move leaves p null and hands its reference to q without changing the count.
  scoped_refptr<Counted> q = std::move(p);
  EXPECT_FALSE(p);
  EXPECT_TRUE(q->HasOneRef());
  EXPECT_EQ(0, destroyed);
  q.reset();
  EXPECT_EQ(1, destroyed);
}
#pragma GCC diagnostic pop

class CustomDestruct;
struct RecordingTraits {
  static void Destruct(const CustomDestruct* x);
  static const CustomDestruct* last_destructed;
};
const CustomDestruct* RecordingTraits::last_destructed = nullptr;

class CustomDestruct
    : public RefCountedThreadSafe<CustomDestruct, RecordingTraits> {};

void RecordingTraits::Destruct(const CustomDestruct* x) {
  last_destructed = x;  // Not deleted: the test owns the storage.
}

TEST(RefCountedTest, TraitsDecideWhatTheLastReleaseDoes) {
  // The object lives on the stack; RecordingTraits only records the pointer, so leaving the block
  // ends both references without deleting it.
  CustomDestruct object;
  {
    scoped_refptr<CustomDestruct> a = &object;
    scoped_refptr<CustomDestruct> b = a;
  }
  EXPECT_EQ(&object, RecordingTraits::last_destructed);
}

}  // namespace
}  // namespace base
