/*
 * Keeps a count of handled crashes in a file as lower-case hexadecimal. AddCrash only raises an
 * in-memory pending number under the lock and signals an auto-reset event. The thread wakes, takes
 * the whole pending amount and adds it to the file, handing it back if the write fails. The
 * destructor sets the quit flag before signalling, so the thread leaves its loop and makes bounded
 * final flush attempts before Join returns.
 */
#include "desktop/windows/crash_reporter/reporter/crash_reporter_worker.h"

#include <stdlib.h>

#include "base/logging.h"
#include "base/strings/stringprintf.h"
#include "base/time/time.h"

namespace crash_reporter {

namespace {

constexpr int kMaxFailuresInARow = 10;
constexpr size_t kMaxCountBytes = 9;

}  // namespace

std::string AddToCrashCount(const std::string& old_content, uint32_t pending) {
  // Only the first nine bytes are used, which matches the read buffer in UpdateCrashCountFile.
  // strtoull stops at the first non-hex character and gives 0 when there is none, so "1fzz" counts
  // as 0x1f.
  std::string digits = old_content.substr(0, kMaxCountBytes);
  // Nine hexadecimal digits need more than 32 bits.
  unsigned long long old_count = strtoull(digits.c_str(), nullptr, 16);
  return base::StringPrintf("%llx", old_count + pending);
}

bool UpdateCrashCountFile(const base::FilePath& path, uint32_t pending) {
  if (path.empty())
    return false;
  // Share mode 0 keeps other openers out between the read and the write. OPEN_ALWAYS creates a
  // missing file, which then reads as empty and counts from 0.
  base::win::ScopedHandle file(::CreateFileW(
      path.value().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) {
    PLOG(WARNING) << "Cannot open crash count file";
    return false;
  }
  char buffer[kMaxCountBytes] = {};
  DWORD read = 0;
  if (!::ReadFile(file.Get(), buffer, sizeof(buffer), &read, nullptr))
    read = 0;
  std::string content = AddToCrashCount(std::string(buffer, read), pending);
  DWORD written = 0;
  // The file pointer goes back to 0 after the read so the new count overwrites the old one.
  // SetEndOfFile then drops old bytes beyond it, for example when "zzzzzzzz" becomes "1".
  if (::SetFilePointer(file.Get(), 0, nullptr, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER ||
      !::WriteFile(file.Get(), content.data(),
                   static_cast<DWORD>(content.size()), &written, nullptr) ||
      written != content.size() || !::SetEndOfFile(file.Get())) {
    PLOG(WARNING) << "Cannot write crash count file";
    return false;
  }
  return true;
}

CrashReporterWorker::CrashReporterWorker(const base::FilePath& count_file,
                                         bool keep_logs)
    : count_file_(count_file), keep_logs_(keep_logs) {
  wake_event_.Set(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
  CHECK(wake_event_.IsValid());
  // Without a thread, crashes still pile up in pending_, and the destructor flushes them itself.
  if (!base::PlatformThread::Create(0, this, &thread_)) {
    LOG(ERROR) << "Cannot start the crash count writer";
    thread_ = nullptr;
  }
}

CrashReporterWorker::~CrashReporterWorker() {
  ::InterlockedExchange(&quit_, 1);
  ::SetEvent(wake_event_.Get());
  if (thread_) {
    base::PlatformThread::Join(thread_);
  } else {
    // No thread ran: flush here.
    for (int i = 0; i < kMaxFailuresInARow && !FlushPending(); ++i) {
    }
  }
}

void CrashReporterWorker::AddCrash() {
  if (count_file_.empty())
    return;  // No count file (logged at start): crashes are not counted.
  {
    base::AutoLock lock(lock_);
    ++pending_;
  }
  ::SetEvent(wake_event_.Get());
}

// The amount is taken under the lock but written outside it, so AddCrash is never blocked by file
// I/O. On failure the amount is added back to whatever arrived in the meantime.
bool CrashReporterWorker::FlushPending() {
  uint32_t pending;
  {
    base::AutoLock lock(lock_);
    pending = pending_;
    pending_ = 0;
  }
  if (!pending)
    return true;
  if (UpdateCrashCountFile(count_file_, pending))
    return true;
  base::AutoLock lock(lock_);
  pending_ += pending;
  return false;
}

void CrashReporterWorker::ThreadMain() {
  base::PlatformThread::SetName("CrashReporterWorker");
  int failures = 0;
  for (;;) {
    ::WaitForSingleObject(wake_event_.Get(), INFINITE);
    // The quit flag is checked before flushing. Once it is set, the loop is left and the last
    // flush happens in the bounded loop below.
    if (::InterlockedCompareExchange(&quit_, 0, 0))
      break;
    if (FlushPending()) {
      failures = 0;
      continue;
    }
    // After a failure the thread re-signals itself and retries every 100 ms. After ten failures in
    // a row it stops re-signalling and keeps the pending amount until the next AddCrash or quit
    // wakes it.
    if (++failures < kMaxFailuresInARow) {
      ::SetEvent(wake_event_.Get());
      base::PlatformThread::Sleep(base::TimeDelta::FromMilliseconds(100));
    } else {
      failures = 0;
    }
  }
  // At quit there are at most ten tries 50 ms apart, so the destructor's Join cannot hang on a
  // file that never becomes writable.
  for (int i = 0; i < kMaxFailuresInARow; ++i) {
    if (FlushPending())
      return;
    base::PlatformThread::Sleep(base::TimeDelta::FromMilliseconds(50));
  }
}

}  // namespace crash_reporter
