#ifndef BASE_LOGGING_H_
#define BASE_LOGGING_H_

#include <stddef.h>

#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>

// Process-wide logging.
//
//   LOG(INFO) << "Found " << n << " files";
//   LOG_IF(WARNING, n > 10) << "Many files";
//   PLOG(ERROR) << "CreateFile failed";   // appends ": <system text> (0x..)"
//   VLOG(1) << "Details";                  // controlled by --v / --vmodule
//   CHECK(ptr) << "must not be null";      // fatal in every build
//   DCHECK(x > 0);                         // fatal in debug builds only
//
// Every line starts with "[" optional pid ":" tid ":" MMDD/HHMMSS ":"
// tick count ":" then severity ":" file "(" line ")] " and the message.
// FATAL messages end the process with a breakpoint.

namespace logging {

typedef int LogSeverity;
const LogSeverity LOG_VERBOSE = -1;  // Verbose level n has severity -n.
const LogSeverity LOG_INFO = 0;
const LogSeverity LOG_WARNING = 1;
const LogSeverity LOG_ERROR = 2;
const LogSeverity LOG_FATAL = 3;
const LogSeverity LOG_NUM_SEVERITIES = 4;

// LOG(ERROR) after <windows.h> expands ERROR to 0 before pasting.
const LogSeverity LOG_0 = LOG_ERROR;

#if defined(NDEBUG) && !defined(DCHECK_ALWAYS_ON)
#define DCHECK_IS_ON() 0
const LogSeverity LOG_DFATAL = LOG_ERROR;
#else
#define DCHECK_IS_ON() 1
const LogSeverity LOG_DFATAL = LOG_FATAL;
#endif

// Bit set of where lines go.
enum LoggingDestination {
  LOG_NONE = 0,
  LOG_TO_FILE = 1 << 0,
  LOG_TO_SYSTEM_DEBUG_LOG = 1 << 1,
  LOG_TO_ALL = LOG_TO_FILE | LOG_TO_SYSTEM_DEBUG_LOG,
};

// Kept for callers; writes to the file are serialized within the process in
// either case.
enum LogLockingState { LOCK_LOG_FILE = 0, DONT_LOCK_LOG_FILE = 1 };

enum OldFileDeletionState {
  DELETE_OLD_LOG_FILE = 0,
  APPEND_TO_OLD_LOG_FILE = 1,
};

struct LoggingSettings {
  LoggingDestination logging_dest = LOG_TO_FILE;
  const wchar_t* log_file = nullptr;  // Required when logging to a file.
  LogLockingState lock_log = LOCK_LOG_FILE;
  OldFileDeletionState delete_old = APPEND_TO_OLD_LOG_FILE;
};

// Sets destination and log file, and the verbose levels from the process
// command line's "v" and "vmodule" switches. Returns whether the log file
// could be opened (true when not logging to a file).
bool InitLogging(const LoggingSettings& settings);

// Stores min(level, LOG_FATAL).
void SetMinLogLevel(int level);
int GetMinLogLevel();

// Whether a message of |severity| would go anywhere.
bool ShouldCreateLogMessage(int severity);

// The verbose level when no vmodule pattern applies: max(-1, -min level).
int GetVlogVerbosity();

// Verbose level of the source file |file| whose length including the
// terminating NUL is |n|.
int GetVlogLevelHelper(const char* file, size_t n);

template <size_t N>
int GetVlogLevel(const char (&file)[N]) {
  return GetVlogLevelHelper(file, N);
}

// Chooses the optional prefix items. Default: only the timestamp.
void SetLogItems(bool enable_process_id,
                 bool enable_thread_id,
                 bool enable_timestamp,
                 bool enable_tickcount);

// Sees every finished line before it is written; returning true consumes it.
typedef bool (*LogMessageHandlerFunction)(int severity,
                                          const char* file,
                                          int line,
                                          size_t message_start,
                                          const std::string& str);
void SetLogMessageHandler(LogMessageHandlerFunction handler);
LogMessageHandlerFunction GetLogMessageHandler();

// Closes the log file; the next line opens it again.
void CloseLogFile();

typedef unsigned long SystemErrorCode;  // DWORD
SystemErrorCode GetLastSystemErrorCode();
// "<system text> (0x<code>)".
std::string SystemErrorCodeToString(SystemErrorCode error_code);

// Name written for a severity: "INFO", ..., "VERBOSE2", "UNKNOWN".
std::string GetSeverityName(LogSeverity severity);

// Holds the text of one message; writes it out when destroyed.
class LogMessage {
 public:
  LogMessage(const char* file, int line, LogSeverity severity);
  // A failed CHECK_op: severity FATAL, text "Check failed: " + *result.
  // Takes ownership of |result|.
  LogMessage(const char* file, int line, std::string* result);
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  ~LogMessage();

  std::ostream& stream() { return stream_; }
  LogSeverity severity() const { return severity_; }
  std::string str() const { return stream_.str(); }

 private:
  void Init(const char* file, int line);

  LogSeverity severity_;
  std::ostringstream stream_;
  size_t message_start_;
  const char* file_;
  const int line_;
  SystemErrorCode last_error_;
};

// Appends ": " and the text of |err| before the message is written.
class Win32ErrorLogMessage {
 public:
  Win32ErrorLogMessage(const char* file,
                       int line,
                       LogSeverity severity,
                       SystemErrorCode err);
  Win32ErrorLogMessage(const Win32ErrorLogMessage&) = delete;
  Win32ErrorLogMessage& operator=(const Win32ErrorLogMessage&) = delete;
  ~Win32ErrorLogMessage();

  std::ostream& stream() { return log_message_.stream(); }

 private:
  SystemErrorCode err_;
  LogMessage log_message_;
};

// Turns a stream expression into void so it can sit in a ?: branch.
class LogMessageVoidify {
 public:
  LogMessageVoidify() {}
  // Lower precedence than << but higher than ?:.
  void operator&(std::ostream&) {}
};

// Result of a CHECK_op / DCHECK_op comparison: null when it held, else the
// text naming the operands and their values.
class CheckOpResult {
 public:
  explicit CheckOpResult(std::string* message) : message_(message) {}
  // True when the check passed.
  explicit operator bool() const { return message_ == nullptr; }
  std::string* message() { return message_; }

 private:
  std::string* message_;
};

template <class T>
inline void MakeCheckOpValueString(std::ostream* os, const T& v) {
  if constexpr (std::is_enum<T>::value)
    (*os) << static_cast<typename std::underlying_type<T>::type>(v);
  else
    (*os) << v;
}
void MakeCheckOpValueString(std::ostream* os, std::nullptr_t);
void MakeCheckOpValueString(std::ostream* os, char v);
void MakeCheckOpValueString(std::ostream* os, signed char v);
void MakeCheckOpValueString(std::ostream* os, unsigned char v);

template <class T1, class T2>
std::string* MakeCheckOpString(const T1& v1, const T2& v2, const char* names) {
  std::ostringstream ss;
  ss << names << " (";
  MakeCheckOpValueString(&ss, v1);
  ss << " vs. ";
  MakeCheckOpValueString(&ss, v2);
  ss << ")";
  return new std::string(ss.str());
}

#define BRIVO_DEFINE_CHECK_OP_IMPL(name, op)                            \
  template <class T1, class T2>                                         \
  inline std::string* Check##name##Impl(const T1& v1, const T2& v2,     \
                                        const char* names) {            \
    if (v1 op v2)                                                       \
      return nullptr;                                                   \
    return MakeCheckOpString(v1, v2, names);                            \
  }                                                                     \
  inline std::string* Check##name##Impl(int v1, int v2,                 \
                                        const char* names) {            \
    if (v1 op v2)                                                       \
      return nullptr;                                                   \
    return MakeCheckOpString(v1, v2, names);                            \
  }
BRIVO_DEFINE_CHECK_OP_IMPL(EQ, ==)
BRIVO_DEFINE_CHECK_OP_IMPL(NE, !=)
BRIVO_DEFINE_CHECK_OP_IMPL(LE, <=)
BRIVO_DEFINE_CHECK_OP_IMPL(LT, <)
BRIVO_DEFINE_CHECK_OP_IMPL(GE, >=)
BRIVO_DEFINE_CHECK_OP_IMPL(GT, >)
#undef BRIVO_DEFINE_CHECK_OP_IMPL

}  // namespace logging

// Wide text goes out as UTF-8; a null pointer writes nothing.
std::ostream& operator<<(std::ostream& out, const wchar_t* wstr);
inline std::ostream& operator<<(std::ostream& out, const std::wstring& wstr) {
  return out << wstr.c_str();
}

// Keeps the two above visible inside namespace base, whose own operator<<
// overloads would otherwise hide them (a wide string would print as a
// pointer).
namespace base {
using ::operator<<;
}  // namespace base

// ---- Macros ----

// Evaluates |stream| only when |condition| holds.
#define LAZY_STREAM(stream, condition) \
  !(condition) ? (void)0 : ::logging::LogMessageVoidify() & (stream)

// Swallows a stream expression without evaluating it.
#define EAT_STREAM_PARAMETERS LAZY_STREAM(LOG_STREAM(FATAL), false)

#define LOG_IS_ON(severity) \
  (::logging::ShouldCreateLogMessage(::logging::LOG_##severity))

#define LOG_STREAM(severity) \
  ::logging::LogMessage(__FILE__, __LINE__, ::logging::LOG_##severity).stream()

#define LOG(severity) LAZY_STREAM(LOG_STREAM(severity), LOG_IS_ON(severity))
#define LOG_IF(severity, condition) \
  LAZY_STREAM(LOG_STREAM(severity), LOG_IS_ON(severity) && (condition))

#define VLOG_IS_ON(verbose_level) \
  ((verbose_level) <= ::logging::GetVlogLevel(__FILE__))
#define VLOG_STREAM(verbose_level) \
  ::logging::LogMessage(__FILE__, __LINE__, -(verbose_level)).stream()
#define VLOG(verbose_level) \
  LAZY_STREAM(VLOG_STREAM(verbose_level), VLOG_IS_ON(verbose_level))
#define VLOG_IF(verbose_level, condition) \
  LAZY_STREAM(VLOG_STREAM(verbose_level), \
              VLOG_IS_ON(verbose_level) && (condition))

#define PLOG_STREAM(severity)                                      \
  ::logging::Win32ErrorLogMessage(__FILE__, __LINE__,              \
                                  ::logging::LOG_##severity,       \
                                  ::logging::GetLastSystemErrorCode()) \
      .stream()
#define PLOG(severity) LAZY_STREAM(PLOG_STREAM(severity), LOG_IS_ON(severity))
#define PLOG_IF(severity, condition) \
  LAZY_STREAM(PLOG_STREAM(severity), LOG_IS_ON(severity) && (condition))

// CHECK is on in every build. A failed check is a FATAL message.
#define CHECK(condition)                                     \
  LAZY_STREAM(LOG_STREAM(FATAL), !(condition))               \
      << "Check failed: " #condition ". "
#define PCHECK(condition)                                    \
  LAZY_STREAM(PLOG_STREAM(FATAL), !(condition))              \
      << "Check failed: " #condition ". "

// The switch keeps a following "else" away from the inner "if".
#define CHECK_OP(name, op, val1, val2)                                      \
  switch (0)                                                                \
  case 0:                                                                   \
  default:                                                                  \
    if (::logging::CheckOpResult true_if_passed = ::logging::CheckOpResult( \
            ::logging::Check##name##Impl((val1), (val2),                    \
                                         #val1 " " #op " " #val2)))         \
      ;                                                                     \
    else                                                                    \
      ::logging::LogMessage(__FILE__, __LINE__, true_if_passed.message())   \
          .stream()

#define CHECK_EQ(val1, val2) CHECK_OP(EQ, ==, val1, val2)
#define CHECK_NE(val1, val2) CHECK_OP(NE, !=, val1, val2)
#define CHECK_LE(val1, val2) CHECK_OP(LE, <=, val1, val2)
#define CHECK_LT(val1, val2) CHECK_OP(LT, <, val1, val2)
#define CHECK_GE(val1, val2) CHECK_OP(GE, >=, val1, val2)
#define CHECK_GT(val1, val2) CHECK_OP(GT, >, val1, val2)

#if DCHECK_IS_ON()

#define DLOG_IS_ON(severity) LOG_IS_ON(severity)
#define DLOG(severity) LOG(severity)
#define DLOG_IF(severity, condition) LOG_IF(severity, condition)
#define DPLOG(severity) PLOG(severity)
#define DPLOG_IF(severity, condition) PLOG_IF(severity, condition)
#define DVLOG(verbose_level) VLOG(verbose_level)
#define DVLOG_IF(verbose_level, condition) VLOG_IF(verbose_level, condition)
#define DCHECK(condition) CHECK(condition)
#define DPCHECK(condition) PCHECK(condition)
#define DCHECK_OP(name, op, val1, val2) CHECK_OP(name, op, val1, val2)

#else  // DCHECK_IS_ON()

// Compiled (so names stay used and expressions stay valid) but never
// evaluated.
#define DLOG_IS_ON(severity) false
#define DLOG(severity) LAZY_STREAM(LOG_STREAM(severity), false)
#define DLOG_IF(severity, condition) \
  LAZY_STREAM(LOG_STREAM(severity), false && (condition))
#define DPLOG(severity) LAZY_STREAM(PLOG_STREAM(severity), false)
#define DPLOG_IF(severity, condition) \
  LAZY_STREAM(PLOG_STREAM(severity), false && (condition))
#define DVLOG(verbose_level) \
  LAZY_STREAM(VLOG_STREAM(verbose_level), false && VLOG_IS_ON(verbose_level))
#define DVLOG_IF(verbose_level, condition) \
  LAZY_STREAM(VLOG_STREAM(verbose_level), false && (condition))
#define DCHECK(condition) \
  LAZY_STREAM(LOG_STREAM(FATAL), false && !(condition))
#define DPCHECK(condition) \
  LAZY_STREAM(PLOG_STREAM(FATAL), false && !(condition))
#define DCHECK_OP(name, op, val1, val2) \
  LAZY_STREAM(LOG_STREAM(FATAL), false && ((val1)op(val2)))

#endif  // DCHECK_IS_ON()

#define DCHECK_EQ(val1, val2) DCHECK_OP(EQ, ==, val1, val2)
#define DCHECK_NE(val1, val2) DCHECK_OP(NE, !=, val1, val2)
#define DCHECK_LE(val1, val2) DCHECK_OP(LE, <=, val1, val2)
#define DCHECK_LT(val1, val2) DCHECK_OP(LT, <, val1, val2)
#define DCHECK_GE(val1, val2) DCHECK_OP(GE, >=, val1, val2)
#define DCHECK_GT(val1, val2) DCHECK_OP(GT, >, val1, val2)

#define NOTREACHED() DCHECK(false)

#define NOTIMPLEMENTED() \
  LOG(ERROR) << "Not implemented reached in " << __PRETTY_FUNCTION__

#endif  // BASE_LOGGING_H_
