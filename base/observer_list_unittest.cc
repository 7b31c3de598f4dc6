/*
 * Tests ObserverList through Recorder observers that log each notification into one shared vector
 * and, while notified, can remove one observer, add one, or read the list's size. Notify() drives
 * FOR_EACH_OBSERVER over a list, and the tests cover duplicate adds, removal and addition during a
 * notification, both notification types, nested iterators and a list destroyed mid-walk.
 */
#include "base/observer_list.h"

#include <memory>
#include <vector>

#include "gtest/gtest.h"

namespace base {
namespace {

class Observer {
 public:
  virtual ~Observer() = default;
  // The list is passed in so that an observer can change it while it is being notified.
  virtual void OnEvent(ObserverList<Observer>* list) = 0;
};

// Records each notification; optionally changes the list while notified.
class Recorder : public Observer {
 public:
  explicit Recorder(std::vector<Recorder*>* log) : log_(log) {}

  // Logs before changing the list, so |log_| holds the true notification order; |to_add| is
  // cleared so each one set is added only once.
  void OnEvent(ObserverList<Observer>* list) override {
    log_->push_back(this);
    if (to_remove)
      list->RemoveObserver(to_remove);
    if (to_add) {
      list->AddObserver(to_add);
      to_add = nullptr;
    }
    // size() counts nulled entries, so during a notification this shows entries that were removed
    // but not yet compacted.
    if (observed_size)
      *observed_size = list->size();
  }

  Observer* to_remove = nullptr;
  Observer* to_add = nullptr;
  size_t* observed_size = nullptr;

 private:
  std::vector<Recorder*>* log_;
};

class ObserverListTest : public testing::Test {
 protected:
  void Notify(ObserverList<Observer>* list) {
    FOR_EACH_OBSERVER(Observer, *list, OnEvent(list));
  }

  std::vector<Recorder*> log_;
  Recorder a_{&log_}, b_{&log_}, c_{&log_};
};

TEST_F(ObserverListTest, AddTwiceKeepsOneAndUnknownRemoveIsIgnored) {
  ObserverList<Observer> list;
  list.AddObserver(&a_);
  list.AddObserver(&a_);
  list.RemoveObserver(&b_);
  EXPECT_EQ(1u, list.size());
  Notify(&list);
  EXPECT_EQ(std::vector<Recorder*>({&a_}), log_);
}

// a_ nulls b_ before the walk reaches it, c_ nulls itself; both stay counted until the iterator
// ends and compacts, leaving only a_.
TEST_F(ObserverListTest, RemovalDuringNotificationSkipsAndShrinksAfterwards) {
  ObserverList<Observer> list;
  list.AddObserver(&a_);
  list.AddObserver(&b_);
  list.AddObserver(&c_);
  size_t size_seen_by_c = 0;
  a_.to_remove = &b_;  // Not yet reached: skipped.
  c_.to_remove = &c_;  // Removes itself.
  c_.observed_size = &size_seen_by_c;
  Notify(&list);
  EXPECT_EQ(std::vector<Recorder*>({&a_, &c_}), log_);
  EXPECT_EQ(3u, size_seen_by_c);  // Entries stay until the notification ends.
  EXPECT_EQ(1u, list.size());
  EXPECT_TRUE(list.HasObserver(&a_));
}

// With NOTIFY_EXISTING_ONLY the iterator's end is fixed at 1 when it begins, so b_ at index 1 is
// not reached; the next notification begins with 2 entries and reaches it.
TEST_F(ObserverListTest, AddedDuringNotificationOnlyForNotifyAll) {
  ObserverList<Observer> all(ObserverList<Observer>::NOTIFY_ALL);
  all.AddObserver(&a_);
  a_.to_add = &b_;
  Notify(&all);
  EXPECT_EQ(std::vector<Recorder*>({&a_, &b_}), log_);

  log_.clear();
  ObserverList<Observer> existing(ObserverList<Observer>::NOTIFY_EXISTING_ONLY);
  existing.AddObserver(&a_);
  a_.to_add = &b_;
  Notify(&existing);
  EXPECT_EQ(std::vector<Recorder*>({&a_}), log_);
  log_.clear();
  Notify(&existing);
  EXPECT_EQ(std::vector<Recorder*>({&a_, &b_}), log_);
}

// Two live iterators raise the depth to 2; the inner one only brings it back to 1, so compaction
// waits for the outer one.
TEST_F(ObserverListTest, NestedNotificationCompactsOnlyAtTheOutermostEnd) {
  ObserverList<Observer> list;
  list.AddObserver(&a_);
  list.AddObserver(&b_);
  {
    ObserverList<Observer>::Iterator outer(&list);
    EXPECT_EQ(&a_, outer.GetNext());
    {
      ObserverList<Observer>::Iterator inner(&list);
      // Nulled rather than erased, since the depth is above zero; the inner walk, still at index
      // 0, skips the null.
      list.RemoveObserver(&a_);
      EXPECT_EQ(&b_, inner.GetNext());
      EXPECT_EQ(nullptr, inner.GetNext());
    }
    EXPECT_EQ(2u, list.size());
    EXPECT_EQ(&b_, outer.GetNext());
  }
  EXPECT_EQ(1u, list.size());
}

// Resetting the list invalidates the iterator's weak pointer, so GetNext() returns null and the
// destructor skips both the depth count and Compact().
TEST_F(ObserverListTest, ListDestroyedDuringNotification) {
  auto list = std::make_unique<ObserverList<Observer>>();
  list->AddObserver(&a_);
  list->AddObserver(&b_);
  ObserverList<Observer>::Iterator it(list.get());
  EXPECT_EQ(&a_, it.GetNext());
  list.reset();
  EXPECT_EQ(nullptr, it.GetNext());
}  // The iterator's destructor must not touch the freed list.

}  // namespace
}  // namespace base
