/*
 * Tests the stacked exit managers with callbacks that append a letter to a caller's string, so the
 * string records which callbacks ran and in what order; a ref-counted sentinel shows whether a
 * callback registered during processing was run or only freed.
 */
#include "base/at_exit.h"

#include <string>

#include "base/bind.h"
#include "base/memory/ref_counted.h"
#include "gtest/gtest.h"

namespace base {
namespace {

void Append(void* text, char c) {
  *static_cast<std::string*>(text) += c;
}
void AppendA(void* text) { Append(text, 'A'); }
void AppendB(void* text) { Append(text, 'B'); }
void AppendC(void* text) { Append(text, 'C'); }

// Sets *ran_ when run and *destroyed_ when its last reference goes, so a test can tell running
// apart from freeing.
class Sentinel : public RefCountedThreadSafe<Sentinel> {
 public:
  Sentinel(bool* ran, bool* destroyed) : ran_(ran), destroyed_(destroyed) {}
  void Run() { *ran_ = true; }

 private:
  friend class RefCountedThreadSafe<Sentinel>;
  ~Sentinel() { *destroyed_ = true; }
  bool* ran_;
  bool* destroyed_;
};

bool g_late_ran = false;
bool g_late_destroyed = false;

// Runs as an exit callback and registers a new task while the manager is still processing; binding
// a raw Sentinel pointer to its method makes the bind state hold a reference to it.
void RegisterLateTask(void*) {
  AtExitManager::RegisterTask(
      Bind(&Sentinel::Run, new Sentinel(&g_late_ran, &g_late_destroyed)));
}

// The test program creates no manager of its own.
TEST(AtExitManagerTest, RegisteringWithoutManagerDropsTheCallback) {
  std::string text;
  AtExitManager::RegisterCallback(&AppendA, &text);
  AtExitManager::ProcessCallbacksNow();
  { AtExitManager manager; }
  EXPECT_EQ("", text);
}

TEST(AtExitManagerTest, RunsNewestFirst) {
  std::string text;
  {
    AtExitManager manager;
    AtExitManager::RegisterCallback(&AppendA, &text);
    AtExitManager::RegisterCallback(&AppendB, &text);
    AtExitManager::RegisterCallback(&AppendC, &text);
    EXPECT_EQ("", text);
  }
  EXPECT_EQ("CBA", text);
}

TEST(AtExitManagerTest, NestedManagerHidesTheOuterOne) {
  std::string text;
  AtExitManager outer;
  AtExitManager::RegisterCallback(&AppendA, &text);
  {
    AtExitManager inner;
    AtExitManager::RegisterCallback(&AppendB, &text);
    AtExitManager::ProcessCallbacksNow();
    EXPECT_EQ("B", text);
    // Registered after processing finished, so the inner manager's destructor runs it before the
    // outer manager becomes the top again.
    AtExitManager::RegisterCallback(&AppendC, &text);
  }
  EXPECT_EQ("BC", text);
  AtExitManager::ProcessCallbacksNow();
  EXPECT_EQ("BCA", text);
}

TEST(AtExitManagerTest, CallbackRegisteredWhileRunningIsFreedUnrun) {
  g_late_ran = false;
  g_late_destroyed = false;
  {
    AtExitManager manager;
    AtExitManager::RegisterCallback(&RegisterLateTask, nullptr);
  }
  EXPECT_FALSE(g_late_ran);
  EXPECT_TRUE(g_late_destroyed);
}

}  // namespace
}  // namespace base
