#ifndef BASE_FILES_IMPORTANT_FILE_WRITER_H_
#define BASE_FILES_IMPORTANT_FILE_WRITER_H_

#include <memory>
#include <string>

#include "base/callback.h"
#include "base/files/file.h"
#include "base/files/file_path.h"
#include "base/memory/scoped_refptr.h"
#include "base/memory/weak_ptr.h"
#include "base/sequenced_task_runner.h"
#include "base/strings/string_piece.h"
#include "base/time/time.h"
#include "base/timer/timer.h"

namespace base {

// Writes a file so that it is never left half written: the data goes to a
// temporary file in the same folder, which is flushed and then moved over
// the target. A reader (or the next run after a crash) sees the old or the
// new content, never a mix.
//
// Writes are batched: ScheduleWrite asks the serializer for the data once the
// commit interval has passed, so that many changes make one write. The
// writes themselves run on |task_runner|. Use the writer on one thread, which
// must have a ThreadTaskRunnerHandle for the commit timer.
class ImportantFileWriter {
 public:
  // Produces the data of a scheduled write on the writer's thread.
  class DataSerializer {
   public:
    virtual bool SerializeData(std::string* data) = 0;

   protected:
    virtual ~DataSerializer() {}
  };

  // Why an atomic write failed; the values are those of the
  // "ImportantFile.TempFileFailures" histogram.
  enum TempFileFailure {
    FAILED_CREATING = 0,
    FAILED_OPENING = 1,
    FAILED_CLOSING = 2,  // Unused.
    FAILED_WRITING = 3,
    FAILED_RENAMING = 4,
    FAILED_FLUSHING = 5,
    TEMP_FILE_FAILURE_MAX = 6,
  };

  // The file operations of an atomic write, replaceable in tests to reach
  // each failure.
  struct AtomicWriteSteps {
    bool (*create_temporary_file)(const FilePath& dir, FilePath* temp_file);
    // Opens the temporary file for writing.
    File (*open)(const FilePath& temp_file);
    // Bytes written at offset 0, or -1.
    int (*write)(File* file, const char* data, int size);
    bool (*flush)(File* file);
    bool (*replace)(const FilePath& from, const FilePath& to);
    bool (*delete_file)(const FilePath& path);
  };

  static const int64_t kDefaultCommitIntervalMs = 10000;

  // Replaces |path| by |data| atomically, on the calling thread. False when
  // anything failed; |path| then keeps its old content and the temporary
  // file is removed.
  static bool WriteFileAtomically(const FilePath& path, StringPiece data);

  // WriteFileAtomically through |steps|; on failure stores the reason in
  // |failure| (may be null).
  static bool WriteFileAtomicallyWithSteps(const FilePath& path,
                                           StringPiece data,
                                           const AtomicWriteSteps& steps,
                                           TempFileFailure* failure);
  static const AtomicWriteSteps& DefaultAtomicWriteSteps();

  ImportantFileWriter(const FilePath& path,
                      scoped_refptr<SequencedTaskRunner> task_runner);
  ImportantFileWriter(const FilePath& path,
                      scoped_refptr<SequencedTaskRunner> task_runner,
                      TimeDelta commit_interval);
  // A pending scheduled write is dropped: the owner commits it first.
  ~ImportantFileWriter();
  ImportantFileWriter(const ImportantFileWriter&) = delete;
  ImportantFileWriter& operator=(const ImportantFileWriter&) = delete;

  const FilePath& path() const { return path_; }
  TimeDelta commit_interval() const { return commit_interval_; }

  // Whether a scheduled write waits for the commit timer.
  bool HasPendingWrite() const;

  // Posts the atomic write of |data| to the task runner now, cancelling a
  // scheduled write. When the runner refuses the task, writes on the calling
  // thread instead, so that no data is lost.
  void WriteNow(std::unique_ptr<std::string> data);

  // Asks |serializer| for the data when the commit interval has passed (the
  // interval starts with the first call since the last write). |serializer|
  // must outlive the write or a later call; the latest one is used.
  void ScheduleWrite(DataSerializer* serializer);

  // Serializes and writes now; the serializer is forgotten either way.
  void DoScheduledWrite();

  // |on_next_successful_write| runs on this thread after the next write that
  // succeeds, then is cleared.
  void RegisterOnNextSuccessfulWriteCallback(
      const Closure& on_next_successful_write);

  // Replaces the commit timer; |timer_override| must outlive the writer.
  void SetTimerForTesting(Timer* timer_override);

 private:
  Timer& timer() {
    return timer_override_ ? *timer_override_ : static_cast<Timer&>(timer_);
  }
  const Timer& timer() const {
    return timer_override_ ? *timer_override_
                           : static_cast<const Timer&>(timer_);
  }

  // Posts |write| (returning whether it succeeded) to the task runner,
  // replying to this thread when a success callback is registered.
  bool PostWriteTask(const Callback<bool()>& write);
  void ForwardSuccessfulWrite(bool result);

  Closure on_next_successful_write_;
  const FilePath path_;
  const scoped_refptr<SequencedTaskRunner> task_runner_;
  OneShotTimer timer_;
  Timer* timer_override_;
  DataSerializer* serializer_;
  const TimeDelta commit_interval_;
  WeakPtrFactory<ImportantFileWriter> weak_factory_;
};

}  // namespace base

#endif  // BASE_FILES_IMPORTANT_FILE_WRITER_H_
