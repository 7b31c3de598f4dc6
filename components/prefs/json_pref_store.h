#ifndef COMPONENTS_PREFS_JSON_PREF_STORE_H_
#define COMPONENTS_PREFS_JSON_PREF_STORE_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "base/files/important_file_writer.h"
#include "base/memory/scoped_refptr.h"
#include "base/memory/weak_ptr.h"
#include "base/observer_list.h"
#include "base/sequenced_task_runner.h"
#include "base/time/time.h"
#include "components/prefs/persistent_pref_store.h"
#include "components/prefs/pref_filter.h"

namespace base {
class DictionaryValue;
class SequencedWorkerPool;
class Value;
}

// Preferences kept in one JSON file. Reads it once (on the calling thread or
// on the file task runner), then serves values by dotted path and writes the
// whole dictionary back, batched by the commit interval, through an
// ImportantFileWriter on the file task runner. Used on one thread, which
// needs a ThreadTaskRunnerHandle for the commit timer and async reads.
class JsonPrefStore : public PersistentPrefStore,
                      public base::ImportantFileWriter::DataSerializer {
 public:
  // Counts the store's writes per report interval for the
  // "Settings.JsonDataWriteCount." histogram of its file.
  class WriteCountHistogram {
   public:
    using NowFunction = base::Time (*)();

    static const int64_t kReportIntervalSeconds = 300;

    // |now| may be null for the wall clock.
    WriteCountHistogram(base::TimeDelta commit_interval,
                        const base::FilePath& path,
                        NowFunction now);
    ~WriteCountHistogram();
    WriteCountHistogram(const WriteCountHistogram&) = delete;
    WriteCountHistogram& operator=(const WriteCountHistogram&) = delete;

    // Reports what is due, then counts one write.
    void RecordWriteOccured();
    // When more than a report interval passed since the last report: adds
    // the count, and a 0 for each further whole interval, to the histogram.
    void ReportOutstandingWrites();

    const std::string& histogram_name() const { return histogram_name_; }
    // The histogram's upper bound: report interval / commit interval.
    int max_sample() const;
    base::Time last_report_time() const { return last_report_time_; }
    int writes_since_last_report() const { return writes_since_last_report_; }

   private:
    base::Time Now() const;

    const base::TimeDelta commit_interval_;
    const base::FilePath path_;
    const NowFunction now_;
    const base::TimeDelta report_interval_;
    base::Time last_report_time_;
    int writes_since_last_report_;
    const std::string histogram_name_;
  };

  // The runner of the sequence "json_pref_store-" + |pref_filename| of
  // |worker_pool|; its tasks block the pool's shutdown.
  static scoped_refptr<base::SequencedTaskRunner> GetTaskRunnerForFile(
      const base::FilePath& pref_filename,
      base::SequencedWorkerPool* worker_pool);

  // |pref_filter| may be null.
  JsonPrefStore(const base::FilePath& pref_filename,
                scoped_refptr<base::SequencedTaskRunner> file_task_runner,
                std::unique_ptr<PrefFilter> pref_filter);
  // When |pref_filename| is missing at read time and |pref_alternate_filename|
  // exists, the latter is moved to the former first.
  JsonPrefStore(const base::FilePath& pref_filename,
                const base::FilePath& pref_alternate_filename,
                scoped_refptr<base::SequencedTaskRunner> file_task_runner,
                std::unique_ptr<PrefFilter> pref_filter);

  // PrefStore:
  void AddObserver(PrefStore::Observer* observer) override;
  void RemoveObserver(PrefStore::Observer* observer) override;
  bool HasObservers() const override;
  bool IsInitializationComplete() const override;
  bool GetValue(const std::string& key,
                const base::Value** result) const override;

  // WriteablePrefStore:
  void SetValue(const std::string& key,
                std::unique_ptr<base::Value> value,
                uint32_t flags) override;
  void RemoveValue(const std::string& key, uint32_t flags) override;
  bool GetMutableValue(const std::string& key, base::Value** result) override;
  void ReportValueChanged(const std::string& key, uint32_t flags) override;
  void SetValueSilently(const std::string& key,
                        std::unique_ptr<base::Value> value,
                        uint32_t flags) override;

  // PersistentPrefStore:
  bool ReadOnly() const override;
  PrefReadError GetReadError() const override;
  PrefReadError ReadPrefs() override;
  void ReadPrefsAsync(
      std::unique_ptr<ReadErrorDelegate> error_delegate) override;
  void CommitPendingWrite() override;
  void SchedulePendingLossyWrites() override;
  void ClearMutableValues() override;

  // ImportantFileWriter::DataSerializer:
  bool SerializeData(std::string* output) override;

  // Replaces the writer's commit timer; |timer| must outlive the store.
  void SetWriterTimerForTesting(base::Timer* timer);

 private:
  struct ReadResult;

  ~JsonPrefStore() override;

  static ReadResult ReadPrefsFromDisk(const base::FilePath& path,
                                      const base::FilePath& alternate_path);

  // Takes in the result of a read on the store's thread.
  void OnFileRead(ReadResult* read_result);
  // The last step of loading, after the filter when there is one.
  void FinalizeFileRead(bool initialization_successful,
                        std::unique_ptr<base::DictionaryValue> prefs,
                        bool schedule_write);
  void ScheduleWrite(uint32_t flags);
  // Stores |value| at |key| unless an equal value is there; true when stored.
  bool StoreIfChanged(const std::string& key,
                      std::unique_ptr<base::Value> value);

  const base::FilePath path_;
  const base::FilePath alternate_path_;
  const scoped_refptr<base::SequencedTaskRunner> file_task_runner_;
  std::unique_ptr<base::DictionaryValue> prefs_;
  bool read_only_;
  base::ImportantFileWriter writer_;
  std::unique_ptr<PrefFilter> pref_filter_;
  base::ObserverList<PrefStore::Observer> observers_;
  std::unique_ptr<ReadErrorDelegate> error_delegate_;
  bool initialized_;
  bool filtering_in_progress_;
  bool pending_lossy_write_;
  PrefReadError read_error_;
  WriteCountHistogram write_count_histogram_;
  base::WeakPtrFactory<JsonPrefStore> weak_factory_;
};

#endif  // COMPONENTS_PREFS_JSON_PREF_STORE_H_
