// Catches the fatal failures of its own process (unhandled exceptions, with
// abort() and std::terminate raised as exceptions, invalid parameters passed
// to the runtime, pure virtual calls) and has a
// minidump made of them: by the crash reporter over the crash pipe when one
// is reachable, else in process, written from a dedicated handler thread.
//
//   ExceptionHandler handler(L"", &Filter, &OnDump, nullptr,
//                            ExceptionHandler::kHandlerAll, 0,
//                            pipe_name.c_str(), nullptr, nullptr,
//                            metadata, metadata_count);
//   if (handler.IsOutOfProcess()) ...
//
// Handlers form a process-wide stack: the newest one handles a failure; a
// failure inside that handling goes to the handler below it, and past the
// oldest to what that one replaced. One process-wide lock serialises all
// handling: a failure of another thread (an exception, abort(),
// std::terminate) waits while one is handled, so that the first one is
// reported whole and ends the process with its own code.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_CLIENT_EXCEPTION_HANDLER_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_CLIENT_EXCEPTION_HANDLER_H_

#include <windows.h>

#include <dbghelp.h>
#include <rpc.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "desktop/windows/crash_reporter/client/crash_pipe_client.h"
#include "desktop/windows/crash_reporter/common/crash_message.h"
#include "desktop/windows/crash_reporter/common/crash_metadata.h"
#include "desktop/windows/crash_reporter/common/runtime_failure.h"

namespace crash_reporter {

// User stream of an in-process dump: which thread wrote the dump and which
// one asked for it.
constexpr ULONG32 kRequesterStreamType = 0x47670001;
// User stream of an in-process dump with the assertion record.
constexpr ULONG32 kAssertionRecordStreamType = 0x47670002;

struct RequesterStream {
  ULONG32 validity;  // 3: both ids below are valid.
  ULONG32 dump_thread_id;
  ULONG32 requesting_thread_id;
};
static_assert(sizeof(RequesterStream) == 12, "the stream is 12 bytes");

class ExceptionHandler {
 public:
  // False skips the dump.
  using FilterCallback = bool (*)(void* context,
                                  EXCEPTION_POINTERS* exception_pointers,
                                  AssertionRecord* assertion);
  // Called with the dump's outcome; its result is the final one.
  using MinidumpCallback = bool (*)(const wchar_t* dump_folder,
                                    const wchar_t* minidump_id,
                                    void* context,
                                    EXCEPTION_POINTERS* exception_pointers,
                                    AssertionRecord* assertion,
                                    bool succeeded);

  enum HandlerKind : int {
    kHandlerNone = 0,
    // Unhandled exceptions, abort() and std::terminate.
    kHandlerException = 1 << 0,
    kHandlerInvalidParameter = 1 << 1,
    kHandlerPureCall = 1 << 2,
    kHandlerAll = kHandlerException | kHandlerInvalidParameter |
                  kHandlerPureCall,
  };

  // Any of |filter|, |callback|, |pipe_name|, |pipe_handle| and
  // |pipe_client| may be null. The pipe client is |pipe_client| (taken
  // over), else one made from |pipe_name|, else from |pipe_handle|; it stays
  // only when it registers with the reporter. Without one, dumps are written
  // in process into |dump_folder|. |metadata| must outlive the handler.
  ExceptionHandler(const std::wstring& dump_folder,
                   FilterCallback filter,
                   MinidumpCallback callback,
                   void* callback_context,
                   int handler_kinds,
                   MINIDUMP_TYPE dump_type,
                   const wchar_t* pipe_name,
                   HANDLE pipe_handle,
                   std::unique_ptr<CrashPipeClient> pipe_client,
                   const CrashMetadataEntry* metadata,
                   uint32_t metadata_count);
  ExceptionHandler(const ExceptionHandler&) = delete;
  ExceptionHandler& operator=(const ExceptionHandler&) = delete;
  ~ExceptionHandler();

  // True when the handler reached the reporter.
  bool IsOutOfProcess() const { return pipe_client_ != nullptr; }

  // Writes a dump of |exception_pointers| from the calling thread: through
  // the reporter when one is registered, else through the handler thread.
  // True on success.
  bool WriteMinidumpForException(EXCEPTION_POINTERS* exception_pointers);

  // Breakpoints and single steps are passed on unless this is set.
  void set_handle_debug_exceptions(bool handle) {
    handle_debug_exceptions_ = handle;
  }

  // The path of the next in-process dump: folder\<uuid>.dmp, renewed after
  // every dump.
  const std::wstring& next_minidump_path() const { return next_minidump_path_; }

 private:
  struct MemoryRange {
    ULONG64 base;
    ULONG32 size;
  };

  // The global handlers.
  static LONG WINAPI HandleException(EXCEPTION_POINTERS* exception_pointers);
  static void __cdecl HandleInvalidParameter(const wchar_t* expression,
                                             const wchar_t* function,
                                             const wchar_t* file,
                                             unsigned int line,
                                             uintptr_t reserved);
  static void __cdecl HandlePureCall();
  // abort() and std::terminate: raised as kFatalAppExitExceptionCode, which
  // HandleException reports.
  [[noreturn]] static void HandleTerminate();
  // abort(): through our routine without the runtime's reset of the signal
  // handler, or through SIGABRT from modules that lack the routine.
  [[noreturn]] static void HandleAbort();
  static void __cdecl HandleAbortSignal(int signal_number);

  // Entering a global handler: takes the global lock, which a failing
  // thread waits for while another one is handled, and returns the handler
  // in charge: the newest for a first failure, the one below it for a
  // failure inside that handling, and so on; null beyond the oldest. The
  // installed handlers stay: only the handling thread's own failures go on
  // to the handlers they replaced.
  static ExceptionHandler* EnterGlobalHandler();
  static void LeaveGlobalHandler();
  // The oldest handler installed for |kind|: what it replaced is what was
  // there before any of them.
  static const ExceptionHandler* OldestHandlerOf(int kind);
  void InstallPreviousHandlers();
  // Takes over what |older|, removed from below this handler, replaced.
  void InheritPreviousHandlers(const ExceptionHandler& older);

  static DWORD WINAPI HandlerThreadMain(void* parameter);
  static BOOL CALLBACK DumpCallback(void* parameter,
                                    const PMINIDUMP_CALLBACK_INPUT input,
                                    PMINIDUMP_CALLBACK_OUTPUT output);

  // The dump of a global handler: through the reporter, else the handler
  // thread.
  bool WriteDump(EXCEPTION_POINTERS* exception_pointers,
                 AssertionRecord* assertion);
  bool WriteDumpThroughReporter(EXCEPTION_POINTERS* exception_pointers,
                                AssertionRecord* assertion);
  bool WriteDumpOnHandlerThread(EXCEPTION_POINTERS* exception_pointers,
                                AssertionRecord* assertion);
  bool WriteMinidumpWithException(DWORD requesting_thread_id,
                                  EXCEPTION_POINTERS* exception_pointers,
                                  AssertionRecord* assertion,
                                  HANDLE process,
                                  bool write_requester_stream);
  void UpdateNextId();

  const FilterCallback filter_;
  const MinidumpCallback callback_;
  void* const callback_context_;
  std::unique_ptr<CrashPipeClient> pipe_client_;
  std::wstring dump_folder_;
  std::wstring next_minidump_id_;
  std::wstring next_minidump_path_;

  using MiniDumpWriteDumpFunction = BOOL(WINAPI*)(
      HANDLE process,
      DWORD process_id,
      HANDLE file,
      MINIDUMP_TYPE dump_type,
      PMINIDUMP_EXCEPTION_INFORMATION exception_param,
      PMINIDUMP_USER_STREAM_INFORMATION user_stream_param,
      PMINIDUMP_CALLBACK_INFORMATION callback_param);
  using UuidCreateFunction = RPC_STATUS(RPC_ENTRY*)(UUID* uuid);
  HMODULE dbghelp_module_ = nullptr;
  MiniDumpWriteDumpFunction minidump_write_dump_ = nullptr;
  const MINIDUMP_TYPE dump_type_;
  HMODULE rpcrt4_module_ = nullptr;
  UuidCreateFunction uuid_create_ = nullptr;

  const int handler_kinds_;
  LPTOP_LEVEL_EXCEPTION_FILTER previous_filter_ = nullptr;
  _invalid_parameter_handler previous_invalid_parameter_handler_ = nullptr;
  PureCallHandler previous_pure_call_handler_ = nullptr;
  using AbortSignalHandler = void(__cdecl*)(int);
  std::terminate_handler previous_terminate_handler_ = nullptr;
  AbortSignalHandler previous_abort_handler_ = SIG_DFL;
  AbortRoutine previous_abort_routine_ = nullptr;

  HANDLE handler_thread_ = nullptr;
  volatile bool quit_ = false;
  CRITICAL_SECTION handler_lock_;
  bool handler_lock_initialized_ = false;
  HANDLE request_semaphore_ = nullptr;
  HANDLE done_semaphore_ = nullptr;
  DWORD requesting_thread_id_ = 0;
  EXCEPTION_POINTERS* exception_pointers_ = nullptr;
  AssertionRecord* assertion_ = nullptr;
  bool last_result_ = false;

  bool handle_debug_exceptions_ = false;

  // Extra memory for a dump; entry 0 is the code around the faulting
  // instruction. Sized at construction, never grown while handling.
  std::vector<MemoryRange> memory_ranges_;
  size_t next_memory_range_ = 0;
};

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_CLIENT_EXCEPTION_HANDLER_H_
