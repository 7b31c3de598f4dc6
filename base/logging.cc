/*
 * Provides process-wide logging on Windows. A LogMessage gathers a prefixed line in a string
 * stream. When it is destroyed, the line goes to an optional handler, then to the debugger output
 * and stderr, and is appended to the log file. Settings live in globals that InitLogging and the
 * setters fill before other threads log. The file handle and name are opened lazily under one
 * critical section, by InitLogging or by the first message that needs them. FATAL messages keep
 * their text on the stack and break into the debugger, and each message restores the thread's last
 * error.
 */
#include "base/logging.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <iomanip>
#include <ostream>
#include <string>

#include "base/command_line.h"
#include "base/debug/alias.h"
#include "base/debug/debugger.h"
#include "base/strings/string_util.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/vlog.h"

namespace logging {

namespace {

const char* const kSeverityNames[] = {"INFO", "WARNING", "ERROR", "FATAL"};
// Names are indexed by severity 0 to 3; the assert keeps the table and LOG_NUM_SEVERITIES in step.
static_assert(LOG_NUM_SEVERITIES == sizeof(kSeverityNames) / sizeof(char*),
              "one name per severity");

const wchar_t kDefaultLogFileName[] = L"debug.log";

// Switch names read at initialisation.
const char kVSwitch[] = "v";
const char kVModuleSwitch[] = "vmodule";

// Process-wide settings; set at start-up before other threads run.
int g_min_log_level = 0;
int g_logging_destination = LOG_TO_FILE;
// Created at most once by InitLogging and never freed; null means GetVlogLevelHelper falls back to
// the minimum level.
VlogInfo* g_vlog_info = nullptr;
bool g_log_process_id = false;
bool g_log_thread_id = false;
bool g_log_timestamp = true;
bool g_log_tickcount = false;
LogMessageHandlerFunction g_log_message_handler = nullptr;

// Guarded by LogFileLock().
std::wstring* g_log_file_name = nullptr;
// Null means not open; a failed open returns before assignment, so INVALID_HANDLE_VALUE is never
// stored.
HANDLE g_log_file = nullptr;

// Serializes opening and writing the log file within the process: appends
// from several threads through one FILE_APPEND_DATA handle lose data under
// some file systems. Created on first use and kept to the end of the process.
CRITICAL_SECTION* LogFileLock() {
  // Threads racing on the first call each create a section; the compare-exchange lets exactly one
  // pointer win.
  static CRITICAL_SECTION* volatile s_lock = nullptr;
  CRITICAL_SECTION* lock = s_lock;
  if (lock)
    return lock;
  CRITICAL_SECTION* created = new CRITICAL_SECTION;
  ::InitializeCriticalSectionAndSpinCount(created, 2000);
  // Example: A and B both read null; A's exchange stores A's section and returns null, so A
  // returns its own; B's returns A's pointer, so B deletes its section and uses A's.
  lock = reinterpret_cast<CRITICAL_SECTION*>(::InterlockedCompareExchangePointer(
      reinterpret_cast<PVOID volatile*>(&s_lock), created, nullptr));
  if (lock) {
    ::DeleteCriticalSection(created);
    delete created;
    return lock;
  }
  return created;
}

class ScopedLogFileLock {
 public:
  ScopedLogFileLock() { ::EnterCriticalSection(LogFileLock()); }
  ScopedLogFileLock(const ScopedLogFileLock&) = delete;
  ScopedLogFileLock& operator=(const ScopedLogFileLock&) = delete;
  ~ScopedLogFileLock() { ::LeaveCriticalSection(LogFileLock()); }
};

// "debug.log" in the folder of the main module; just "debug.log" when the
// module path cannot be read.
std::wstring GetDefaultLogFile() {
  wchar_t module_name[MAX_PATH];
  DWORD length = ::GetModuleFileNameW(nullptr, module_name, MAX_PATH);
  // A result equal to MAX_PATH means the path was truncated, so it is not used.
  if (length == 0 || length >= MAX_PATH)
    return kDefaultLogFileName;
  std::wstring log_name(module_name, length);
  std::wstring::size_type last_backslash = log_name.rfind(L'\\');
  // The backslash is kept, so "dir\app.exe" becomes "dir\debug.log".
  if (last_backslash != std::wstring::npos)
    log_name.erase(last_backslash + 1);
  log_name += kDefaultLogFileName;
  return log_name;
}

HANDLE OpenLogFileHandle(const std::wstring& path) {
  // FILE_APPEND_DATA makes each write land at the end; OPEN_ALWAYS creates a missing file; the
  // share flags let other processes read and write it.
  return ::CreateFileW(path.c_str(), FILE_APPEND_DATA,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Opens the log file when it is not open yet. Caller holds the lock.
bool InitializeLogFileHandle() {
  // Returning early when open keeps the per-message call cheap.
  if (g_log_file)
    return true;
  if (!g_log_file_name)
    g_log_file_name = new std::wstring(GetDefaultLogFile());

  // Without the file bit this succeeds without opening anything.
  if (g_logging_destination & LOG_TO_FILE) {
    HANDLE file = OpenLogFileHandle(*g_log_file_name);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) {
      // Try the current directory instead.
      wchar_t current_dir[MAX_PATH];
      DWORD length = ::GetCurrentDirectoryW(MAX_PATH, current_dir);
      // GetCurrentDirectoryW returns the needed size when the buffer is too small, so MAX_PATH or
      // more means it did not fit.
      if (length == 0 || length >= MAX_PATH)
        return false;
      *g_log_file_name = current_dir;
      // A root directory already ends in a backslash, so none is added.
      if (!g_log_file_name->empty() && g_log_file_name->back() != L'\\')
        *g_log_file_name += L'\\';
      *g_log_file_name += kDefaultLogFileName;
      file = OpenLogFileHandle(*g_log_file_name);
      if (file == INVALID_HANDLE_VALUE || file == nullptr)
        return false;
    }
    // The stored name now holds any fallback path, so a reopen after CloseLogFile goes straight to
    // it.
    g_log_file = file;
  }
  return true;
}

// Caller holds the lock.
void CloseLogFileUnlocked() {
  if (!g_log_file)
    return;
  ::CloseHandle(g_log_file);
  // Resetting to null makes the next message reopen the file.
  g_log_file = nullptr;
}

void WriteToStderr(const std::string& str) {
  fwrite(str.data(), str.size(), 1, stderr);
  // Flushing at once keeps stderr output from being lost when a FATAL message breaks into the
  // debugger.
  fflush(stderr);
}

}  // namespace

bool InitLogging(const LoggingSettings& settings) {
  base::CommandLine* command_line = base::CommandLine::ForCurrentProcess();
  // The verbose table is built only when either switch is present; it receives the address of
  // g_min_log_level.
  if (command_line && (command_line->HasSwitch(kVSwitch) ||
                       command_line->HasSwitch(kVModuleSwitch))) {
    // A second verbose table would leave callers with a dangling one.
    CHECK(!g_vlog_info) << "Verbose logging is initialised once";
    g_vlog_info =
        new VlogInfo(command_line->GetSwitchValueASCII(kVSwitch),
                     command_line->GetSwitchValueASCII(kVModuleSwitch),
                     &g_min_log_level);
  }

  g_logging_destination = settings.logging_dest;
  if (!(g_logging_destination & LOG_TO_FILE))
    return true;

  ScopedLogFileLock lock;
  // Closes before the optional delete so this process does not hold the old file open.
  CloseLogFileUnlocked();
  // The file stays closed here; a later message opens whatever name is stored, or the default.
  if (!settings.log_file)
    return false;
  if (!g_log_file_name)
    g_log_file_name = new std::wstring();
  *g_log_file_name = settings.log_file;
  if (settings.delete_old == DELETE_OLD_LOG_FILE)
    ::DeleteFileW(g_log_file_name->c_str());
  return InitializeLogFileHandle();
}

void SetMinLogLevel(int level) {
  // Example: SetMinLogLevel(10) stores 3, so FATAL messages are still created.
  g_min_log_level = std::min(LOG_FATAL, level);
}

int GetMinLogLevel() {
  return g_min_log_level;
}

bool ShouldCreateLogMessage(int severity) {
  if (severity < g_min_log_level)
    return false;
  // ERROR and above are built even with no destination, since the destructor writes them to
  // stderr.
  return g_logging_destination != LOG_NONE || g_log_message_handler ||
         severity >= LOG_ERROR;
}

int GetVlogVerbosity() {
  // Example: min level -2 gives 2, enabling VLOG(2); min level 1 gives -1, so even VLOG(0) is off.
  return std::max(-1, LOG_INFO - GetMinLogLevel());
}

int GetVlogLevelHelper(const char* file, size_t n) {
  if (g_vlog_info) {
    // |n| counts the terminating NUL, so n - 1 is the text length; n of 0 is guarded.
    return g_vlog_info->GetVlogLevel(
        base::StringPiece(file, n > 0 ? n - 1 : 0));
  }
  return GetVlogVerbosity();
}

void SetLogItems(bool enable_process_id,
                 bool enable_thread_id,
                 bool enable_timestamp,
                 bool enable_tickcount) {
  g_log_process_id = enable_process_id;
  g_log_thread_id = enable_thread_id;
  g_log_timestamp = enable_timestamp;
  g_log_tickcount = enable_tickcount;
}

void SetLogMessageHandler(LogMessageHandlerFunction handler) {
  g_log_message_handler = handler;
}

LogMessageHandlerFunction GetLogMessageHandler() {
  return g_log_message_handler;
}

void CloseLogFile() {
  ScopedLogFileLock lock;
  CloseLogFileUnlocked();
}

SystemErrorCode GetLastSystemErrorCode() {
  return ::GetLastError();
}

std::string SystemErrorCodeToString(SystemErrorCode error_code) {
  const int kErrorMessageBufferSize = 256;
  char msgbuf[kErrorMessageBufferSize];
  DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD len = ::FormatMessageA(flags, nullptr, error_code, 0, msgbuf,
                               kErrorMessageBufferSize, nullptr);
  // FormatMessageA returns 0 on failure; otherwise trailing line breaks are trimmed and the code
  // is appended in hex.
  if (len) {
    std::string text(msgbuf, len);
    base::TrimWhitespaceASCII(text, base::TRIM_ALL, &text);
    return text + base::StringPrintf(" (0x%lX)", error_code);
  }
  // GetLastError here reports FormatMessageA's own failure, printed before the original code.
  return base::StringPrintf("Error (0x%lX) while retrieving error. (0x%lX)",
                            ::GetLastError(), error_code);
}

std::string GetSeverityName(LogSeverity severity) {
  // Verbose level n has severity -n, so -2 becomes "VERBOSE2".
  if (severity < 0)
    return "VERBOSE" + std::to_string(-severity);
  if (severity < LOG_NUM_SEVERITIES)
    return kSeverityNames[severity];
  return "UNKNOWN";
}

// last_error_ is captured before Init runs and is restored at the end of the destructor, so
// logging leaves GetLastError unchanged.
LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : severity_(severity),
      message_start_(0),
      file_(file),
      line_(line),
      last_error_(::GetLastError()) {
  Init(file, line);
}

LogMessage::LogMessage(const char* file, int line, std::string* result)
    : severity_(LOG_FATAL),
      message_start_(0),
      file_(file),
      line_(line),
      last_error_(::GetLastError()) {
  Init(file, line);
  // |result| is copied into the stream and then freed, as this constructor owns it.
  stream_ << "Check failed: " << *result;
  delete result;
}

void LogMessage::Init(const char* file, int line) {
  base::StringPiece filename(file);
  // Either separator counts: "a/b\c.cc" becomes "c.cc".
  size_t last_slash_pos = filename.find_last_of("\\/");
  if (last_slash_pos != base::StringPiece::npos)
    filename.remove_prefix(last_slash_pos + 1);

  stream_ << '[';
  if (g_log_process_id)
    stream_ << ::GetCurrentProcessId() << ':';
  if (g_log_thread_id)
    stream_ << ::GetCurrentThreadId() << ':';
  if (g_log_timestamp) {
    time_t t = time(nullptr);
    struct tm local_time = {};
    struct tm* tm_time = localtime(&t);
    // If localtime fails, the zeroed struct prints as "0100/000000".
    if (tm_time)
      local_time = *tm_time;
    // Example: 3 March at 14:05:09 prints "0303/140509"; restoring the fill stops later setw
    // output from being zero-padded.
    stream_ << std::setfill('0') << std::setw(2) << 1 + local_time.tm_mon
            << std::setw(2) << local_time.tm_mday << '/' << std::setw(2)
            << local_time.tm_hour << std::setw(2) << local_time.tm_min
            << std::setw(2) << local_time.tm_sec << ':' << std::setfill(' ');
  }
  if (g_log_tickcount)
    stream_ << ::GetTickCount() << ':';
  stream_ << GetSeverityName(severity_) << ':';
  stream_.write(filename.data(), filename.size());
  stream_ << '(' << line << ")] ";
  // Prefix length, passed to the handler so it can find where the message text starts.
  message_start_ = stream_.str().size();
}

LogMessage::~LogMessage() {
  stream_ << '\n';
  std::string str_newline(stream_.str());

  // A handler that consumes the line stops its output, not a fatal stop.
  bool consumed = g_log_message_handler &&
                  g_log_message_handler(severity_, file_, line_,
                                        message_start_, str_newline);
  if (!consumed) {
    // The debug-log destination also copies every line to stderr; otherwise only ERROR and above
    // reach stderr.
    if (g_logging_destination & LOG_TO_SYSTEM_DEBUG_LOG) {
      ::OutputDebugStringA(str_newline.c_str());
      WriteToStderr(str_newline);
    } else if (severity_ >= LOG_ERROR) {
      WriteToStderr(str_newline);
    }

    if (g_logging_destination & LOG_TO_FILE) {
      // The lock spans opening and writing, so lines from different threads do not interleave and
      // the handle is not closed mid-write.
      ScopedLogFileLock lock;
      if (InitializeLogFileHandle()) {
        DWORD num_written = 0;
        ::WriteFile(g_log_file, str_newline.data(),
                    static_cast<DWORD>(str_newline.size()), &num_written,
                    nullptr);
      }
    }
  }

  // A handler that consumed the line does not prevent the FATAL stop.
  if (severity_ == LOG_FATAL) {
    // Keep the message where a crash dump shows it.
    char str_stack[1024];
    // At most 1023 bytes are kept, always NUL-terminated.
    size_t length = std::min(str_newline.size(), sizeof(str_stack) - 1);
    memcpy(str_stack, str_newline.data(), length);
    str_stack[length] = '\0';
    base::debug::Alias(str_stack);
    fflush(stdout);
    fflush(stderr);
    base::debug::BreakDebugger();
  }

  ::SetLastError(last_error_);
}

Win32ErrorLogMessage::Win32ErrorLogMessage(const char* file,
                                           int line,
                                           LogSeverity severity,
                                           SystemErrorCode err)
    : err_(err), log_message_(file, line, severity) {}

// The member log_message_ is destroyed after this body runs, so the error text is appended before
// the line is written.
Win32ErrorLogMessage::~Win32ErrorLogMessage() {
  stream() << ": " << SystemErrorCodeToString(err_);
  // The code stays on the stack of a crash dump.
  DWORD last_error = err_;
  base::debug::Alias(&last_error);
}

void MakeCheckOpValueString(std::ostream* os, std::nullptr_t) {
  (*os) << "nullptr";
}

void MakeCheckOpValueString(std::ostream* os, char v) {
  // Only printable ASCII is quoted; other values print as numbers, so a NUL or control character
  // cannot garble the message.
  if (v >= 32 && v <= 126)
    (*os) << "'" << v << "'";
  else
    (*os) << "char value " << static_cast<int>(v);
}

void MakeCheckOpValueString(std::ostream* os, signed char v) {
  if (v >= 32 && v <= 126)
    (*os) << "'" << static_cast<char>(v) << "'";
  else
    (*os) << "signed char value " << static_cast<int>(v);
}

void MakeCheckOpValueString(std::ostream* os, unsigned char v) {
  if (v >= 32 && v <= 126)
    (*os) << "'" << static_cast<char>(v) << "'";
  else
    (*os) << "unsigned char value " << static_cast<int>(v);
}

}  // namespace logging

// A null pointer writes nothing; other text is converted to UTF-8 before output.
std::ostream& operator<<(std::ostream& out, const wchar_t* wstr) {
  if (!wstr)
    return out;
  return out << base::WideToUTF8(base::StringPiece16(wstr));
}
