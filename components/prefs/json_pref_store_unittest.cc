/*
 * Tests JsonPrefStore on Windows against real files in a temporary folder, while every file task
 * waits in a queue that the test drains by hand. Each store comes from the fixture with a manual
 * commit timer, so a write happens only when the test fires the timer, calls CommitPendingWrite or
 * drops the store, and then runs the queued tasks. Observers and error delegates record what the
 * store reports. A holding filter and a fake clock let the filter callback and the write-count
 * recorder be driven step by step.
 */
#include "components/prefs/json_pref_store.h"

#include <windows.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/files/important_file_writer_test_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/values.h"
#include "gtest/gtest.h"

namespace {

// Keeps posted file tasks until the test runs them on its own thread.
class QueuedTaskRunner : public base::SequencedTaskRunner {
 public:
  // posted_ counts accepted posts only, so a test can tell whether the store asked for any file
  // work at all; a refused post leaves it unchanged.
  QueuedTaskRunner() : posted_(0), refuse_(false) {}

  // The delay is ignored: a task waits in the queue until RunPendingTasks, whatever delay it was
  // posted with.
  bool PostDelayedTask(const tracked_objects::Location&,
                       const base::Closure& task,
                       base::TimeDelta) override {
    // Returning false makes the store see a failed post, as from a runner that no longer takes
    // work.
    if (refuse_)
      return false;
    tasks_.push_back(task);
    ++posted_;
    return true;
  }
  bool PostNonNestableDelayedTask(const tracked_objects::Location& from_here,
                                  const base::Closure& task,
                                  base::TimeDelta delay) override {
    return PostDelayedTask(from_here, task, delay);
  }
  // Queued tasks run on the test thread, so this answers true.
  bool RunsTasksOnCurrentThread() const override { return true; }

  void RunPendingTasks() {
    // Loops until the queue is empty, so a task posted by a running task also runs before this
    // returns.
    while (!tasks_.empty()) {
      // Copied before the pop, since popping destroys the queued closure.
      base::Closure task = tasks_.front();
      tasks_.pop_front();
      task.Run();
    }
  }

  int posted() const { return posted_; }
  // Refuse tasks from now on, as a shut-down pool does.
  void set_refuse(bool refuse) { refuse_ = refuse; }

 private:
  ~QueuedTaskRunner() override = default;

  std::deque<base::Closure> tasks_;
  int posted_;
  bool refuse_;
};

// Records notifications in arrival order, so tests can compare the whole sequence of changed keys
// and initialisation results.
class RecordingObserver : public PrefStore::Observer {
 public:
  void OnPrefValueChanged(const std::string& key) override {
    changed_keys.push_back(key);
  }
  void OnInitializationCompleted(bool succeeded) override {
    initialization_results.push_back(succeeded);
  }

  std::vector<std::string> changed_keys;
  std::vector<bool> initialization_results;
};

class RecordingErrorDelegate : public PersistentPrefStore::ReadErrorDelegate {
 public:
  // Both pointers must outlive the delegate; the destructor sets |destroyed| so a test can see
  // when the store let go of it.
  RecordingErrorDelegate(std::vector<int>* errors, bool* destroyed)
      : errors_(errors), destroyed_(destroyed) {}
  ~RecordingErrorDelegate() override { *destroyed_ = true; }
  void OnError(PersistentPrefStore::PrefReadError read_error) override {
    errors_->push_back(read_error);
  }

 private:
  std::vector<int>* errors_;
  bool* destroyed_;
};

std::unique_ptr<base::Value> Int(int value) {
  return std::unique_ptr<base::Value>(new base::FundamentalValue(value));
}

std::unique_ptr<base::Value> Str(const char* value) {
  return std::unique_ptr<base::Value>(new base::StringValue(value));
}

std::string ReadContents(const base::FilePath& path) {
  std::string contents;
  base::ReadFileToString(path, &contents);
  return contents;
}

void WriteContents(const base::FilePath& path, const std::string& contents) {
  // As an ASSERT inside a void helper, a short write ends only this helper; the calling test goes
  // on with a bad file.
  ASSERT_EQ(static_cast<int>(contents.size()),
            base::WriteFile(path, contents.data(),
                            static_cast<int>(contents.size())));
}

class JsonPrefStoreTest : public testing::Test {
 protected:
  // Each test gets a fresh folder and queue, so files and posted counts never carry over between
  // tests.
  void SetUp() override {
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    path_ = temp_dir_.GetPath().AppendASCII("prefs.json");
    file_runner_ = new QueuedTaskRunner;
  }

  // A store on |path| whose commit timer is |timer_|.
  scoped_refptr<JsonPrefStore> NewStore(
      const base::FilePath& path,
      std::unique_ptr<PrefFilter> filter = nullptr) {
    // Every store of a test shares |file_runner_|, so posted() counts tasks from all of them
    // together.
    scoped_refptr<JsonPrefStore> store =
        new JsonPrefStore(path, file_runner_, std::move(filter));
    // The fixture's timer outlives the stores, which are locals of each test.
    store->SetWriterTimerForTesting(&timer_);
    return store;
  }

  // Gives the test thread a message loop; the commit timer and the replies to asynchronous reads
  // need one.
  base::MessageLoop message_loop_;
  base::ScopedTempDir temp_dir_;
  base::FilePath path_;
  scoped_refptr<QueuedTaskRunner> file_runner_;
  base::ManualCommitTimer timer_;
};

// What each kind of file gives: the error, the store's state, the file moved
// aside, and whether a later change is written.
TEST_F(JsonPrefStoreTest, ReadErrorsAndResultingState) {
  struct Case {
    const char* name;
    const char* contents;  // Null: no file.
    PersistentPrefStore::PrefReadError error;
    bool read_only;
    bool moved_aside;
  };
  // A parse error moves the file to prefs.bad beside it; a root that is valid JSON but not a
  // dictionary leaves the file in place, makes the store read-only, and the later write leaves the
  // content untouched.
  const Case kCases[] = {
      {"missing", nullptr, PersistentPrefStore::PREF_READ_ERROR_NO_FILE,
       false, false},
      {"empty", "", PersistentPrefStore::PREF_READ_ERROR_JSON_PARSE, false,
       true},
      {"not json", "{\"a\": 1", PersistentPrefStore::PREF_READ_ERROR_JSON_PARSE,
       false, true},
      {"list root", "[]", PersistentPrefStore::PREF_READ_ERROR_JSON_TYPE, true,
       false},
      {"string root", "\"text\"",
       PersistentPrefStore::PREF_READ_ERROR_JSON_TYPE, true, false},
      {"dictionary", "{\"a\": {\"b\": 1}}",
       PersistentPrefStore::PREF_READ_ERROR_NONE, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    base::FilePath dir;
    // Each case gets its own folder so a prefs.bad left by an earlier case can't turn a parse
    // error into JSON_REPEAT.
    ASSERT_TRUE(base::CreateTemporaryDirInDir(temp_dir_.GetPath(), L"case",
                                              &dir));
    const base::FilePath path = dir.AppendASCII("prefs.json");
    const base::FilePath bad = dir.AppendASCII("prefs.bad");
    if (c.contents)
      WriteContents(path, c.contents);

    scoped_refptr<JsonPrefStore> store = NewStore(path);
    RecordingObserver observer;
    store->AddObserver(&observer);
    EXPECT_EQ(c.error, store->ReadPrefs());
    EXPECT_EQ(c.error, store->GetReadError());
    EXPECT_EQ(c.read_only, store->ReadOnly());
    // Every case here counts as initialised, even a missing or unreadable file, and observers hear
    // success exactly once.
    EXPECT_TRUE(store->IsInitializationComplete());
    EXPECT_EQ(std::vector<bool>{true}, observer.initialization_results);
    EXPECT_EQ(c.moved_aside, base::PathExists(bad));
    if (c.moved_aside)
      EXPECT_EQ(c.contents, ReadContents(bad));

    // Taken before the change, so a read-only store is shown to post no write at all.
    const int posted_before = file_runner_->posted();
    store->SetValue("new", Int(7), WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
    // CommitPendingWrite only posts the write; running the queue performs it.
    store->CommitPendingWrite();
    file_runner_->RunPendingTasks();
    if (c.read_only) {
      EXPECT_EQ(posted_before, file_runner_->posted());
      EXPECT_EQ(c.contents, ReadContents(path));
    } else if (c.error == PersistentPrefStore::PREF_READ_ERROR_NONE) {
      // After a good read the new key joins the existing values, written without spaces and in key
      // order.
      EXPECT_EQ("{\"a\":{\"b\":1},\"new\":7}", ReadContents(path));
    } else {
      // After no file or a parse error the store starts empty, so the file holds only the new key.
      EXPECT_EQ("{\"new\":7}", ReadContents(path));
    }
    store->RemoveObserver(&observer);
  }
}

TEST_F(JsonPrefStoreTest, ParseErrorTwiceGivesRepeatAndKeepsNewestBadFile) {
  const base::FilePath bad = temp_dir_.GetPath().AppendASCII("prefs.bad");
  WriteContents(path_, "first garbage");
  // The unparsable file is moved aside, which leaves path_ free.
  EXPECT_EQ(PersistentPrefStore::PREF_READ_ERROR_JSON_PARSE,
            NewStore(path_)->ReadPrefs());
  EXPECT_FALSE(base::PathExists(path_));

  // With prefs.bad already present the error becomes JSON_REPEAT, and the moved-aside file now
  // holds the newer content.
  WriteContents(path_, "second garbage");
  EXPECT_EQ(PersistentPrefStore::PREF_READ_ERROR_JSON_REPEAT,
            NewStore(path_)->ReadPrefs());
  EXPECT_EQ("second garbage", ReadContents(bad));
}

TEST_F(JsonPrefStoreTest, LockedFileGivesReadOnlyStore) {
  WriteContents(path_, "{\"a\": 1}");
  // Share mode 0 denies any other open while |held| is open, which the read reports as
  // FILE_LOCKED.
  HANDLE held = ::CreateFileW(path_.value().c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  scoped_refptr<JsonPrefStore> store = NewStore(path_);
  EXPECT_EQ(PersistentPrefStore::PREF_READ_ERROR_FILE_LOCKED,
            store->ReadPrefs());
  ::CloseHandle(held);
  EXPECT_TRUE(store->ReadOnly());
  store->SetValue("a", Int(2), WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
  // Dropping the last reference of a read-only store posts no write, so the file keeps its old
  // content.
  store = nullptr;
  EXPECT_EQ(0, file_runner_->posted());
  EXPECT_EQ("{\"a\": 1}", ReadContents(path_));
}

TEST_F(JsonPrefStoreTest, FolderInPlaceOfFileGivesReadOnlyStore) {
  ASSERT_TRUE(base::CreateDirectory(path_));
  scoped_refptr<JsonPrefStore> store = NewStore(path_);
  // Opening a folder as a file is refused with access denied.
  EXPECT_EQ(PersistentPrefStore::PREF_READ_ERROR_ACCESS_DENIED,
            store->ReadPrefs());
  EXPECT_TRUE(store->ReadOnly());
  EXPECT_TRUE(base::DirectoryExists(path_));
}

TEST_F(JsonPrefStoreTest, EmptyPathIsNotSpecifiedAndReadOnly) {
  // An empty path can't be read or written: the error is FILE_NOT_SPECIFIED and the store is
  // read-only.
  scoped_refptr<JsonPrefStore> store = NewStore(base::FilePath());
  EXPECT_EQ(PersistentPrefStore::PREF_READ_ERROR_FILE_NOT_SPECIFIED,
            store->ReadPrefs());
  EXPECT_TRUE(store->ReadOnly());

  std::vector<int> errors;
  bool destroyed = false;
  store = NewStore(base::FilePath());
  // No queued task is run, so the delegate is told during the call; 9 is the value of
  // PREF_READ_ERROR_FILE_NOT_SPECIFIED.
  store->ReadPrefsAsync(std::unique_ptr<PersistentPrefStore::ReadErrorDelegate>(
      new RecordingErrorDelegate(&errors, &destroyed)));
  EXPECT_EQ(std::vector<int>{9}, errors);
}

// A file in a folder that does not exist: the store is not initialised, and
// writes fail without creating anything.
TEST_F(JsonPrefStoreTest, MissingFolderLeavesStoreUninitialised) {
  const base::FilePath path =
      temp_dir_.GetPath().AppendASCII("missing").AppendASCII("prefs.json");
  scoped_refptr<JsonPrefStore> store = NewStore(path);
  RecordingObserver observer;
  store->AddObserver(&observer);
  // The missing folder still reads as NO_FILE, yet unlike a missing file in an existing folder the
  // store stays uninitialised and observers hear failure.
  EXPECT_EQ(PersistentPrefStore::PREF_READ_ERROR_NO_FILE, store->ReadPrefs());
  EXPECT_FALSE(store->IsInitializationComplete());
  EXPECT_FALSE(store->ReadOnly());
  EXPECT_EQ(std::vector<bool>{false}, observer.initialization_results);

  store->SetValue("a", Int(1), WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
  store->CommitPendingWrite();
  file_runner_->RunPendingTasks();
  // The write fails rather than creating the folder.
  EXPECT_FALSE(base::PathExists(path.DirName()));
  store->RemoveObserver(&observer);
}

TEST_F(JsonPrefStoreTest, ChangesWithinOneIntervalMakeOneWrite) {
  scoped_refptr<JsonPrefStore> store = NewStore(path_);
  RecordingObserver observer;
  store->AddObserver(&observer);
  ASSERT_EQ(PersistentPrefStore::PREF_READ_ERROR_NO_FILE, store->ReadPrefs());

  // Each change notifies observers, while the writes wait behind the one commit timer.
  for (int i = 0; i < 10; ++i) {
    store->SetValue("counter", Int(i),
                    WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
  }
  EXPECT_EQ(10u, observer.changed_keys.size());
  ASSERT_TRUE(timer_.IsRunning());
  EXPECT_EQ(0, file_runner_->posted());
  // Firing the timer posts a single write carrying the latest value, 9.
  timer_.Fire();
  file_runner_->RunPendingTasks();
  EXPECT_EQ(1, file_runner_->posted());
  EXPECT_EQ("{\"counter\":9}", ReadContents(path_));

  // An equal value changes nothing and writes nothing.
  store->SetValue("counter", Int(9),
                  WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
  store->SetValueSilently("counter", Int(9),
                          WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
  EXPECT_FALSE(timer_.IsRunning());
  EXPECT_EQ(10u, observer.changed_keys.size());
  // With nothing pending, a commit posts nothing: posted() stays 1.
  store->CommitPendingWrite();
  EXPECT_EQ(1, file_runner_->posted());
  store->RemoveObserver(&observer);
}

TEST_F(JsonPrefStoreTest, LossyChangeWaitsForCommitOrOrdinaryChange) {
  scoped_refptr<JsonPrefStore> store = NewStore(path_);
  store->ReadPrefs();
  // A lossy change is stored but starts no timer; it waits for a commit or an ordinary write.
  store->SetValue("lossy", Int(1), WriteablePrefStore::LOSSY_PREF_WRITE_FLAG);
  EXPECT_FALSE(timer_.IsRunning());
  store->CommitPendingWrite();
  file_runner_->RunPendingTasks();
  EXPECT_EQ("{\"lossy\":1}", ReadContents(path_));

  // Carried by the next ordinary write.
  store->SetValue("lossy", Int(2), WriteablePrefStore::LOSSY_PREF_WRITE_FLAG);
  EXPECT_FALSE(timer_.IsRunning());
  // The ordinary change starts the timer, and its write carries the waiting lossy value 2 as well.
  store->SetValue("plain", Int(3), WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
  timer_.Fire();
  file_runner_->RunPendingTasks();
  EXPECT_EQ("{\"lossy\":2,\"plain\":3}", ReadContents(path_));

  // Nothing lossy is left: a commit writes nothing more.
  store->CommitPendingWrite();
  // One write per commit or fired timer: the first commit and the timer make 2.
  EXPECT_EQ(2, file_runner_->posted());
}

TEST_F(JsonPrefStoreTest, DestroyingStoreWritesPendingChange) {
  scoped_refptr<JsonPrefStore> store = NewStore(path_);
  store->ReadPrefs();
  store->SetValue("a", Str("kept"), WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
  // Dropping the last reference with a change pending posts the write on the file runner; it lands
  // once the queue runs.
  store = nullptr;
  EXPECT_EQ(1, file_runner_->posted());
  file_runner_->RunPendingTasks();
  EXPECT_EQ("{\"a\":\"kept\"}", ReadContents(path_));
}

TEST_F(JsonPrefStoreTest, DottedPathsAndObservers) {
  WriteContents(path_, "{\"keep\": true}");
  scoped_refptr<JsonPrefStore> store = NewStore(path_);
  RecordingObserver observer;
  store->AddObserver(&observer);
  ASSERT_EQ(PersistentPrefStore::PREF_READ_ERROR_NONE, store->ReadPrefs());

  // Setting a dotted key builds the missing dictionaries a and a.b on the way.
  store->SetValue("a.b.c", Int(1), WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
  const base::Value* value = nullptr;
  ASSERT_TRUE(store->GetValue("a.b", &value));
  EXPECT_TRUE(value->IsType(base::Value::TYPE_DICTIONARY));
  // A null |result| only tests whether the key exists.
  EXPECT_TRUE(store->GetValue("a.b.c", nullptr));
  EXPECT_FALSE(store->GetValue("a.x", nullptr));

  store->SetValueSilently("quiet", Int(2),
                          WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
  // Removing an absent key notifies nobody, so changed_keys shows a.b.c only for its set and its
  // removal.
  store->RemoveValue("absent.key", WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
  store->RemoveValue("a.b.c", WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
  EXPECT_FALSE(store->GetValue("a.b.c", nullptr));

  base::Value* mutable_value = nullptr;
  ASSERT_TRUE(store->GetMutableValue("quiet", &mutable_value));
  base::DictionaryValue* root = nullptr;
  // The value at quiet is the stored integer, not a dictionary.
  ASSERT_FALSE(mutable_value->GetAsDictionary(&root));
  store->SetValue("list", std::unique_ptr<base::Value>(new base::ListValue),
                  WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
  ASSERT_TRUE(store->GetMutableValue("list", &mutable_value));
  base::ListValue* list = nullptr;
  ASSERT_TRUE(mutable_value->GetAsList(&list));
  // Changing the value in place notifies nobody; ReportValueChanged does that and schedules the
  // write.
  list->AppendInteger(5);
  store->ReportValueChanged("list",
                            WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);

  EXPECT_EQ((std::vector<std::string>{"a.b.c", "a.b.c", "list", "list"}),
            observer.changed_keys);
  timer_.Fire();
  file_runner_->RunPendingTasks();
  // The emptied dictionaries a and a.b are gone after a.b.c was removed, and the list shows the
  // in-place append.
  EXPECT_EQ("{\"keep\":true,\"list\":[5],\"quiet\":2}", ReadContents(path_));
  store->RemoveObserver(&observer);
}

TEST_F(JsonPrefStoreTest, AsyncReadReportsErrorThenInitialises) {
  scoped_refptr<JsonPrefStore> store = NewStore(path_);
  RecordingObserver observer;
  store->AddObserver(&observer);
  std::vector<int> errors;
  bool destroyed = false;
  // The read is posted to the file runner; the store stays uninitialised until the task runs and
  // its reply runs on the message loop.
  store->ReadPrefsAsync(std::unique_ptr<PersistentPrefStore::ReadErrorDelegate>(
      new RecordingErrorDelegate(&errors, &destroyed)));
  EXPECT_FALSE(store->IsInitializationComplete());

  file_runner_->RunPendingTasks();
  // The reply comes back to the test thread, hence the run loop after draining the queue.
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(store->IsInitializationComplete());
  EXPECT_EQ(std::vector<int>{PersistentPrefStore::PREF_READ_ERROR_NO_FILE},
            errors);
  EXPECT_EQ(std::vector<bool>{true}, observer.initialization_results);
  store->RemoveObserver(&observer);
}

TEST_F(JsonPrefStoreTest, RefusingRunnerReadsAndWritesOnCallingThread) {
  WriteContents(path_, "{\"a\": 1}");
  // Every post is now refused, so the store does its file work on the calling thread.
  file_runner_->set_refuse(true);
  scoped_refptr<JsonPrefStore> store = NewStore(path_);
  store->ReadPrefsAsync(nullptr);
  // Initialised without running any task: the read happened inside ReadPrefsAsync.
  EXPECT_TRUE(store->IsInitializationComplete());
  EXPECT_TRUE(store->GetValue("a", nullptr));
  store->SetValue("b", Int(2), WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
  // The write also happens at once on destruction, since the queue is never run.
  store = nullptr;
  EXPECT_EQ("{\"a\":1,\"b\":2}", ReadContents(path_));
}

TEST_F(JsonPrefStoreTest, AsyncReadReplyToDestroyedStoreIsDropped) {
  WriteContents(path_, "{\"a\": 1}");
  scoped_refptr<JsonPrefStore> store = NewStore(path_);
  std::vector<int> errors;
  bool destroyed = false;
  store->ReadPrefsAsync(std::unique_ptr<PersistentPrefStore::ReadErrorDelegate>(
      new RecordingErrorDelegate(&errors, &destroyed)));
  // Destroying the store before its read finishes destroys the delegate with it.
  store = nullptr;
  EXPECT_TRUE(destroyed);
  file_runner_->RunPendingTasks();
  // The queued read and its reply still run but reach no store: no error is recorded and nothing
  // is written.
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ("{\"a\": 1}", ReadContents(path_));
}

// Files that can be read but not replaced: the write fails and the file
// keeps its content; the store keeps its values.
TEST_F(JsonPrefStoreTest, UnwritableFileKeepsOldContent) {
  struct Case {
    const char* name;
    bool read_only_attribute;
  };
  // A read-only attribute, and a handle sharing reading and writing but not deletion, each let the
  // file be read but not replaced.
  const Case kCases[] = {{"read-only attribute", true},
                         {"held open without share-delete", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteContents(path_, "{\"a\": 1}");
    scoped_refptr<JsonPrefStore> store = NewStore(path_);
    ASSERT_EQ(PersistentPrefStore::PREF_READ_ERROR_NONE, store->ReadPrefs());
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.read_only_attribute) {
      ASSERT_TRUE(::SetFileAttributesW(path_.value().c_str(),
                                       FILE_ATTRIBUTE_READONLY));
    } else {
      held = ::CreateFileW(path_.value().c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(INVALID_HANDLE_VALUE, held);
    }
    store->SetValue("a", Int(2), WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
    store->CommitPendingWrite();
    file_runner_->RunPendingTasks();
    if (held != INVALID_HANDLE_VALUE)
      ::CloseHandle(held);
    ::SetFileAttributesW(path_.value().c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ("{\"a\": 1}", ReadContents(path_));
    const base::Value* value = nullptr;
    int a = 0;
    // The failed write doesn't undo the change held in memory.
    ASSERT_TRUE(store->GetValue("a", &value));
    EXPECT_TRUE(value->GetAsInteger(&a));
    EXPECT_EQ(2, a);
  }
}

TEST_F(JsonPrefStoreTest, WriteAfterFolderDisappearsFailsQuietly) {
  const base::FilePath dir = temp_dir_.GetPath().AppendASCII("profile");
  ASSERT_TRUE(base::CreateDirectory(dir));
  const base::FilePath path = dir.AppendASCII("prefs.json");
  WriteContents(path, "{\"a\": 1}");
  scoped_refptr<JsonPrefStore> store = NewStore(path);
  ASSERT_EQ(PersistentPrefStore::PREF_READ_ERROR_NONE, store->ReadPrefs());
  // Deleting the folder after the read makes the later write fail, and the folder must not come
  // back.
  ASSERT_TRUE(base::DeleteFile(dir, true));
  store->SetValue("a", Int(2), WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
  store = nullptr;
  file_runner_->RunPendingTasks();
  EXPECT_FALSE(base::PathExists(dir));
}

// A filter that holds the loaded values until told to pass them on.
class HoldingFilter : public PrefFilter {
 public:
  explicit HoldingFilter(int* serialized) : serialized_(serialized) {}

  // Keeps the callback and values instead of running it, so loading stays incomplete until the
  // test calls it.
  void FilterOnLoad(const PostFilterOnLoadCallback& callback,
                    std::unique_ptr<base::DictionaryValue> contents) override {
    held_callback = callback;
    held_contents = std::move(contents);
  }
  void FilterUpdate(const std::string& path) override {}
  // Counts serializations, letting the test see the filter run once per write.
  void FilterSerializeData(base::DictionaryValue* contents) override {
    ++*serialized_;
  }

  PostFilterOnLoadCallback held_callback;
  std::unique_ptr<base::DictionaryValue> held_contents;

 private:
  int* serialized_;
};

TEST_F(JsonPrefStoreTest, FilterDelaysInitialisationAndMayAskForWrite) {
  WriteContents(path_, "{\"a\": 1}");
  int serialized = 0;
  HoldingFilter* filter = new HoldingFilter(&serialized);
  scoped_refptr<JsonPrefStore> store =
      NewStore(path_, std::unique_ptr<PrefFilter>(filter));
  // With the filter holding the values, the synchronous read can't finish and reports
  // ASYNCHRONOUS_TASK_INCOMPLETE.
  EXPECT_EQ(PersistentPrefStore::PREF_READ_ERROR_ASYNCHRONOUS_TASK_INCOMPLETE,
            store->ReadPrefs());
  EXPECT_FALSE(store->IsInitializationComplete());
  ASSERT_TRUE(filter->held_contents);

  filter->held_contents->SetInteger("added", 2);
  // Passing true as schedule_write makes the store start the commit timer, so the key the filter
  // added reaches the file.
  filter->held_callback.Run(std::move(filter->held_contents), true);
  EXPECT_TRUE(store->IsInitializationComplete());
  // The read error becomes NONE once the filter hands the values back.
  EXPECT_EQ(PersistentPrefStore::PREF_READ_ERROR_NONE, store->GetReadError());
  ASSERT_TRUE(timer_.IsRunning());
  timer_.Fire();
  file_runner_->RunPendingTasks();
  EXPECT_EQ(1, serialized);
  EXPECT_EQ("{\"a\":1,\"added\":2}", ReadContents(path_));
}

// The write-count recorder with a clock the test moves.
base::Time g_now;
// Handed to the recorder as its clock, so each test step sets the time through g_now.
base::Time FakeNow() {
  return g_now;
}

TEST(JsonPrefStoreWriteCountTest, ReportsPerWholeInterval) {
  g_now = base::Time::Now();
  const base::Time start = g_now;
  JsonPrefStore::WriteCountHistogram recorder(
      base::TimeDelta::FromSeconds(10),
      base::FilePath(L"C:\\dir\\Local State"), &FakeNow);
  // The name takes the file's base name with its space turned into an underscore; 30 is the 300 s
  // report interval divided by the 10 s commit interval.
  EXPECT_EQ("Settings.JsonDataWriteCount.Local_State",
            recorder.histogram_name());
  EXPECT_EQ(30, recorder.max_sample());

  recorder.RecordWriteOccured();
  recorder.RecordWriteOccured();
  // Exactly one interval after the start is not more than it, so nothing is reported and both
  // writes stay counted.
  g_now = start + base::TimeDelta::FromSeconds(300);  // Not more than 300 s.
  recorder.ReportOutstandingWrites();
  EXPECT_EQ(2, recorder.writes_since_last_report());

  // 2.5 intervals later: reported, and advanced by two whole intervals.
  g_now = start + base::TimeDelta::FromSeconds(750);
  // At 750 s this call first reports the 2 pending writes plus a 0 for the second whole interval,
  // moving the report time by 2 × 300 = 600 s; then it counts this write as 1.
  recorder.RecordWriteOccured();
  EXPECT_EQ(1, recorder.writes_since_last_report());
  EXPECT_EQ(start + base::TimeDelta::FromSeconds(600),
            recorder.last_report_time());
}

}  // namespace
