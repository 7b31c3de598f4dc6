/*
 * Keeps preferences in an in-memory dictionary backed by a JSON file. A read, either synchronous
 * in ReadPrefs or on the file task runner in ReadPrefsAsync, fills a ReadResult with
 * ReadPrefsFromDisk. OnFileRead then decides whether the store becomes read-only and passes the
 * values through the optional filter to FinalizeFileRead, which installs them and tells observers.
 * Changes go through StoreIfChanged and ReportValueChanged to ScheduleWrite, and SerializeData
 * produces the JSON text when the writer writes. Lossy changes only set a flag, and they reach
 * disk with the next ordinary write or with CommitPendingWrite.
 */
#include "components/prefs/json_pref_store.h"

#include <algorithm>
#include <map>
#include <utility>

#include "base/bind.h"
#include "base/files/file_util.h"
#include "base/json/json_file_value_serializer.h"
#include "base/json/json_string_value_serializer.h"
#include "base/lazy_instance.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/metrics/histogram.h"
#include "base/synchronization/lock.h"
#include "base/threading/sequenced_worker_pool.h"
#include "base/values.h"

// The outcome of reading the file, handed from the file runner to the
// store's thread.
struct JsonPrefStore::ReadResult {
  // By default the read has no error and the folder counts as present; |value| stays null until a
  // read fills it.
  ReadResult()
      : error(PersistentPrefStore::PREF_READ_ERROR_NONE), no_dir(false) {}
  // Move-only because |value| is a unique_ptr; ReadPrefs and ReadPrefsAsync assign a fresh result
  // into an existing one.
  ReadResult(ReadResult&&) = default;
  ReadResult& operator=(ReadResult&&) = default;

  std::unique_ptr<base::Value> value;
  PersistentPrefStore::PrefReadError error;
  // The file's folder does not exist.
  bool no_dir;
};

namespace {

// The extension of a file that could not be parsed, once moved aside.
const base::FilePath::CharType kBadExtension[] = L"bad";

// The file's base name in ASCII with spaces made underscores, as histogram
// names use it.
std::string GetSpacelessBaseName(const base::FilePath& path) {
  std::string name = path.BaseName().MaybeAsASCII();
  for (char& c : name) {
    if (c == ' ')
      c = '_';
  }
  return name;
}

// Histograms named after a pref file. Every factory call builds a new
// histogram, so each one is built once per name and kept for the process.
struct FileHistograms {
  base::Lock lock;
  std::map<std::string, base::HistogramBase*> by_name;
};
// Leaky, so the map is never destroyed and cached histogram pointers stay valid through process
// exit.
base::LazyInstance<FileHistograms>::Leaky g_file_histograms =
    LAZY_INSTANCE_INITIALIZER;

// The histogram of |name|, built by |factory| on first use.
template <typename Factory>
base::HistogramBase* GetFileHistogram(const std::string& name,
                                      Factory factory) {
  FileHistograms& histograms = g_file_histograms.Get();
  base::AutoLock lock(histograms.lock);
  // operator[] inserts a null entry for a new name, so assigning through the reference caches the
  // result. The lock is held across the factory call, so two threads never build the same name
  // twice.
  base::HistogramBase*& histogram = histograms.by_name[name];
  if (!histogram)
    histogram = factory();
  return histogram;
}

// Adds |kilobytes| to "Settings.JsonDataReadSizeKilobytes." + the file's
// spaceless base name (1 to 10000 in 50 buckets).
void RecordJsonDataSizeHistogram(const base::FilePath& path,
                                 size_t kilobytes) {
  const std::string name =
      "Settings.JsonDataReadSizeKilobytes." + GetSpacelessBaseName(path);
  base::HistogramBase* histogram = GetFileHistogram(name, [&name] {
    return base::Histogram::FactoryGet(
        name, 1, 10000, 50, base::HistogramBase::kUmaTargetedHistogramFlag);
  });
  // Clamped so the cast to Sample cannot overflow; the caller passes whole kilobytes, e.g. a
  // 1536-byte file gives 1.
  histogram->Add(static_cast<base::HistogramBase::Sample>(
      std::min<size_t>(kilobytes, base::HistogramBase::kSampleTypeMax)));
}

// Adds |sample| to the linear write-count histogram |histogram_name|
// (minimum 1, maximum |max_sample|, max_sample + 1 buckets, uploaded).
void AddWriteCountSample(const std::string& histogram_name,
                         int max_sample,
                         int sample) {
  // E.g. max_sample 30 gives buckets for 1 to 30 plus one more, 31 in all.
  base::HistogramBase* histogram =
      GetFileHistogram(histogram_name, [&histogram_name, max_sample] {
        return base::LinearHistogram::FactoryGet(
            histogram_name.c_str(), 1, max_sample, max_sample + 1,
            base::HistogramBase::kUmaTargetedHistogramFlag);
      });
  histogram->Add(sample);
}

// Maps a failed deserialization to a read error; any code not listed counts as unparsable JSON.
PersistentPrefStore::PrefReadError HandleReadErrors(
    const base::Value* value,
    const base::FilePath& path,
    int error_code) {
  if (!value) {
    switch (error_code) {
      case base::JSONFileValueDeserializer::JSON_ACCESS_DENIED:
        return PersistentPrefStore::PREF_READ_ERROR_ACCESS_DENIED;
      case base::JSONFileValueDeserializer::JSON_CANNOT_READ_FILE:
        return PersistentPrefStore::PREF_READ_ERROR_FILE_OTHER;
      case base::JSONFileValueDeserializer::JSON_FILE_LOCKED:
        return PersistentPrefStore::PREF_READ_ERROR_FILE_LOCKED;
      case base::JSONFileValueDeserializer::JSON_NO_SUCH_FILE:
        return PersistentPrefStore::PREF_READ_ERROR_NO_FILE;
      default: {
        // Keep the unparsable file for inspection; the store starts empty.
        const base::FilePath bad = path.ReplaceExtension(kBadExtension);
        // Checked before the move, because afterwards the .bad file always exists; JSON_REPEAT
        // means an earlier bad file was already there.
        const bool bad_existed = base::PathExists(bad);
        base::Move(path, bad);
        return bad_existed ? PersistentPrefStore::PREF_READ_ERROR_JSON_REPEAT
                           : PersistentPrefStore::PREF_READ_ERROR_JSON_PARSE;
      }
    }
  }
  // Parsed, but the top level is not an object.
  if (!value->IsType(base::Value::TYPE_DICTIONARY))
    return PersistentPrefStore::PREF_READ_ERROR_JSON_TYPE;
  return PersistentPrefStore::PREF_READ_ERROR_NONE;
}

}  // namespace

// WriteCountHistogram --------------------------------------------------------

const int64_t JsonPrefStore::WriteCountHistogram::kReportIntervalSeconds;

// The first report interval starts at construction time.
JsonPrefStore::WriteCountHistogram::WriteCountHistogram(
    base::TimeDelta commit_interval,
    const base::FilePath& path,
    NowFunction now)
    : commit_interval_(commit_interval),
      path_(path),
      now_(now),
      report_interval_(base::TimeDelta::FromSeconds(kReportIntervalSeconds)),
      last_report_time_(Now()),
      writes_since_last_report_(0),
      histogram_name_("Settings.JsonDataWriteCount." +
                      GetSpacelessBaseName(path)) {}

JsonPrefStore::WriteCountHistogram::~WriteCountHistogram() {}

// Earlier intervals are closed first, so this write is counted in the interval it falls in.
void JsonPrefStore::WriteCountHistogram::RecordWriteOccured() {
  ReportOutstandingWrites();
  ++writes_since_last_report_;
}

void JsonPrefStore::WriteCountHistogram::ReportOutstandingWrites() {
  const base::TimeDelta since_last_report = Now() - last_report_time_;
  // Nothing is reported until a whole interval has passed.
  if (since_last_report <= report_interval_)
    return;

  AddWriteCountSample(histogram_name_, max_sample(),
                      writes_since_last_report_);
  // Intervals without a report had no writes.
  const int64_t intervals = since_last_report / report_interval_;
  for (int64_t i = 1; i < intervals; ++i)
    AddWriteCountSample(histogram_name_, max_sample(), 0);

  writes_since_last_report_ = 0;
  // Advanced by whole intervals, not to Now(), so the boundaries keep their spacing.
  last_report_time_ += report_interval_ * intervals;
}

int JsonPrefStore::WriteCountHistogram::max_sample() const {
  const int64_t commit_ms = commit_interval_.InMilliseconds();
  // The ratio of report interval to commit interval, e.g. 300000 ms / 10000 ms = 30. A
  // non-positive commit interval gives 1 instead of dividing by zero.
  return commit_ms > 0
             ? static_cast<int>(report_interval_.InMilliseconds() / commit_ms)
             : 1;
}

base::Time JsonPrefStore::WriteCountHistogram::Now() const {
  // |now_| lets a caller inject a clock; when it is null the real time is used.
  return now_ ? now_() : base::Time::Now();
}

// JsonPrefStore --------------------------------------------------------------

// static
scoped_refptr<base::SequencedTaskRunner> JsonPrefStore::GetTaskRunnerForFile(
    const base::FilePath& pref_filename,
    base::SequencedWorkerPool* worker_pool) {
  const std::string token_name =
      "json_pref_store-" + pref_filename.AsUTF8Unsafe();
  // One named token per file path, so every task for that file runs in order on one sequence.
  // BLOCK_SHUTDOWN makes pool shutdown wait for queued writes.
  return worker_pool->GetSequencedTaskRunnerWithShutdownBehavior(
      worker_pool->GetNamedSequenceToken(token_name),
      base::SequencedWorkerPool::BLOCK_SHUTDOWN);
}

// With an empty alternate path, ReadPrefsFromDisk never moves a second file into place.
JsonPrefStore::JsonPrefStore(
    const base::FilePath& pref_filename,
    scoped_refptr<base::SequencedTaskRunner> file_task_runner,
    std::unique_ptr<PrefFilter> pref_filter)
    : JsonPrefStore(pref_filename,
                    base::FilePath(),
                    std::move(file_task_runner),
                    std::move(pref_filter)) {}

// |prefs_| starts as an empty dictionary, so lookups work before any read.
JsonPrefStore::JsonPrefStore(
    const base::FilePath& pref_filename,
    const base::FilePath& pref_alternate_filename,
    scoped_refptr<base::SequencedTaskRunner> file_task_runner,
    std::unique_ptr<PrefFilter> pref_filter)
    : path_(pref_filename),
      alternate_path_(pref_alternate_filename),
      file_task_runner_(std::move(file_task_runner)),
      prefs_(new base::DictionaryValue),
      read_only_(false),
      writer_(pref_filename, file_task_runner_),
      pref_filter_(std::move(pref_filter)),
      initialized_(false),
      filtering_in_progress_(false),
      pending_lossy_write_(false),
      read_error_(PREF_READ_ERROR_NONE),
      write_count_histogram_(writer_.commit_interval(), path_, nullptr),
      weak_factory_(this) {}

JsonPrefStore::~JsonPrefStore() {
  // Flushes pending writes, lossy ones included, and reports the counts not yet recorded.
  CommitPendingWrite();
  write_count_histogram_.ReportOutstandingWrites();
}

void JsonPrefStore::AddObserver(PrefStore::Observer* observer) {
  observers_.AddObserver(observer);
}

void JsonPrefStore::RemoveObserver(PrefStore::Observer* observer) {
  observers_.RemoveObserver(observer);
}

bool JsonPrefStore::HasObservers() const {
  return observers_.might_have_observers();
}

bool JsonPrefStore::IsInitializationComplete() const {
  return initialized_;
}

bool JsonPrefStore::GetValue(const std::string& key,
                             const base::Value** result) const {
  const base::Value* value = nullptr;
  if (!prefs_->Get(key, &value))
    return false;
  // |result| may be null to test only whether the key exists.
  if (result)
    *result = value;
  return true;
}

void JsonPrefStore::SetValue(const std::string& key,
                             std::unique_ptr<base::Value> value,
                             uint32_t flags) {
  // The filter and observers hear only of real changes.
  if (StoreIfChanged(key, std::move(value)))
    ReportValueChanged(key, flags);
}

void JsonPrefStore::SetValueSilently(const std::string& key,
                                     std::unique_ptr<base::Value> value,
                                     uint32_t flags) {
  // Skips the filter and observers, but the change is still written.
  if (StoreIfChanged(key, std::move(value)))
    ScheduleWrite(flags);
}

bool JsonPrefStore::StoreIfChanged(const std::string& key,
                                   std::unique_ptr<base::Value> value) {
  DCHECK(value);
  base::Value* old_value = nullptr;
  // An equal value is left in place and reports no change, so it schedules no write.
  if (prefs_->Get(key, &old_value) && value->Equals(old_value))
    return false;
  prefs_->Set(key, std::move(value));
  return true;
}

void JsonPrefStore::RemoveValue(const std::string& key, uint32_t flags) {
  // Removing an absent key notifies no one and writes nothing.
  if (prefs_->RemovePath(key, nullptr))
    ReportValueChanged(key, flags);
}

bool JsonPrefStore::GetMutableValue(const std::string& key,
                                    base::Value** result) {
  // The returned value points into |prefs_|; changes made through it are neither observed nor
  // written until ReportValueChanged is called.
  return prefs_->Get(key, result);
}

void JsonPrefStore::ReportValueChanged(const std::string& key,
                                       uint32_t flags) {
  if (pref_filter_)
    pref_filter_->FilterUpdate(key);
  FOR_EACH_OBSERVER(PrefStore::Observer, observers_, OnPrefValueChanged(key));
  ScheduleWrite(flags);
}

bool JsonPrefStore::ReadOnly() const {
  return read_only_;
}

PersistentPrefStore::PrefReadError JsonPrefStore::GetReadError() const {
  return read_error_;
}

PersistentPrefStore::PrefReadError JsonPrefStore::ReadPrefs() {
  ReadResult result;
  if (path_.empty())
    result.error = PREF_READ_ERROR_FILE_NOT_SPECIFIED;
  else
    result = ReadPrefsFromDisk(path_, alternate_path_);
  OnFileRead(&result);
  // While the filter has not called back, the caller gets ASYNCHRONOUS_TASK_INCOMPLETE rather than
  // the final error.
  return filtering_in_progress_ ? PREF_READ_ERROR_ASYNCHRONOUS_TASK_INCOMPLETE
                                : read_error_;
}

void JsonPrefStore::ReadPrefsAsync(
    std::unique_ptr<ReadErrorDelegate> error_delegate) {
  initialized_ = false;
  error_delegate_ = std::move(error_delegate);

  // Shared by the file task and the reply, so the result outlives whichever of them runs last.
  std::shared_ptr<ReadResult> result(new ReadResult);
  if (path_.empty()) {
    result->error = PREF_READ_ERROR_FILE_NOT_SPECIFIED;
    OnFileRead(result.get());
    return;
  }
  // Copies, so the file task never touches the store's members off its thread.
  const base::FilePath path = path_;
  const base::FilePath alternate_path = alternate_path_;
  base::WeakPtr<JsonPrefStore> store = weak_factory_.GetWeakPtr();
  const bool posted = file_task_runner_->PostTaskAndReply(
      FROM_HERE_WITH_EXPLICIT_FUNCTION("JsonPrefStore::ReadPrefsAsync"),
      base::Bind([path, alternate_path, result]() {
        *result = ReadPrefsFromDisk(path, alternate_path);
      }),
      base::Bind([store, result]() {
        // The store may be gone by reply time; then the result is dropped.
        if (store)
          store->OnFileRead(result.get());
      }));
  if (!posted) {
    // The runner is gone (its pool shut down): read here rather than never
    // become initialised.
    *result = ReadPrefsFromDisk(path, alternate_path);
    OnFileRead(result.get());
  }
}

void JsonPrefStore::CommitPendingWrite() {
  // Lossy changes are scheduled first, so a commit includes them.
  SchedulePendingLossyWrites();
  if (writer_.HasPendingWrite() && !read_only_)
    writer_.DoScheduledWrite();
}

void JsonPrefStore::SchedulePendingLossyWrites() {
  if (pending_lossy_write_)
    writer_.ScheduleWrite(this);
}

void JsonPrefStore::ClearMutableValues() {
  LOG(ERROR) << "NOT IMPLEMENTED";
}

bool JsonPrefStore::SerializeData(std::string* output) {
  // Cleared because this write carries any lossy changes too.
  pending_lossy_write_ = false;
  write_count_histogram_.RecordWriteOccured();
  if (pref_filter_)
    pref_filter_->FilterSerializeData(prefs_.get());
  base::JSONStringValueSerializer serializer(output);
  serializer.set_pretty_print(false);
  return serializer.Serialize(*prefs_);
}

void JsonPrefStore::SetWriterTimerForTesting(base::Timer* timer) {
  writer_.SetTimerForTesting(timer);
}

// static
JsonPrefStore::ReadResult JsonPrefStore::ReadPrefsFromDisk(
    const base::FilePath& path,
    const base::FilePath& alternate_path) {
  // The alternate file is used only when the main one is missing, and it is moved to the main path
  // before reading.
  if (!base::PathExists(path) && !alternate_path.empty() &&
      base::PathExists(alternate_path)) {
    base::Move(alternate_path, path);
  }

  ReadResult result;
  int error_code = 0;
  std::string error_message;
  base::JSONFileValueDeserializer deserializer(path);
  result.value = deserializer.Deserialize(&error_code, &error_message);
  result.error = HandleReadErrors(result.value.get(), path, error_code);
  // Checked after the read, since a missing folder also makes the file missing.
  result.no_dir = !base::PathExists(path.DirName());
  if (result.error == PREF_READ_ERROR_NONE)
    RecordJsonDataSizeHistogram(path, deserializer.get_last_read_size() / 1024);
  return result;
}

void JsonPrefStore::OnFileRead(ReadResult* read_result) {
  read_error_ = read_result->error;

  std::unique_ptr<base::DictionaryValue> unfiltered_prefs(
      new base::DictionaryValue);
  // With no folder, the error is ignored, the values stay empty and initialisation is reported as
  // failed.
  if (!read_result->no_dir) {
    switch (read_error_) {
      case PREF_READ_ERROR_ACCESS_DENIED:
      case PREF_READ_ERROR_FILE_OTHER:
      case PREF_READ_ERROR_FILE_LOCKED:
      case PREF_READ_ERROR_JSON_TYPE:
      case PREF_READ_ERROR_FILE_NOT_SPECIFIED:
        // The file may hold values this store cannot see: never overwrite it.
        read_only_ = true;
        break;
      case PREF_READ_ERROR_NONE:
        // NONE only follows a value that passed the dictionary check in HandleReadErrors.
        unfiltered_prefs.reset(
            static_cast<base::DictionaryValue*>(read_result->value.release()));
        break;
      // A missing or unparsable file leaves the store empty and writable, so the next write
      // replaces it.
      default:
        break;
    }
  }

  const bool initialization_successful = !read_result->no_dir;
  if (pref_filter_) {
    // Set before FilterOnLoad, which may call FinalizeFileRead now or later; a weak pointer drops
    // the callback if the store is gone.
    filtering_in_progress_ = true;
    pref_filter_->FilterOnLoad(
        base::Bind(&JsonPrefStore::FinalizeFileRead,
                   weak_factory_.GetWeakPtr(), initialization_successful),
        std::move(unfiltered_prefs));
  } else {
    FinalizeFileRead(initialization_successful, std::move(unfiltered_prefs),
                     false);
  }
}

void JsonPrefStore::FinalizeFileRead(
    bool initialization_successful,
    std::unique_ptr<base::DictionaryValue> prefs,
    bool schedule_write) {
  filtering_in_progress_ = false;

  // |prefs_| keeps its earlier contents and |initialized_| stays false.
  if (!initialization_successful) {
    FOR_EACH_OBSERVER(PrefStore::Observer, observers_,
                      OnInitializationCompleted(false));
    return;
  }

  prefs_ = std::move(prefs);
  initialized_ = true;

  // Set by the filter when it changed the loaded values and wants them saved.
  if (schedule_write)
    ScheduleWrite(DEFAULT_PREF_WRITE_FLAGS);

  // The delegate hears of an error only after a successful initialisation.
  if (error_delegate_ && read_error_ != PREF_READ_ERROR_NONE)
    error_delegate_->OnError(read_error_);

  FOR_EACH_OBSERVER(PrefStore::Observer, observers_,
                    OnInitializationCompleted(true));
}

void JsonPrefStore::ScheduleWrite(uint32_t flags) {
  // A read-only store drops every write, lossy ones included.
  if (read_only_)
    return;
  if (flags & LOSSY_PREF_WRITE_FLAG)
    pending_lossy_write_ = true;
  else
    writer_.ScheduleWrite(this);
}
