/*
 * Tests ImportantFileWriter in two layers: the static atomic write, run on the calling thread with
 * one step of AtomicWriteSteps broken at a time, and the batching writer, whose commit timer is a
 * ManualCommitTimer and whose writes run on a real file thread. The batching tests wait for posted
 * writes and their replies with FlushFileThread. A final test runs a child writer process and
 * kills it at random moments to check the file is never left torn. Each fixture works in a fresh
 * temporary folder, and several tests use Windows calls to make the target read-only or hold it
 * open.
 */
#include "base/files/important_file_writer.h"

#include <windows.h>

#include <stdint.h>
#include <stdio.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_util.h"
#include "base/files/important_file_writer_test_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/utf_string_conversions.h"
#include "base/threading/platform_thread.h"
#include "base/threading/thread.h"
#include "gtest/gtest.h"
#include "test_fixtures/important_file_writer_child/numbered_document.h"
#include "testing/build_tree_path.h"

namespace base {
namespace {

// ReadFileToString's result is ignored, so a missing or unreadable file reads as an empty string,
// the same as an empty file.
std::string ReadContents(const FilePath& path) {
  std::string contents;
  ReadFileToString(path, &contents);
  return contents;
}

// The names of the entries of |dir|.
std::vector<FilePath> ListFolder(const FilePath& dir) {
  // Base names only, so results compare with a bare FilePath whatever the temporary folder is; the
  // listing is not recursive.
  std::vector<FilePath> entries;
  FileEnumerator enumerator(dir, false,
                            FileEnumerator::FILES | FileEnumerator::DIRECTORIES);
  for (FilePath entry = enumerator.Next(); !entry.empty();
       entry = enumerator.Next()) {
    entries.push_back(entry.BaseName());
  }
  return entries;
}

// Counts its calls so a test can tell which serializer the writer actually ran; it hands out the
// same data on every call.
class FakeSerializer : public ImportantFileWriter::DataSerializer {
 public:
  explicit FakeSerializer(const std::string& data)
      : data_(data), succeed_(true), calls_(0) {}

  bool SerializeData(std::string* output) override {
    ++calls_;
    *output = data_;
    // |output| is filled even when failing, so a writer that ignored the result would write the
    // data.
    return succeed_;
  }

  void set_succeed(bool succeed) { succeed_ = succeed; }
  int calls() const { return calls_; }

 private:
  std::string data_;
  bool succeed_;
  int calls_;
};

// A runner that refuses every task, as a shut-down pool does.
class RefusingTaskRunner : public SequencedTaskRunner {
 public:
  // Both post methods report failure, which makes the writer fall back to writing on the calling
  // thread, as RefusedPostWritesOnCallingThread checks.
  bool PostDelayedTask(const tracked_objects::Location&,
                       const Closure&,
                       TimeDelta) override {
    return false;
  }
  bool PostNonNestableDelayedTask(const tracked_objects::Location&,
                                  const Closure&,
                                  TimeDelta) override {
    return false;
  }
  bool RunsTasksOnCurrentThread() const override { return false; }

 private:
  // Private, so the runner is destroyed only when the last scoped_refptr to it releases it.
  ~RefusingTaskRunner() override = default;
};

// Atomic writes on the calling thread, including each failure.
class WriteFileAtomicallyTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fresh folder per test, so the listings below should hold nothing but the target.
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    path_ = temp_dir_.GetPath().AppendASCII("prefs.json");
  }

  ScopedTempDir temp_dir_;
  FilePath path_;
};

TEST_F(WriteFileAtomicallyTest, CreatesAndReplacesLeavingNoTemporaryFile) {
  ASSERT_TRUE(ImportantFileWriter::WriteFileAtomically(path_, "first"));
  EXPECT_EQ("first", ReadContents(path_));
  ASSERT_TRUE(ImportantFileWriter::WriteFileAtomically(path_, "second, longer"));
  EXPECT_EQ("second, longer", ReadContents(path_));
  // An empty string still replaces the file, leaving it zero bytes long.
  ASSERT_TRUE(ImportantFileWriter::WriteFileAtomically(path_, ""));
  EXPECT_EQ("", ReadContents(path_));
  // Exactly one entry: each write's temporary file was renamed onto the target, not left beside
  // it.
  EXPECT_EQ(std::vector<FilePath>{FilePath(L"prefs.json")},
            ListFolder(temp_dir_.GetPath()));
}

// Every step failing in turn: the code, the old content kept and the
// temporary file gone (also when it could not be opened).
TEST_F(WriteFileAtomicallyTest, EachFailingStepKeepsOldFileAndRemovesTemp) {
  using Steps = ImportantFileWriter::AtomicWriteSteps;
  // |break_step| swaps one member of the default steps for a failing lambda; lambdas without
  // captures convert to these function pointers.
  struct Case {
    const char* name;
    void (*break_step)(Steps* steps);
    ImportantFileWriter::TempFileFailure expected;
  };
  const Case kCases[] = {
      {"create",
       [](Steps* s) {
         s->create_temporary_file = [](const FilePath&, FilePath*) {
           return false;
         };
       },
       ImportantFileWriter::FAILED_CREATING},
      {"open",
       [](Steps* s) { s->open = [](const FilePath&) { return File(); }; },
       ImportantFileWriter::FAILED_OPENING},
      {"short write",
       [](Steps* s) {
         // Writes half the bytes and returns that count, so a short write must be reported like an
         // error, e.g. 5 of 11 bytes gives FAILED_WRITING.
         s->write = [](File* file, const char* data, int size) {
           return file->Write(0, data, size / 2);
         };
       },
       ImportantFileWriter::FAILED_WRITING},
      {"write error",
       [](Steps* s) {
         s->write = [](File*, const char*, int) { return -1; };
       },
       ImportantFileWriter::FAILED_WRITING},
      {"flush",
       [](Steps* s) { s->flush = [](File*) { return false; }; },
       ImportantFileWriter::FAILED_FLUSHING},
      {"replace",
       [](Steps* s) {
         s->replace = [](const FilePath&, const FilePath&) { return false; };
       },
       ImportantFileWriter::FAILED_RENAMING},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Resets the target to "old" each round, so one case cannot affect the next.
    ASSERT_TRUE(ImportantFileWriter::WriteFileAtomically(path_, "old"));
    Steps steps = ImportantFileWriter::DefaultAtomicWriteSteps();
    c.break_step(&steps);
    // TEMP_FILE_FAILURE_MAX is expected by no case, so a failure the writer never reports is
    // caught by the check below.
    ImportantFileWriter::TempFileFailure failure =
        ImportantFileWriter::TEMP_FILE_FAILURE_MAX;
    EXPECT_FALSE(ImportantFileWriter::WriteFileAtomicallyWithSteps(
        path_, "new content", steps, &failure));
    EXPECT_EQ(c.expected, failure);
    EXPECT_EQ("old", ReadContents(path_));
    // The temporary file is gone after every failure, including when it was created but could not
    // be opened.
    EXPECT_EQ(std::vector<FilePath>{FilePath(L"prefs.json")},
              ListFolder(temp_dir_.GetPath()));
  }
}

// The parent folder does not exist, so the very first step fails and the writer does not create
// the folder.
TEST_F(WriteFileAtomicallyTest, MissingFolderFailsToCreateTemporaryFile) {
  const FilePath missing =
      temp_dir_.GetPath().AppendASCII("gone").AppendASCII("prefs.json");
  ImportantFileWriter::TempFileFailure failure =
      ImportantFileWriter::TEMP_FILE_FAILURE_MAX;
  EXPECT_FALSE(ImportantFileWriter::WriteFileAtomicallyWithSteps(
      missing, "data", ImportantFileWriter::DefaultAtomicWriteSteps(),
      &failure));
  EXPECT_EQ(ImportantFileWriter::FAILED_CREATING, failure);
  EXPECT_FALSE(PathExists(missing.DirName()));
}

TEST_F(WriteFileAtomicallyTest, ReadOnlyTargetIsNotReplaced) {
  ASSERT_TRUE(ImportantFileWriter::WriteFileAtomically(path_, "old"));
  // A read-only target cannot be replaced, so the final rename step fails while the temporary file
  // was already written.
  ASSERT_TRUE(::SetFileAttributesW(path_.value().c_str(),
                                   FILE_ATTRIBUTE_READONLY));
  ImportantFileWriter::TempFileFailure failure =
      ImportantFileWriter::TEMP_FILE_FAILURE_MAX;
  EXPECT_FALSE(ImportantFileWriter::WriteFileAtomicallyWithSteps(
      path_, "new", ImportantFileWriter::DefaultAtomicWriteSteps(), &failure));
  EXPECT_EQ(ImportantFileWriter::FAILED_RENAMING, failure);
  EXPECT_EQ("old", ReadContents(path_));
  EXPECT_EQ(std::vector<FilePath>{FilePath(L"prefs.json")},
            ListFolder(temp_dir_.GetPath()));
  ::SetFileAttributesW(path_.value().c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WriteFileAtomicallyTest, TargetHeldOpenWithoutShareDeleteIsKept) {
  ASSERT_TRUE(ImportantFileWriter::WriteFileAtomically(path_, "old"));
  // Opened without FILE_SHARE_DELETE, so renaming over the target fails while this handle stays
  // open.
  HANDLE held = ::CreateFileW(path_.value().c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  ImportantFileWriter::TempFileFailure failure =
      ImportantFileWriter::TEMP_FILE_FAILURE_MAX;
  EXPECT_FALSE(ImportantFileWriter::WriteFileAtomicallyWithSteps(
      path_, "new", ImportantFileWriter::DefaultAtomicWriteSteps(), &failure));
  EXPECT_EQ(ImportantFileWriter::FAILED_RENAMING, failure);
  ::CloseHandle(held);
  EXPECT_EQ("old", ReadContents(path_));
  EXPECT_EQ(std::vector<FilePath>{FilePath(L"prefs.json")},
            ListFolder(temp_dir_.GetPath()));
}

// The batching writer, with writes on a real file thread.
class ImportantFileWriterTest : public testing::Test {
 protected:
  ImportantFileWriterTest() : file_thread_("important file thread") {}

  void SetUp() override {
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    path_ = temp_dir_.GetPath().AppendASCII("state.json");
    // The writer gets this thread's task runner, so the thread must run before any writer is made.
    ASSERT_TRUE(file_thread_.Start());
  }

  // Runs everything posted to the file thread so far, and the replies.
  void FlushFileThread() {
    RunLoop run_loop;
    file_thread_.task_runner()->PostTaskAndReply(
        FROM_HERE, Bind([]() {}), run_loop.QuitClosure());
    run_loop.Run();
  }

  // Declared first so RunLoop has a message loop on this thread; the file thread, declared last,
  // is destroyed first, so its writes stop before the temporary folder is deleted.
  MessageLoop message_loop_;
  ScopedTempDir temp_dir_;
  FilePath path_;
  Thread file_thread_;
};

TEST_F(ImportantFileWriterTest, ScheduledWritesAreBatchedIntoOne) {
  ImportantFileWriter writer(path_, file_thread_.task_runner());
  ManualCommitTimer timer;
  writer.SetTimerForTesting(&timer);
  FakeSerializer first("first");
  FakeSerializer latest("latest");

  EXPECT_FALSE(writer.HasPendingWrite());
  writer.ScheduleWrite(&first);
  // Scheduling again while pending replaces the serializer and does not restart the timer, hence
  // one start below.
  writer.ScheduleWrite(&latest);
  EXPECT_TRUE(writer.HasPendingWrite());
  EXPECT_EQ(1, timer.starts());
  // The writer's default commit interval, as the timer recorded it.
  EXPECT_EQ(TimeDelta::FromMilliseconds(10000), timer.delay());

  bool written = false;
  writer.RegisterOnNextSuccessfulWriteCallback(
      Bind([](bool* flag) { *flag = true; }, &written));
  // Runs the writer's scheduled task on this thread; serialization happens here and the write is
  // posted to the file thread.
  timer.Fire();
  EXPECT_FALSE(writer.HasPendingWrite());
  FlushFileThread();

  // Only the latest serializer is asked for data, once, at commit time.
  EXPECT_EQ(0, first.calls());
  EXPECT_EQ(1, latest.calls());
  EXPECT_EQ("latest", ReadContents(path_));
  EXPECT_TRUE(written);

  // The serializer was forgotten: a new interval needs a new schedule.
  writer.DoScheduledWrite();
  // Still one call: after the commit the writer holds no serializer.
  EXPECT_EQ(1, latest.calls());
}

TEST_F(ImportantFileWriterTest, FailedSerializationWritesNothing) {
  ImportantFileWriter writer(path_, file_thread_.task_runner());
  ManualCommitTimer timer;
  writer.SetTimerForTesting(&timer);
  FakeSerializer serializer("data");
  // The serializer fails, so no write is posted and the target is never created.
  serializer.set_succeed(false);
  writer.ScheduleWrite(&serializer);
  timer.Fire();
  FlushFileThread();
  EXPECT_EQ(1, serializer.calls());
  EXPECT_FALSE(PathExists(path_));
}

TEST_F(ImportantFileWriterTest, WriteNowCancelsScheduledWrite) {
  ImportantFileWriter writer(path_, file_thread_.task_runner());
  ManualCommitTimer timer;
  writer.SetTimerForTesting(&timer);
  FakeSerializer serializer("scheduled");
  writer.ScheduleWrite(&serializer);
  // WriteNow stops the timer and drops the scheduled serializer, which is never run.
  writer.WriteNow(std::unique_ptr<std::string>(new std::string("now")));
  EXPECT_FALSE(writer.HasPendingWrite());
  FlushFileThread();
  EXPECT_EQ("now", ReadContents(path_));
  EXPECT_EQ(0, serializer.calls());
}

TEST_F(ImportantFileWriterTest, SuccessCallbackWaitsForASuccessfulWrite) {
  // The first write fails (the target is read-only): the callback stays
  // registered and runs after the next write that succeeds.
  ASSERT_TRUE(ImportantFileWriter::WriteFileAtomically(path_, "old"));
  ASSERT_TRUE(::SetFileAttributesW(path_.value().c_str(),
                                   FILE_ATTRIBUTE_READONLY));
  ImportantFileWriter writer(path_, file_thread_.task_runner());
  int successes = 0;
  writer.RegisterOnNextSuccessfulWriteCallback(
      Bind([](int* count) { ++*count; }, &successes));
  writer.WriteNow(std::unique_ptr<std::string>(new std::string("refused")));
  FlushFileThread();
  EXPECT_EQ(0, successes);
  EXPECT_EQ("old", ReadContents(path_));

  ASSERT_TRUE(::SetFileAttributesW(path_.value().c_str(),
                                   FILE_ATTRIBUTE_NORMAL));
  // Two successful writes raise the count only once: the callback is dropped after the first
  // success it sees.
  writer.WriteNow(std::unique_ptr<std::string>(new std::string("accepted")));
  writer.WriteNow(std::unique_ptr<std::string>(new std::string("again")));
  FlushFileThread();
  EXPECT_EQ(1, successes);
  EXPECT_EQ("again", ReadContents(path_));
}

TEST_F(ImportantFileWriterTest, RefusedPostWritesOnCallingThread) {
  scoped_refptr<SequencedTaskRunner> refusing(new RefusingTaskRunner);
  ImportantFileWriter writer(path_, refusing);
  // No flush is needed: with the post refused, the file is written before WriteNow returns.
  writer.WriteNow(std::unique_ptr<std::string>(new std::string("kept")));
  EXPECT_EQ("kept", ReadContents(path_));
}

TEST_F(ImportantFileWriterTest, WritesWhileFolderDisappearsFailQuietly) {
  const FilePath dir = temp_dir_.GetPath().AppendASCII("profile");
  ASSERT_TRUE(CreateDirectory(dir));
  const FilePath path = dir.AppendASCII("prefs.json");
  ImportantFileWriter writer(path, file_thread_.task_runner());
  bool written = false;
  writer.RegisterOnNextSuccessfulWriteCallback(
      Bind([](bool* flag) { *flag = true; }, &written));
  // The folder goes after the writer is made, so the write fails on the file thread and the
  // callback never runs.
  ASSERT_TRUE(DeleteFile(dir, true));
  writer.WriteNow(std::unique_ptr<std::string>(new std::string("{}")));
  FlushFileThread();
  EXPECT_FALSE(written);
  // The failed write did not recreate the folder.
  EXPECT_FALSE(PathExists(dir));
}

// A writer process is killed at random points while it replaces one file
// again and again: the file must always hold one complete document, never a
// partial or mixed one, and never an older one than before.
TEST(ImportantFileWriterReliabilityTest, KilledWriterLeavesCompleteDocument) {
  // Each round starts one child and kills it once; the child is passed the next sequence number
  // and keeps writing higher ones.
  const int kRounds = 40;
  ScopedTempDir temp_dir;
  ASSERT_TRUE(temp_dir.CreateUniqueTempDir());
  const FilePath path = temp_dir.GetPath().AppendASCII("document.json");

  const string16 child =
      test::WinePathFromBuildPath(IMPORTANT_FILE_WRITER_CHILD_PATH).value();

  // The name carries this process's id so concurrent test runs do not share an event; the child
  // gets the name on its command line.
  const string16 event_name =
      L"Local\\ImportantFileWriterChild-" +
      UintToString16(static_cast<unsigned>(::GetCurrentProcessId()));
  // Manual reset (TRUE), not signaled at first; it is reset at the start of each round.
  HANDLE first_write_done =
      ::CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
  ASSERT_TRUE(first_write_done);

  // The first document holds 0, so every later document must hold a larger number.
  uint32_t last_seq = 0;
  ASSERT_TRUE(ImportantFileWriter::WriteFileAtomically(
      path, numbered_document::Make(last_seq)));

  // A fixed seed repeats the same kill delays, 0 to 40000 microseconds, on every run.
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> kill_delay_us(0, 40000);
  int rounds_with_stray_temp_file = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    ::ResetEvent(first_write_done);
    // Arguments are the child path, target path, first sequence number and event name; paths are
    // quoted since they may hold spaces. CreateProcessW needs a writable buffer, hence
    // &command_line[0].
    string16 command_line = L"\"" + child + L"\" \"" + path.value() + L"\" " +
                            UintToString16(last_seq + 1) + L" " + event_name;
    STARTUPINFOW startup_info = {};
    startup_info.cb = sizeof(startup_info);
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(::CreateProcessW(nullptr, &command_line[0], nullptr, nullptr,
                                 FALSE, 0, nullptr, nullptr, &startup_info,
                                 &process));
    ::CloseHandle(process.hThread);

    // Once one document is complete, kill at a random point of the writes
    // that follow.
    HANDLE waits[] = {first_write_done, process.hProcess};
    // WAIT_OBJECT_0 means the event came first; WAIT_OBJECT_0 + 1 means the child exited before
    // finishing a document, and a timeout means it hung.
    const DWORD woke =
        ::WaitForMultipleObjects(2, waits, FALSE, 60 * 1000);
    ASSERT_EQ(WAIT_OBJECT_0, woke) << "child ended or hung before writing";
    LARGE_INTEGER frequency, start, now;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    // Ticks for the chosen delay, e.g. a frequency of 10000000 and 20000 us gives 200000 ticks.
    const int64_t delay_ticks =
        frequency.QuadPart * kill_delay_us(random) / 1000000;
    // Busy-waits on the performance counter to get delays finer than a sleep would give.
    do {
      ::QueryPerformanceCounter(&now);
    } while (now.QuadPart - start.QuadPart < delay_ticks);
    DWORD exit_code = 0;
    ASSERT_TRUE(::GetExitCodeProcess(process.hProcess, &exit_code));
    // A child that already exited did so before the kill, which the message reports as a failed
    // write.
    ASSERT_EQ(STILL_ACTIVE, exit_code) << "child failed a write";
    ASSERT_TRUE(::TerminateProcess(process.hProcess, 99));
    // Waits until the child is gone, so its handles on the target are closed before the file is
    // read.
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(process.hProcess, 60000));
    ::CloseHandle(process.hProcess);

    uint32_t seq = 0;
    const std::string contents = ReadContents(path);
    // Parse accepts only a complete document; on failure the message shows size, start and folder
    // count for diagnosis.
    ASSERT_TRUE(numbered_document::Parse(contents, &seq))
        << "partial or mixed document: exists " << PathExists(path) << ", "
        << contents.size() << " bytes, starting "
        << contents.substr(0, 24) << ", folder holds "
        << ListFolder(temp_dir.GetPath()).size() << " entries";
    // The event means the child had finished at least one document numbered last_seq + 1 or more,
    // so the number must have grown.
    EXPECT_GT(seq, last_seq) << "older document than before";
    last_seq = seq;

    // A kill between creating and renaming the temporary file leaves it
    // behind; that is expected, but it shows the kill hit a write.
    std::vector<FilePath> entries = ListFolder(temp_dir.GetPath());
    // More than the target means a temporary file was left; it is removed so the next round's
    // listing is counted afresh.
    if (entries.size() > 1) {
      ++rounds_with_stray_temp_file;
      for (const FilePath& entry : entries) {
        if (entry != path.BaseName())
          DeleteFile(temp_dir.GetPath().Append(entry), false);
      }
    }
  }
  ::CloseHandle(first_write_done);
  // Recorded in the test's XML output next to the console line below.
  RecordProperty("rounds", kRounds);
  RecordProperty("rounds_killed_mid_write", rounds_with_stray_temp_file);
  printf("[ reliability ] %d rounds, %d killed inside a write, last document "
         "%u\n",
         kRounds, rounds_with_stray_temp_file, last_seq);
}

}  // namespace
}  // namespace base
