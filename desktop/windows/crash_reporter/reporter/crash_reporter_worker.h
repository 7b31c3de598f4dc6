// The watcher's crash-count writer: a thread of its own that adds the
// number of handled crashes to the profile's count file.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_CRASH_REPORTER_WORKER_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_CRASH_REPORTER_WORKER_H_

#include <windows.h>

#include <stdint.h>

#include <string>

#include "base/files/file_path.h"
#include "base/synchronization/lock.h"
#include "base/threading/platform_thread.h"
#include "base/win/scoped_handle.h"

namespace crash_reporter {

// The count file's new content: |old_content| (at most its first 9 bytes)
// read as a hexadecimal number, 0 when it is not one, plus |pending|, in
// lower-case hexadecimal.
std::string AddToCrashCount(const std::string& old_content, uint32_t pending);

// Opens (creating) |path|, adds |pending| to its count and writes it back
// from offset 0, cutting off whatever followed; false on any failure.
bool UpdateCrashCountFile(const base::FilePath& path, uint32_t pending);

class CrashReporterWorker : public base::PlatformThread::Delegate {
 public:
  // Starts the thread at once.
  CrashReporterWorker(const base::FilePath& count_file, bool keep_logs);
  CrashReporterWorker(const CrashReporterWorker&) = delete;
  CrashReporterWorker& operator=(const CrashReporterWorker&) = delete;
  // Sets the quit flag, wakes the thread and joins it; the thread flushes
  // what is still pending first.
  ~CrashReporterWorker() override;

  // Adds one handled crash and wakes the thread.
  void AddCrash();

  bool keep_logs() const { return keep_logs_; }
  const base::FilePath& count_file() const { return count_file_; }

  void ThreadMain() override;

 private:
  // Writes the pending amount once; gives it back on failure.
  bool FlushPending();

  const base::FilePath count_file_;
  base::PlatformThreadHandle thread_ = nullptr;
  base::win::ScopedHandle wake_event_;
  base::Lock lock_;
  uint32_t pending_ = 0;  // Guarded by lock_.
  volatile LONG quit_ = 0;
  const bool keep_logs_;
};

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_CRASH_REPORTER_WORKER_H_
