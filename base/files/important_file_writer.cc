#include "base/files/important_file_writer.h"

#include <stdint.h>

#include <limits>
#include <utility>

#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/metrics/histogram.h"
#include "base/strings/string_number_conversions.h"

namespace base {

namespace {

// Counts |failure| in "ImportantFile.TempFileFailures" (boundary
// TEMP_FILE_FAILURE_MAX). |message| belongs to the failure report; it is not
// logged.
void RecordTempFileFailure(ImportantFileWriter::TempFileFailure failure,
                           const std::string& message) {
  (void)message;
  static HistogramBase* const histogram = LinearHistogram::FactoryGet(
      "ImportantFile.TempFileFailures", 1,
      ImportantFileWriter::TEMP_FILE_FAILURE_MAX,
      ImportantFileWriter::TEMP_FILE_FAILURE_MAX + 1,
      HistogramBase::kUmaTargetedHistogramFlag);
  histogram->Add(failure);
}

bool CreateTemporaryFileStep(const FilePath& dir, FilePath* temp_file) {
  return CreateTemporaryFileInDir(dir, temp_file);
}

File OpenStep(const FilePath& temp_file) {
  return File(temp_file, File::FLAG_OPEN | File::FLAG_WRITE);
}

int WriteStep(File* file, const char* data, int size) {
  return file->Write(0, data, size);
}

bool FlushStep(File* file) {
  return file->Flush();
}

// One rename that replaces the target. ReplaceFileW is not used: Wine
// implements it in several steps, and a writer killed between them leaves no
// target at all (measured), whereas a replacing rename is atomic there and on
// NTFS. Wine's MoveFileExW also replaces a read-only file, which Windows
// refuses: that refusal is coded here.
bool ReplaceStep(const FilePath& from, const FilePath& to) {
  if (from.ReferencesParent() || to.ReferencesParent()) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  const DWORD attributes = ::GetFileAttributesW(to.value().c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY)) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return ::MoveFileExW(from.value().c_str(), to.value().c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
         0;
}

bool DeleteStep(const FilePath& path) {
  return DeleteFile(path, false);
}

const ImportantFileWriter::AtomicWriteSteps kDefaultSteps = {
    &CreateTemporaryFileStep, &OpenStep,    &WriteStep,
    &FlushStep,               &ReplaceStep, &DeleteStep,
};

// Fails the write: counts |failure| and removes the temporary file.
bool Fail(const ImportantFileWriter::AtomicWriteSteps& steps,
          const FilePath& temp_file,
          ImportantFileWriter::TempFileFailure failure,
          const std::string& message,
          ImportantFileWriter::TempFileFailure* failure_out) {
  RecordTempFileFailure(failure, message);
  if (!temp_file.empty())
    steps.delete_file(temp_file);
  if (failure_out)
    *failure_out = failure;
  return false;
}

}  // namespace

const int64_t ImportantFileWriter::kDefaultCommitIntervalMs;

// static
const ImportantFileWriter::AtomicWriteSteps&
ImportantFileWriter::DefaultAtomicWriteSteps() {
  return kDefaultSteps;
}

// static
bool ImportantFileWriter::WriteFileAtomically(const FilePath& path,
                                              StringPiece data) {
  return WriteFileAtomicallyWithSteps(path, data, kDefaultSteps, nullptr);
}

// static
bool ImportantFileWriter::WriteFileAtomicallyWithSteps(
    const FilePath& path,
    StringPiece data,
    const AtomicWriteSteps& steps,
    TempFileFailure* failure) {
  // The temporary file lives in the target's folder, so that the final
  // replace is a rename on one volume.
  FilePath temp_file;
  if (!steps.create_temporary_file(path.DirName(), &temp_file)) {
    return Fail(steps, FilePath(), FAILED_CREATING,
                "could not create temporary file", failure);
  }

  File file = steps.open(temp_file);
  if (!file.IsValid()) {
    // The empty file made by the first step must not stay behind.
    return Fail(steps, temp_file, FAILED_OPENING,
                "could not open temporary file", failure);
  }

  // A size beyond int cannot be written in one call: a short write.
  const int size = data.size() > static_cast<size_t>(
                                     std::numeric_limits<int>::max())
                       ? -1
                       : static_cast<int>(data.size());
  const int bytes_written =
      size < 0 ? 0 : steps.write(&file, data.data(), size);
  if (size < 0 || bytes_written < size) {
    file.Close();
    return Fail(steps, temp_file, FAILED_WRITING,
                "error writing, bytes_written=" +
                    IntToString(bytes_written < 0 ? -1 : bytes_written),
                failure);
  }

  if (!steps.flush(&file)) {
    file.Close();
    return Fail(steps, temp_file, FAILED_FLUSHING, "error flushing", failure);
  }
  file.Close();

  if (!steps.replace(temp_file, path)) {
    return Fail(steps, temp_file, FAILED_RENAMING,
                "could not rename temporary file", failure);
  }
  return true;
}

ImportantFileWriter::ImportantFileWriter(
    const FilePath& path,
    scoped_refptr<SequencedTaskRunner> task_runner)
    : ImportantFileWriter(path,
                          std::move(task_runner),
                          TimeDelta::FromMilliseconds(
                              kDefaultCommitIntervalMs)) {}

ImportantFileWriter::ImportantFileWriter(
    const FilePath& path,
    scoped_refptr<SequencedTaskRunner> task_runner,
    TimeDelta commit_interval)
    : path_(path),
      task_runner_(std::move(task_runner)),
      timer_override_(nullptr),
      serializer_(nullptr),
      commit_interval_(commit_interval),
      weak_factory_(this) {
  DCHECK(task_runner_);
}

ImportantFileWriter::~ImportantFileWriter() {
  // The timer's task must not reach a destroyed writer.
  timer().Stop();
}

bool ImportantFileWriter::HasPendingWrite() const {
  return timer().IsRunning();
}

void ImportantFileWriter::WriteNow(std::unique_ptr<std::string> data) {
  if (!data)
    return;
  if (HasPendingWrite())
    timer().Stop();

  // Shared: the posted task and, when posting fails, this thread use it.
  std::shared_ptr<const std::string> shared_data(std::move(data));
  const FilePath path = path_;
  Callback<bool()> write = Bind([path, shared_data]() {
    return WriteFileAtomically(path, *shared_data);
  });
  if (!PostWriteTask(write)) {
    // The runner is gone (its pool shut down): hit the disk here rather than
    // lose the data.
    ForwardSuccessfulWrite(write.Run());
  }
}

void ImportantFileWriter::ScheduleWrite(DataSerializer* serializer) {
  DCHECK(serializer);
  serializer_ = serializer;
  if (timer().IsRunning())
    return;
  timer().Start(FROM_HERE_WITH_EXPLICIT_FUNCTION(
                    "base::ImportantFileWriter::ScheduleWrite"),
                commit_interval_,
                Bind(&ImportantFileWriter::DoScheduledWrite,
                     weak_factory_.GetWeakPtr()));
  // Without a task runner on this thread the timer cannot run: write now
  // rather than hold the data until nobody commits it.
  if (!timer().IsRunning())
    DoScheduledWrite();
}

void ImportantFileWriter::DoScheduledWrite() {
  DataSerializer* serializer = serializer_;
  serializer_ = nullptr;
  if (!serializer)
    return;
  std::unique_ptr<std::string> data(new std::string);
  if (serializer->SerializeData(data.get()))
    WriteNow(std::move(data));
}

void ImportantFileWriter::RegisterOnNextSuccessfulWriteCallback(
    const Closure& on_next_successful_write) {
  on_next_successful_write_ = on_next_successful_write;
}

void ImportantFileWriter::SetTimerForTesting(Timer* timer_override) {
  timer_override_ = timer_override;
}

bool ImportantFileWriter::PostWriteTask(const Callback<bool()>& write) {
  const tracked_objects::Location location = FROM_HERE_WITH_EXPLICIT_FUNCTION(
      "base::ImportantFileWriter::PostWriteTask");
  if (on_next_successful_write_.is_null()) {
    return task_runner_->PostTask(location,
                                  Bind([write]() { write.Run(); }));
  }
  std::shared_ptr<bool> result(new bool(false));
  WeakPtr<ImportantFileWriter> writer = weak_factory_.GetWeakPtr();
  return task_runner_->PostTaskAndReply(
      location, Bind([write, result]() { *result = write.Run(); }),
      Bind([writer, result]() {
        if (writer)
          writer->ForwardSuccessfulWrite(*result);
      }));
}

void ImportantFileWriter::ForwardSuccessfulWrite(bool result) {
  if (!result || on_next_successful_write_.is_null())
    return;
  Closure callback = on_next_successful_write_;
  on_next_successful_write_.Reset();
  callback.Run();
}

}  // namespace base
