/*
 * Runs the reporter's two modes and the crash handling they share. RunWatcherMode serves a crash
 * pipe until its parent ends. HandleClientCrash takes each client crash: it builds a text report
 * while attached to the client, may write a minidump, appends the captured log, looks up a crash
 * id and queues uploads counted by the pending-work latch. RunExceptionMode reports on a crashed
 * process named on the command line, at most once in a window of more than two days kept in the
 * registry, and uploads synchronously. Both need InitCrashLogDirectory to have filled the shared
 * folder state before any path is made.
 */
#include "desktop/windows/crash_reporter/reporter/crash_reporter_modes.h"

#include <windows.h>

#include <psapi.h>
#include <sddl.h>
#include <stdio.h>

#include <atomic>
#include <memory>

#include "base/bind.h"
#include "base/command_line.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_util.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "base/win/windows_version.h"
#include "desktop/product/branding_info.h"
#include "desktop/product/crash_reporter_feature_states.h"
#include "desktop/windows/crash_reporter/common/crash_message.h"
#include "desktop/windows/crash_reporter/common/crash_metadata.h"
#include "desktop/windows/crash_reporter/common/crash_reporter_switches.h"
#include "desktop/windows/crash_reporter/paths/reporter_path_keys.h"
#include "desktop/windows/crash_reporter/reporter/attached_report_build.h"
#include "desktop/windows/crash_reporter/reporter/crash_logger.h"
#include "desktop/windows/crash_reporter/reporter/crash_reporter_worker.h"
#include "desktop/windows/crash_reporter/reporter/crash_server.h"
#include "desktop/windows/crash_reporter/reporter/pending_work_latch.h"
#include "desktop/windows/crash_reporter/reporter/report/crash_metadata_set.h"
#include "desktop/windows/crash_reporter/reporter/report/crash_parameters.h"
#include "desktop/windows/crash_reporter/reporter/report/minidump.h"
#include "desktop/windows/crash_reporter/reporter/report/process_state.h"
#include "desktop/windows/crash_reporter/reporter/report/text_crash_report.h"
#include "desktop/windows/crash_reporter/reporter/report/upload_log.h"
#include "desktop/windows/crash_reporter/reporter/upload/crash_upload.h"
#include "desktop/windows/crash_reporter/reporter/upload/crash_upload_job.h"

namespace crash_reporter {

const wchar_t kCrashLogDirVariable[] = L"BRIVO_CRASH_LOG_DIR";

namespace {

// 24 h × 3600 s × 10,000,000 ticks of 100 ns per second = 864,000,000,000 ticks, one day in
// FILETIME units.
constexpr uint64_t kHundredNanosecondsPerDay = 864000000000ULL;
constexpr wchar_t kLastReporterCrashValue[] = L"Last crash in crash reporter";
constexpr wchar_t kLowIntegritySddl[] = L"S:(ML;;NW;;;S-1-16-4096)";
constexpr size_t kMaxLogDirLength = 259;

// Written only by InitCrashLogDirectory; the path makers and ReadFeatureStates read it, so it must
// be filled before they run.
CrashLogDirectory g_log_directory;
// Shared by every crash handled in this process, so each crash gets its own number for its file
// names.
std::atomic<unsigned long> g_log_counter{0};
// Snapshot of the alternative-logging feature for the pool threads.
std::atomic<bool> g_alternative_logging{false};

std::wstring ProductNameLower() {
  return base::ToLowerASCII(base::UTF8ToWide(brivo::branding::GetProductName()));
}

std::wstring ProductNameUpper() {
  return base::ToUpperASCII(base::UTF8ToWide(brivo::branding::GetProductName()));
}

// GetEnvironmentVariableW returns 0 when the variable is unset or empty, and a size larger than
// the buffer when the value does not fit. Both are refused, so only values of 1 to MAX_PATH
// characters are read.
bool ReadEnvironment(const wchar_t* name, std::wstring* value) {
  wchar_t buffer[MAX_PATH + 1];
  DWORD length = ::GetEnvironmentVariableW(name, buffer, MAX_PATH + 1);
  if (!length || length > MAX_PATH)
    return false;
  value->assign(buffer, length);
  return true;
}

// False when the switch is missing or is not an unsigned decimal number; *pid is left untouched
// then.
bool ReadProcessId(const base::CommandLine& command_line,
                   const char* name,
                   DWORD* pid) {
  unsigned int value = 0;
  if (!command_line.HasSwitch(name) ||
      !base::StringToUint(command_line.GetSwitchValueASCII(name), &value)) {
    return false;
  }
  *pid = value;
  return true;
}

// Reads the feature file found by InitCrashLogDirectory, so it must run after it. The
// alternative-logging flag is copied into an atomic that pool threads can read.
void ReadFeatureStates() {
  brivo::ReadCrashReporterFeatureStates(g_log_directory.local_state_file);
  g_alternative_logging = brivo::IsCrashReporterFeatureEnabled(
      brivo::CRASH_REPORTER_ALTERNATIVE_LOGGING);
}

// The text report of a crashed process from its state, read while the
// reporter is attached to it.
bool BuildTextReportOf(DWORD process_id,
                       uintptr_t exception_pointers_address,
                       uintptr_t thread_id_address,
                       const std::wstring& fallback_modules,
                       const MetadataSet& metadata,
                       std::string* report) {
  // Init reads the crashed process's state through the two addresses, with fallback_modules given
  // as a module list; if Init fails, no report is built.
  ProcessStateImpl state;
  if (!state.Init(process_id, exception_pointers_address, thread_id_address,
                  fallback_modules)) {
    LOG(WARNING) << "Cannot read the state of crashed process " << process_id;
    return false;
  }
  return BuildTextReport(state, metadata, report);
}

// Builds the report while attached to |process_id| (within the bound), then
// writes it to |path| once detached.
bool WriteAttachedTextReport(DWORD process_id,
                             const ReportBuilder& build,
                             const base::FilePath& path) {
  // The file is written only after BuildReportWhileAttached has returned, and so after the detach.
  // The process therefore stays stopped no longer than the build.
  std::string report;
  if (!BuildReportWhileAttached(process_id, build,
                                kAttachedReportBuildTimeoutMs, &report)) {
    return false;
  }
  return WriteTextReport(report, path);
}

bool WriteClientTextReport(const ClientRecord& client,
                           const CrashMetadataReader& metadata,
                           const base::FilePath& path) {
  // Missing modules metadata leaves the string empty; it only serves as the state reader's
  // fallback.
  std::wstring modules;
  metadata.GetJoinedValue(L"modules", &modules);
  ProcessMemoryCounters counters;
  PROCESS_MEMORY_COUNTERS_EX memory = {};
  memory.cb = sizeof(memory);
  ProcessMemoryCounters* counters_pointer = nullptr;
  // The memory counters are read here, before attaching. When the call fails, a null pointer tells
  // MakeClientMetadataSet there are none.
  if (::GetProcessMemoryInfo(
          client.process_handle(),
          reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
          sizeof(memory))) {
    counters.working_set_size = memory.WorkingSetSize;
    counters.peak_working_set_size = memory.PeakWorkingSetSize;
    counters.private_usage = memory.PrivateUsage;
    counters_pointer = &counters;
  }
  // Arguments are bound by value, so the build holds its own copies even if it runs past the
  // bound. The addresses are widened to uintptr_t to match BuildTextReportOf.
  return WriteAttachedTextReport(
      client.process_id(),
      base::Bind(&BuildTextReportOf, client.process_id(),
                 uintptr_t{client.exception_pointers_address()},
                 uintptr_t{client.thread_id_address()}, modules,
                 MakeClientMetadataSet(metadata, counters_pointer)),
      path);
}

// An empty path means no file was written, so there is nothing to delete.
void DeleteIfAsked(const base::FilePath& path, bool delete_file) {
  if (delete_file && !path.empty())
    base::DeleteFile(path, false);
}

bool QueueFileUpload(std::unique_ptr<CrashUpload> upload,
                     const base::FilePath& path,
                     bool delete_file) {
  // Raises the pending-work latch for this upload; the closure from MakeLatchReleaseClosure
  // travels with the upload to release it.
  PendingWorkLatch::Get()->Increment();
  if (QueueUpload(std::move(upload), path.value(), delete_file,
                  MakeLatchReleaseClosure())) {
    return true;
  }
  LOG(WARNING) << "Cannot queue the upload of " << path.value();
  DeleteIfAsked(path, delete_file);
  return false;
}

void WriteFeedbackFile(const CrashMetadataReader& metadata,
                       unsigned long counter,
                       const std::wstring& feedback_url) {
  // With no crash_guid, the file is still written, under the guid "0", when the log folder came
  // from the environment; otherwise a missing guid means no feedback file.
  std::wstring guid = metadata.GetValue(L"crash_guid");
  if (guid.empty() && g_log_directory.log_dir_from_environment)
    guid = L"0";
  // With the environment folder each crash gets its own path; otherwise every crash rewrites the
  // one shared feedback file.
  base::FilePath path = MakeFeedbackFilePath(counter);
  if (guid.empty() || path.empty())
    return;
  FILE* file = _wfopen(path.value().c_str(), L"wt");
  if (!file) {
    LOG(WARNING) << "Cannot open the feedback file " << path.value();
    return;
  }
  fprintf(file, "%s=%s\n", base::WideToUTF8(guid).c_str(),
          base::WideToUTF8(feedback_url).c_str());
  fclose(file);
}

// Runs once, on a wait-pool thread, when the parent process ends, and drops the count that
// ParentWatch::Start added.
void CALLBACK OnParentEnded(void*, BOOLEAN) {
  PendingWorkLatch::Get()->Decrement();
}

// The parent's process handle and its wait; the wait is cancelled (waiting
// for a running callback) on destruction.
class ParentWatch {
 public:
  ParentWatch() = default;
  ParentWatch(const ParentWatch&) = delete;
  ParentWatch& operator=(const ParentWatch&) = delete;
  // With INVALID_HANDLE_VALUE, UnregisterWaitEx waits for a running OnParentEnded to finish before
  // the process handle is closed.
  ~ParentWatch() {
    if (wait_)
      ::UnregisterWaitEx(wait_, INVALID_HANDLE_VALUE);
  }

  bool Start(DWORD parent_pid) {
    process_.Set(::OpenProcess(SYNCHRONIZE, FALSE, parent_pid));
    if (!process_.IsValid()) {
      PLOG(ERROR) << "Cannot open parent process " << parent_pid;
      return false;
    }
    // The count is raised before registering, because the callback can fire as soon as the wait
    // exists; a failed registration takes the count back.
    PendingWorkLatch::Get()->Increment();
    if (!::RegisterWaitForSingleObject(&wait_, process_.Get(), &OnParentEnded,
                                       nullptr, INFINITE,
                                       WT_EXECUTEONLYONCE)) {
      PLOG(ERROR) << "Cannot watch parent process " << parent_pid;
      // Cleared so that the destructor does not unregister anything.
      wait_ = nullptr;
      PendingWorkLatch::Get()->Decrement();
      return false;
    }
    return true;
  }

 private:
  base::win::ScopedHandle process_;
  HANDLE wait_ = nullptr;
};

// The low-integrity descriptor of the pipe (Vista and later).
class PipeSecurity {
 public:
  PipeSecurity() {
    // Before Vista no descriptor is made, and attributes() returns null.
    if (base::win::GetVersion() < base::win::VERSION_VISTA)
      return;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            kLowIntegritySddl, SDDL_REVISION_1, &descriptor_, nullptr)) {
      PLOG(WARNING) << "Cannot parse the pipe's security descriptor";
      descriptor_ = nullptr;
      return;
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL sacl = nullptr;
    // The attributes are used only when the parsed descriptor has a SACL, where an integrity label
    // is kept; otherwise attributes() stays null.
    if (::GetSecurityDescriptorSacl(descriptor_, &present, &sacl,
                                    &defaulted) &&
        present && sacl) {
      attributes_.nLength = sizeof(attributes_);
      attributes_.lpSecurityDescriptor = descriptor_;
      attributes_.bInheritHandle = FALSE;
      usable_ = true;
    }
  }
  PipeSecurity(const PipeSecurity&) = delete;
  PipeSecurity& operator=(const PipeSecurity&) = delete;
  ~PipeSecurity() {
    if (descriptor_)
      ::LocalFree(descriptor_);
  }

  SECURITY_ATTRIBUTES* attributes() { return usable_ ? &attributes_ : nullptr; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_ = {};
  bool usable_ = false;
};

class ScopedRegistryKey {
 public:
  // Opens or creates HKCU\Software\<company name> with query and set rights. On failure get()
  // returns null, and both callers then give up.
  ScopedRegistryKey() {
    std::wstring path =
        L"Software\\" + base::UTF8ToWide(brivo::branding::GetCompanyName());
    LONG result = ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0,
                                    nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                                    nullptr, &key_, nullptr);
    if (result != ERROR_SUCCESS) {
      LOG(WARNING) << "Cannot open registry key " << path << ": " << result;
      key_ = nullptr;
    }
  }
  ScopedRegistryKey(const ScopedRegistryKey&) = delete;
  ScopedRegistryKey& operator=(const ScopedRegistryKey&) = delete;
  ~ScopedRegistryKey() {
    if (key_)
      ::RegCloseKey(key_);
  }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Stores the 8 bytes of value as the REG_QWORD named kLastReporterCrashValue.
bool WriteQword(HKEY key, uint64_t value) {
  return ::RegSetValueExW(key, kLastReporterCrashValue, 0, REG_QWORD,
                          reinterpret_cast<const BYTE*>(&value),
                          sizeof(value)) == ERROR_SUCCESS;
}

// Joins the two 32-bit halves, the high one shifted up, into one tick count that can be compared
// and subtracted.
uint64_t ToUint64(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) |
         time.dwLowDateTime;
}

FILETIME CurrentUtcFileTime() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  return now;
}

// Opens the crashed process's named exception event and sets it; a missing event or a failed set
// is only logged.
void SignalReporterExceptionEvent(DWORD crashed_pid) {
  base::win::ScopedHandle event(::OpenEventW(
      EVENT_MODIFY_STATE, FALSE,
      GetReporterExceptionEventName(crashed_pid).c_str()));
  if (!event.IsValid() || !::SetEvent(event.Get()))
    PLOG(WARNING) << "Cannot signal the exception event of " << crashed_pid;
}

bool WriteReporterTextReport(DWORD crashed_pid,
                             uintptr_t block_address,
                             const base::FilePath& path) {
  // The crashed process's ExceptionInformation block sits at block_address in its memory, and the
  // field addresses add the offsets of exception_pointers and thread_id. For example, a block at
  // 0x1000 with thread_id at offset 8 gives 0x1008. No fallback module list is given.
  return WriteAttachedTextReport(
      crashed_pid,
      base::Bind(&BuildTextReportOf, crashed_pid,
                 block_address + offsetof(ExceptionInformation,
                                          exception_pointers),
                 block_address + offsetof(ExceptionInformation, thread_id),
                 std::wstring(), MakeReporterMetadataSet()),
      path);
}

bool UploadAndDelete(std::unique_ptr<CrashUpload> upload,
                     const base::FilePath& path) {
  // The upload object is destroyed before the delete, so nothing still holds the file, and the
  // file is deleted whether or not Upload succeeded.
  upload->set_file(path.value(), true);
  bool uploaded = upload->Upload();
  upload.reset();
  base::DeleteFile(path, false);
  return uploaded;
}

}  // namespace

bool InitCrashLogDirectory() {
  CrashLogDirectory directory;
  const base::CommandLine& command_line =
      *base::CommandLine::ForCurrentProcess();
  // A user-data switch that cannot be used is logged, and startup goes on.
  if (command_line.HasSwitch(switches::kUserDataDir) &&
      !base::PathService::Override(
          kDefaultUserDataDirKey,
          command_line.GetSwitchValuePath(switches::kUserDataDir))) {
    LOG(ERROR) << "Cannot use the user-data folder \""
               << command_line.GetSwitchValueNative(switches::kUserDataDir)
               << "\"";
  }
  // Each missing path only turns its feature off: the field stays empty, and later code tests for
  // that.
  if (!base::PathService::Get(kCrashCountFileKey, &directory.count_file))
    LOG(ERROR) << "No crash count file: crashes are not counted";
  if (!base::PathService::Get(kProductLocalStateFileKey,
                              &directory.local_state_file)) {
    LOG(ERROR) << "No \"Local State\" file: reporting settings from the "
                  "switches and defaults only";
  }
  if (!base::PathService::Get(kCrashFeedbackFileKey, &directory.feedback_file))
    LOG(ERROR) << "No crash feedback file: feedback pages are not kept";

  std::wstring from_environment;
  // The environment folder is used only when it is set, no longer than kMaxLogDirLength, and
  // exists or can be created. It then also holds the feedback file, under the default file's base
  // name, or crash_feedback_url.txt when there is none.
  if (ReadEnvironment(kCrashLogDirVariable, &from_environment) &&
      from_environment.size() <= kMaxLogDirLength) {
    base::FilePath folder(from_environment);
    if (base::DirectoryExists(folder) || base::CreateDirectory(folder)) {
      directory.log_dir = folder;
      base::FilePath feedback_name =
          directory.feedback_file.empty()
              ? base::FilePath(L"crash_feedback_url.txt")
              : directory.feedback_file.BaseName();
      directory.feedback_file = folder.Append(feedback_name);
      directory.log_dir_from_environment = true;
    } else {
      LOG(WARNING) << "Cannot use crash log folder " << from_environment;
    }
  }
  // Without an environment folder the temp folder is used. If that also fails, the shared state is
  // left as it was and the caller stops.
  if (directory.log_dir.empty() && !base::GetTempDir(&directory.log_dir)) {
    LOG(ERROR) << "No crash log folder";
    return false;
  }
  // Built in a local and copied in at the end, so a failed call leaves the earlier state
  // untouched.
  g_log_directory = directory;
  return true;
}

const CrashLogDirectory& GetCrashLogDirectory() {
  return g_log_directory;
}

void SetupReporterLogging() {
  // GetTempPathW returns the needed size when the buffer is too small. That length is then treated
  // as 0 for the name, and logging goes to the system debug log instead of a file, as it also does
  // when the full name is longer than MAX_PATH.
  wchar_t temp[MAX_PATH + 1] = {};
  DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
  std::wstring log_file =
      std::wstring(temp, length <= MAX_PATH ? length : 0) + ProductNameLower() +
      L"_crashreporter.log";
  logging::LoggingSettings settings;
  if (!length || length > MAX_PATH || log_file.size() > MAX_PATH) {
    settings.logging_dest = logging::LOG_TO_SYSTEM_DEBUG_LOG;
  } else {
    settings.logging_dest = logging::LOG_TO_FILE;
    settings.log_file = log_file.c_str();
    settings.delete_old = logging::DELETE_OLD_LOG_FILE;
  }
  logging::InitLogging(settings);
  // Adds process id, thread id, timestamp and tick count to each line; level 0 keeps INFO and
  // above.
  logging::SetLogItems(true, true, true, true);
  logging::SetMinLogLevel(0);
  // From here on every log line is also offered to the open CrashLogger scopes.
  CrashLogger::Install();
}

bool ReadKeepLogs() {
  std::wstring name = ProductNameUpper() + L"_CRASH_KEEP_LOGS";
  wchar_t value[4] = {};
  // A 4-character buffer holds at most 3 characters plus the terminator, and longer values return
  // a size of 4 or more and count as off. So only "1", or "yes" in any letter case, keeps the
  // logs.
  DWORD length = ::GetEnvironmentVariableW(name.c_str(), value, 4);
  if (!length || length >= 4)
    return false;
  base::StringPiece16 text(value, length);
  return text == base::StringPiece16(L"1") ||
         base::EqualsCaseInsensitiveASCII(text, L"YES");
}

unsigned long NextCrashLogCounter() {
  // Pre-increment, so the first crash gets 1 and concurrent crashes get distinct numbers.
  return ++g_log_counter;
}

base::FilePath MakeCrashLogPath(unsigned long counter,
                                const wchar_t* extension) {
  // For example, product "app", process 1234, counter 7 and ".txt" give "app-crashlog-1234-7.txt"
  // inside the log folder, or a bare relative name when no folder is set.
  base::FilePath name(base::StringPrintf(
      L"%ls-crashlog-%u-%lu%ls", ProductNameLower().c_str(),
      static_cast<unsigned>(::GetCurrentProcessId()), counter, extension));
  return g_log_directory.log_dir.empty() ? name
                                         : g_log_directory.log_dir.Append(name);
}

base::FilePath MakeFeedbackFilePath(unsigned long counter) {
  if (g_log_directory.feedback_file.empty())
    return base::FilePath();
  // Only with the environment folder does the path get a "-<pid>-<counter>" suffix, e.g.
  // "-1234-7", which keeps concurrent crashes apart.
  if (!g_log_directory.log_dir_from_environment)
    return g_log_directory.feedback_file;
  return base::FilePath(
      g_log_directory.feedback_file.value() +
      base::StringPrintf(L"-%u-%lu",
                         static_cast<unsigned>(::GetCurrentProcessId()),
                         counter));
}

// Called for each client crash, with the worker as context; the third argument is not used.
void HandleClientCrash(void* context,
                       const ClientRecord* client,
                       const std::wstring*) {
  CrashReporterWorker* worker = static_cast<CrashReporterWorker*>(context);
  // Declared before the logger scope, so it outlives the capture and is released last.
  PendingWorkScope pending_work;
  {
    // While this is the innermost scope, lines logged from here on by any thread go into it.
    CrashLogger::Scope logger;
    worker->AddCrash();
    const bool keep_logs = worker->keep_logs();
    CrashMetadataReader metadata(client->metadata(), client->metadata_count());
    const unsigned long counter = NextCrashLogCounter();

    base::FilePath text_log = MakeCrashLogPath(counter, L".txt");
    // A failed report clears the path; later steps test for the empty path and skip appending and
    // uploading.
    if (!WriteClientTextReport(*client, metadata, text_log))
      text_log = base::FilePath();

    base::FilePath minidump;
    // Minidumps are made only when the alternative-logging feature was read as on.
    if (g_alternative_logging) {
      minidump = MakeCrashLogPath(counter, L".dmp");
      if (!WriteClientMinidump(client->process_id(),
                               client->thread_id_address(),
                               client->exception_pointers_address(),
                               client->assertion_address(), minidump,
                               kClientMinidumpCap)) {
        minidump = base::FilePath();
      }
    }

    // Appended after both files are written, so the capture includes the warnings they logged.
    if (!text_log.empty() && !logger.AppendToFile(text_log))
      LOG(WARNING) << "Cannot append the captured log to " << text_log.value();

    std::wstring active_url;
    metadata.GetJoinedValue(L"active_url", &active_url);
    std::wstring crash_id;
    std::wstring feedback_url;
    // Asks the upload service for the crash id and feedback URL, waiting at most
    // kCrashIdLookupTimeoutMs.
    int status = LookUpCrashId(GetUploadConfig().url, active_url,
                               metadata.GetOrigin(), &crash_id, &feedback_url,
                               kCrashIdLookupTimeoutMs);
    // With the collector unavailable, the text log is deleted unless logs are kept, and is not
    // uploaded; the minidump is still queued.
    if (status == kCollectorUnavailable) {
      DeleteIfAsked(text_log, !keep_logs);
      text_log = base::FilePath();
    }

    if (!text_log.empty()) {
      auto upload = std::make_unique<LogUpload>(true);
      AddClientLogParameters(metadata, upload->parameters());
      if (!crash_id.empty())
        (*upload->parameters())[L"stacktraceId"] = crash_id;
      // A text log that cannot be queued also suppresses the feedback file.
      if (!QueueFileUpload(std::move(upload), text_log, !keep_logs))
        feedback_url.clear();
    }
    if (!minidump.empty()) {
      auto upload = std::make_unique<MinidumpUpload>();
      AddClientMinidumpParameters(metadata, upload->parameters());
      QueueFileUpload(std::move(upload), minidump, !keep_logs);
    }
    // Written whenever the lookup gave a URL, unless queuing the text log failed.
    if (!feedback_url.empty())
      WriteFeedbackFile(metadata, counter, feedback_url);
  }
}

// False when now is earlier than stored; otherwise whole days, rounded down, so 1.5 days of ticks
// gives 1.
bool WholeDaysBetween(const FILETIME& stored,
                      const FILETIME& now,
                      uint64_t* days) {
  uint64_t then = ToUint64(stored);
  uint64_t current = ToUint64(now);
  if (current < then)
    return false;
  *days = (current - then) / kHundredNanosecondsPerDay;
  return true;
}

bool ReadLastReporterCrashTime(FILETIME* time) {
  ScopedRegistryKey key;
  if (!key.get())
    return false;
  uint64_t value = 0;
  DWORD type = 0;
  DWORD size = sizeof(value);
  LONG result = ::RegQueryValueExW(key.get(), kLastReporterCrashValue, nullptr,
                                   &type, reinterpret_cast<BYTE*>(&value),
                                   &size);
  // A missing value is created as 0, the start of the FILETIME epoch, so the first check finds far
  // more than two days and allows a report.
  if (result == ERROR_FILE_NOT_FOUND) {
    value = 0;
    if (!WriteQword(key.get(), 0))
      return false;
  } else if (result != ERROR_SUCCESS || type != REG_QWORD ||
             size != sizeof(value)) {
    LOG(WARNING) << "Unreadable registry value " << kLastReporterCrashValue;
    return false;
  }
  // Splits the 64-bit tick count back into the FILETIME halves.
  time->dwLowDateTime = static_cast<DWORD>(value);
  time->dwHighDateTime = static_cast<DWORD>(value >> 32);
  return true;
}

bool StoreLastReporterCrashTime(const FILETIME& time) {
  ScopedRegistryKey key;
  return key.get() && WriteQword(key.get(), ToUint64(time));
}

// Returns -1 on any setup failure and 0 after an orderly shutdown.
int RunWatcherMode() {
  ArmOwnCrashRelaunch(false);
  const base::CommandLine& command_line =
      *base::CommandLine::ForCurrentProcess();
  DWORD parent_pid = 0;
  // Without a parent id there is nothing to watch, and the mode ends before logging is set up.
  if (!ReadProcessId(command_line, switches::kCrashReporterParentId,
                     &parent_pid)) {
    return -1;
  }
  SetupReporterLogging();
  if (!InitCrashLogDirectory())
    return -1;
  // Runs after the folder setup because it reads the local state file that setup found.
  ReadFeatureStates();
  if (!brivo::IsCrashReporterFeatureEnabled(brivo::CRASH_REPORTER_REPORTING)) {
    LOG(INFO) << "Crash reporting is off";
    return -1;
  }
  InitUploadConfig();
  PendingWorkLatch* latch = PendingWorkLatch::Get();
  // Initialised before the parent watch, which raises the latch.
  if (!latch->Initialize())
    return -1;
  ParentWatch parent_watch;
  if (!parent_watch.Start(parent_pid))
    return -1;
  // Set only once the server has started, so the parent hears about it only when the pipe is
  // serving.
  base::win::ScopedHandle init_event(
      ::OpenEventW(EVENT_MODIFY_STATE, FALSE,
                   GetCrashReporterInitEventName(parent_pid).c_str()));
  if (!init_event.IsValid()) {
    PLOG(ERROR) << "Cannot open the init event";
    return -1;
  }
  std::wstring pipe_name = GetCrashPipeName(::GetCurrentProcessId());
  // Failing to enter the folder ends the mode; log_dir is never empty once InitCrashLogDirectory
  // has succeeded.
  if (!::SetCurrentDirectoryW(g_log_directory.log_dir.value().c_str())) {
    PLOG(ERROR) << "Cannot enter the crash log folder";
    return -1;
  }
  // Declared before the server, so it is destroyed after it.
  PipeSecurity security;
  auto worker = std::make_unique<CrashReporterWorker>(
      g_log_directory.count_file, ReadKeepLogs());
  // The worker is the context that HandleClientCrash casts back, so it must outlive the server.
  auto server = std::make_unique<CrashServer>(
      pipe_name, security.attributes(), nullptr, nullptr, &HandleClientCrash,
      worker.get(), nullptr, nullptr, nullptr, nullptr);
  if (!server->Start()) {
    LOG(ERROR) << "Cannot start the crash server on " << pipe_name;
    // The server is reset before the worker it points to.
    server.reset();
    worker.reset();
    return -1;
  }
  ::SetEvent(init_event.Get());
  init_event.Close();
  latch->Wait();
  // A crash request that arrived after the parent ended may still run and
  // queue uploads; the server waits for it, then the latch for the uploads.
  server.reset();
  latch->WaitUntilIdle();
  // The worker goes last, after every handler that uses it has finished.
  worker.reset();
  return 0;
}

// Returns early on any problem; the crashed process's event is signalled on every path past the
// process-id check.
void RunExceptionMode() {
  const base::CommandLine& command_line =
      *base::CommandLine::ForCurrentProcess();
  DWORD crashed_pid = 0;
  if (!ReadProcessId(command_line, switches::kCrashReporterParentId,
                     &crashed_pid)) {
    return;
  }
  // The block address is parsed as a 32-bit unsigned number. If it is missing or bad, nothing is
  // reported, but the event is still signalled.
  unsigned int block_address = 0;
  if (!base::StringToUint(
          command_line.GetSwitchValueASCII(switches::kCrashReporterExceptionInfo),
          &block_address)) {
    SignalReporterExceptionEvent(crashed_pid);
    return;
  }
  FILETIME last_crash;
  uint64_t days = 0;
  // Reports only after more than two whole days. An unreadable time, a clock earlier than the
  // stored time, or 0 to 2 days since the last upload skips the report, and only the event is
  // signalled. For example, 2.9 days gives 2 and is skipped.
  if (!ReadLastReporterCrashTime(&last_crash) ||
      !WholeDaysBetween(last_crash, CurrentUtcFileTime(), &days) || days <= 2) {
    SignalReporterExceptionEvent(crashed_pid);
    return;
  }
  // In minidump-only mode, logging, the folder and the feature states are not set up. Paths then
  // come from the empty folder state, bare and relative to the current folder, and no minidump is
  // made because the flag stays false.
  const bool dump_only = command_line.HasSwitch(switches::kCrashReporterMinidump);
  if (!dump_only) {
    ArmOwnCrashRelaunch(true);
    SetupReporterLogging();
    InitCrashLogDirectory();
    ReadFeatureStates();
  }
  const unsigned long counter = NextCrashLogCounter();
  base::FilePath text_log = MakeCrashLogPath(counter, L".txt");
  // Dump-only mode writes a size-capped upload log; otherwise the full text report is built while
  // attached.
  bool written =
      dump_only ? WriteReporterUploadLog(crashed_pid, block_address, text_log,
                                         kReporterMinidumpCap)
                : WriteReporterTextReport(crashed_pid, block_address, text_log);
  if (!written)
    text_log = base::FilePath();
  base::FilePath minidump;
  if (g_alternative_logging) {
    minidump = MakeCrashLogPath(counter, L".dmp");
    if (!WriteReporterMinidump(crashed_pid, block_address, minidump,
                               kReporterMinidumpCap)) {
      minidump = base::FilePath();
    }
  }
  // Signalled after the files are written and before any upload begins.
  SignalReporterExceptionEvent(crashed_pid);
  if (text_log.empty() && minidump.empty())
    return;
  // Uploads run here one after the other, each file deleted afterwards.
  InitUploadConfig();
  bool uploaded = false;
  if (!text_log.empty()) {
    auto upload = std::make_unique<LogUpload>(!dump_only);
    AddReporterLogParameters(upload->parameters());
    uploaded |= UploadAndDelete(std::move(upload), text_log);
  }
  if (!minidump.empty()) {
    auto upload = std::make_unique<MinidumpUpload>();
    AddReporterMinidumpParameters(upload->parameters());
    uploaded |= UploadAndDelete(std::move(upload), minidump);
  }
  // Only a successful upload restarts the window. After failed uploads the stored time stays as it
  // was, so the next crash tries again.
  if (uploaded)
    StoreLastReporterCrashTime(CurrentUtcFileTime());
}

}  // namespace crash_reporter
