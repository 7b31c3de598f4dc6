#include "base/threading/thread_local_storage.h"

#include <functional>

#include "base/threading/platform_thread.h"
#include "base/threading/thread_local.h"
#include "gtest/gtest.h"

namespace base {

namespace {

class FunctionDelegate : public PlatformThread::Delegate {
 public:
  explicit FunctionDelegate(std::function<void()> body)
      : body_(std::move(body)) {}
  ~FunctionDelegate() override = default;
  void ThreadMain() override { body_(); }

 private:
  std::function<void()> body_;
};

// Runs |body| on a new thread and waits until that thread has ended, thread
// exit (and its TLS destructors) included.
void RunOnThreadAndJoin(std::function<void()> body) {
  FunctionDelegate delegate(std::move(body));
  PlatformThreadHandle handle = nullptr;
  ASSERT_TRUE(PlatformThread::Create(0, &delegate, &handle));
  PlatformThread::Join(handle);
}

TEST(ThreadLocalStorageTest, ValuesArePerThread) {
  static ThreadLocalStorage::Slot slot;
  if (!slot.initialized())
    slot.Initialize(nullptr);
  int main_value = 1;
  int other_value = 2;
  slot.Set(&main_value);
  void* seen_on_other_thread = &main_value;
  void* after_set_on_other_thread = nullptr;
  RunOnThreadAndJoin([&] {
    seen_on_other_thread = slot.Get();
    slot.Set(&other_value);
    after_set_on_other_thread = slot.Get();
  });
  EXPECT_EQ(nullptr, seen_on_other_thread);
  EXPECT_EQ(&other_value, after_set_on_other_thread);
  EXPECT_EQ(&main_value, slot.Get());
  slot.Set(nullptr);
}

// Thread-exit destructors of the slots below. Each test sets only the
// counters it reads; the destructors run on the ending thread, and Join makes
// their effects visible here.
struct ExitRecord {
  int first_calls = 0;
  void* first_value = nullptr;
  int second_calls = 0;
  void* second_value = nullptr;
  int resetting_calls = 0;
};
ExitRecord g_record;

ThreadLocalStorage::Slot g_first_slot;
ThreadLocalStorage::Slot g_second_slot;  // Numbered above g_first_slot.
ThreadLocalStorage::Slot g_resetting_slot;
ThreadLocalStorage::Slot g_plain_slot;   // Without a destructor.
int g_second_slot_payload = 0;

void SecondDestructor(void* value) {
  ++g_record.second_calls;
  g_record.second_value = value;
}

// Sets a slot numbered above its own: that one is only reached in another
// pass.
void FirstDestructor(void* value) {
  ++g_record.first_calls;
  g_record.first_value = value;
  g_second_slot.Set(&g_second_slot_payload);
}

// Puts the value back every time: the passes must end anyway.
void ResettingDestructor(void* value) {
  ++g_record.resetting_calls;
  g_resetting_slot.Set(value);
}

class ThreadLocalStorageExitTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Slots are never given back: once per process, also when repeated.
    if (g_first_slot.initialized())
      return;
    g_first_slot.Initialize(&FirstDestructor);
    g_second_slot.Initialize(&SecondDestructor);
    g_resetting_slot.Initialize(&ResettingDestructor);
    g_plain_slot.Initialize(nullptr);
  }
  void SetUp() override { g_record = ExitRecord(); }
};

TEST_F(ThreadLocalStorageExitTest, DestructorRunsOnceWithTheValue) {
  int value = 0;
  RunOnThreadAndJoin([&] { g_first_slot.Set(&value); });
  EXPECT_EQ(1, g_record.first_calls);
  EXPECT_EQ(&value, g_record.first_value);
}

TEST_F(ThreadLocalStorageExitTest, NullValuesAndSlotsWithoutDestructorAreLeft) {
  int value = 0;
  RunOnThreadAndJoin([&] {
    g_first_slot.Set(nullptr);
    g_plain_slot.Set(&value);
  });
  EXPECT_EQ(0, g_record.first_calls);
  EXPECT_EQ(0, g_record.second_calls);
}

TEST_F(ThreadLocalStorageExitTest, DestructorSettingAnotherSlotCausesAnotherPass) {
  int value = 0;
  RunOnThreadAndJoin([&] { g_first_slot.Set(&value); });
  EXPECT_EQ(1, g_record.first_calls);
  EXPECT_EQ(1, g_record.second_calls);
  EXPECT_EQ(&g_second_slot_payload, g_record.second_value);
}

TEST_F(ThreadLocalStorageExitTest, DestructorResettingItsOwnSlotStopsAfter256Passes) {
  int value = 0;
  RunOnThreadAndJoin([&] { g_resetting_slot.Set(&value); });
  EXPECT_EQ(ThreadLocalStorage::kThreadLocalStorageSize,
            g_record.resetting_calls);
}

TEST_F(ThreadLocalStorageExitTest, ThreadWithoutValuesCallsNothing) {
  RunOnThreadAndJoin([] {});
  EXPECT_EQ(0, g_record.first_calls);
  EXPECT_EQ(0, g_record.resetting_calls);
}

TEST(ThreadLocalStorageDeathTest, SlotNumber256IsFatal) {
  EXPECT_DEATH(
      {
        static ThreadLocalStorage::Slot slots[ThreadLocalStorage::
                                                  kThreadLocalStorageSize];
        for (auto& slot : slots)
          slot.Initialize(nullptr);
      },
      "out of thread-local storage slots");
}

TEST(ThreadLocalTest, PointerAndBooleanArePerThread) {
  ThreadLocalPointer<int> pointer;
  ThreadLocalBoolean flag;
  int value = 5;
  EXPECT_EQ(nullptr, pointer.Get());
  EXPECT_FALSE(flag.Get());
  pointer.Set(&value);
  flag.Set(true);

  int* pointer_on_other_thread = &value;
  bool flag_on_other_thread = true;
  RunOnThreadAndJoin([&] {
    pointer_on_other_thread = pointer.Get();
    flag_on_other_thread = flag.Get();
    flag.Set(true);
  });
  EXPECT_EQ(nullptr, pointer_on_other_thread);
  EXPECT_FALSE(flag_on_other_thread);
  EXPECT_EQ(&value, pointer.Get());
  EXPECT_TRUE(flag.Get());
  flag.Set(false);
  EXPECT_FALSE(flag.Get());
}

TEST(ThreadLocalTest, ReadsKeepTheLastError) {
  // Lookups such as the current message loop's must not hide the error of a
  // call that failed just before.
  static ThreadLocalStorage::Slot slot;
  if (!slot.initialized())
    slot.Initialize(nullptr);
  ThreadLocalPointer<int> pointer;
  ::SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(nullptr, pointer.Get());
  EXPECT_EQ(nullptr, slot.Get());
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), ::GetLastError());
}

}  // namespace

}  // namespace base
