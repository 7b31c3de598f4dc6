#include "desktop/launcher/installer/service/pref_store_factory.h"

#include <windows.h>

#include <memory>
#include <string>

#include "base/at_exit.h"
#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/synchronization/waitable_event.h"
#include "base/threading/platform_thread.h"
#include "base/threading/sequenced_worker_pool.h"
#include "base/values.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

std::string ReadContents(const base::FilePath& path) {
  std::string contents;
  base::ReadFileToString(path, &contents);
  return contents;
}

// Runs the factory's at-exit shutdown at the end of each test (before the
// message loop goes), so every test starts with a fresh factory.
class PrefStoreFactoryTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp_dir_.CreateUniqueTempDir()); }

  base::FilePath PathOf(const char* name) const {
    return temp_dir_.GetPath().AppendASCII(name);
  }

  base::MessageLoop message_loop_;
  std::unique_ptr<base::AtExitManager> exit_manager_{new base::AtExitManager};
  base::ScopedTempDir temp_dir_;
};

TEST_F(PrefStoreFactoryTest, StoreIsReadWhenReturned) {
  ASSERT_EQ(15, base::WriteFile(PathOf("a.json"), "{\"x\": {\"y\": 3}}", 15));
  PrefStoreFactory* factory = PrefStoreFactory::GetInstance();
  EXPECT_EQ(factory, PrefStoreFactory::GetInstance());

  scoped_refptr<JsonPrefStore> store =
      factory->CreatePrefStore(PathOf("a.json").value());
  EXPECT_TRUE(store->IsInitializationComplete());
  EXPECT_EQ(PersistentPrefStore::PREF_READ_ERROR_NONE, store->GetReadError());
  const base::Value* value = nullptr;
  int y = 0;
  ASSERT_TRUE(store->GetValue("x.y", &value));
  EXPECT_TRUE(value->GetAsInteger(&y));
  EXPECT_EQ(3, y);

  scoped_refptr<JsonPrefStore> missing =
      factory->CreatePrefStore(PathOf("missing.json").value());
  EXPECT_EQ(PersistentPrefStore::PREF_READ_ERROR_NO_FILE,
            missing->GetReadError());
  EXPECT_FALSE(missing->ReadOnly());
}

TEST_F(PrefStoreFactoryTest, FilesShareTheOneNamedPoolThread) {
  base::SequencedWorkerPool* pool =
      PrefStoreFactory::GetInstance()->pool_for_testing();
  struct Seen {
    DWORD thread_id = 0;
    std::string thread_name;
  };
  Seen seen[2];
  const char* files[2] = {"a.json", "b.json"};
  for (int i = 0; i < 2; ++i) {
    base::RunLoop run_loop;
    Seen* out = &seen[i];
    JsonPrefStore::GetTaskRunnerForFile(PathOf(files[i]), pool)
        ->PostTaskAndReply(FROM_HERE, base::Bind([out]() {
                             out->thread_id = ::GetCurrentThreadId();
                             out->thread_name = base::PlatformThread::GetName();
                           }),
                           run_loop.QuitClosure());
    run_loop.Run();
  }
  EXPECT_NE(0u, seen[0].thread_id);
  EXPECT_EQ(seen[0].thread_id, seen[1].thread_id);
  EXPECT_EQ(0u, seen[0].thread_name.find("PrefsTaskPoolWorker1/"))
      << seen[0].thread_name;
}

// Releases a task that holds the pool's only worker once shutdown waits.
class ReleaseWhenShutdownWaits
    : public base::SequencedWorkerPool::TestingObserver {
 public:
  explicit ReleaseWhenShutdownWaits(base::WaitableEvent* event)
      : event_(event) {}
  void WillWaitForShutdown() override { event_->Signal(); }

 private:
  base::WaitableEvent* event_;
};

// A store's pending write, still queued behind a busy worker when the
// at-exit shutdown starts, is on disk when it ends. Tasks that do not block
// shutdown run too only with the wait-at-exit flag.
TEST_F(PrefStoreFactoryTest, AtExitFinishesQueuedWrites) {
  struct Case {
    const char* name;
    bool wait_at_exit;
  };
  const Case kCases[] = {{"shutdown only", false}, {"wait at exit", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const base::FilePath path = PathOf(c.wait_at_exit ? "w.json" : "s.json");
    PrefStoreFactory* factory = PrefStoreFactory::GetInstance();
    factory->set_wait_at_exit(c.wait_at_exit);
    base::SequencedWorkerPool* pool = factory->pool_for_testing();

    base::WaitableEvent release_worker(true, false);
    ReleaseWhenShutdownWaits observer(&release_worker);
    if (c.wait_at_exit) {
      // Shutdown is reached only after the wait, so release the worker from
      // an at-exit callback that runs before the factory's (newer first).
      base::AtExitManager::RegisterTask(base::Bind(
          [](base::WaitableEvent* event) { event->Signal(); },
          &release_worker));
    } else {
      pool->SetTestingObserverForTesting(&observer);
    }
    pool->PostWorkerTask(FROM_HERE,
                         base::Bind([](base::WaitableEvent* event) {
                           event->Wait();
                         },
                         &release_worker));

    scoped_refptr<JsonPrefStore> store =
        factory->CreatePrefStore(path.value());
    store->SetValue("done", std::unique_ptr<base::Value>(
                                new base::FundamentalValue(true)),
                    WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
    store = nullptr;  // Commits: the write is queued behind the blocker.

    bool skippable_ran = false;
    pool->PostWorkerTaskWithShutdownBehavior(
        FROM_HERE, base::Bind([](bool* ran) { *ran = true; }, &skippable_ran),
        base::SequencedWorkerPool::SKIP_ON_SHUTDOWN);

    exit_manager_.reset();
    exit_manager_.reset(new base::AtExitManager);

    EXPECT_EQ("{\"done\":true}", ReadContents(path));
    EXPECT_EQ(c.wait_at_exit, skippable_ran);
  }
}

TEST_F(PrefStoreFactoryTest, StoreOutlivingFactoryStillWrites) {
  scoped_refptr<JsonPrefStore> store =
      PrefStoreFactory::GetInstance()->CreatePrefStore(
          PathOf("late.json").value());
  exit_manager_.reset();
  exit_manager_.reset(new base::AtExitManager);
  // The pool refuses the write now: it is done on this thread instead.
  store->SetValue("late", std::unique_ptr<base::Value>(
                              new base::FundamentalValue(1)),
                  WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
  store = nullptr;
  EXPECT_EQ("{\"late\":1}", ReadContents(PathOf("late.json")));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
