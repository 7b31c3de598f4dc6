/*
 * Installs process-wide hooks for unhandled exceptions, std::terminate, abort(), invalid runtime
 * parameters and pure virtual calls, and turns each failure into a minidump. Each constructed
 * handler either keeps a registered CrashPipeClient and asks the reporter for the dump, or starts
 * its own handler thread that writes the dump in process through a MiniDumpWriteDump loaded from
 * dbghelp.dll. Handlers with hooks are pushed onto a global stack guarded by a global critical
 * section. Each hook enters that lock, picks the handler in charge by nesting depth, and builds
 * EXCEPTION_POINTERS when the failure has none. Destruction pops the handler, restores or hands on
 * the hooks it replaced, and stops its thread.
 */
#include "desktop/windows/crash_reporter/client/exception_handler.h"

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <algorithm>
#include <atomic>

#include "base/strings/stringprintf.h"
#include "desktop/windows/crash_reporter/client/crash_pipe_client.h"

namespace crash_reporter {

namespace {

constexpr DWORD kBreakpointCode = 0x80000003;
constexpr DWORD kSingleStepCode = 0x80000004;
constexpr DWORD kHandlerThreadStackSize = 65536;
constexpr DWORD kHandlerThreadStopTimeoutMs = 60000;
// Characters of each text of an assertion record, the zero included.
constexpr size_t kAssertionTextLength = 128;
// Characters of a dump path, the zero included.
constexpr size_t kDumpPathLength = MAX_PATH;
// Bytes of code kept on each side of the faulting instruction.
constexpr ULONG64 kCodeAroundFault = 128;

// Process-wide state of all handlers. The lock exists while any handler
// does; the stack is guarded by it.
std::atomic<int> g_instance_count{0};
CRITICAL_SECTION g_handler_lock;
std::vector<ExceptionHandler*>* g_handler_stack = nullptr;
int g_handler_depth = 0;

// Copies at most 127 characters and always terminates the buffer, so a long or null text still
// yields a valid string; null becomes an empty text.
void CopyAssertionText(const wchar_t* text, wchar_t* destination) {
  if (!text)
    text = L"";
  wcsncpy(destination, text, kAssertionTextLength - 1);
  destination[kAssertionTextLength - 1] = L'\0';
}

// Fills |record| for a failure without an exception of its own, raised at
// the caller's captured |context|.
void MakeExceptionRecord(DWORD code,
                         const CONTEXT& context,
                         const AssertionRecord& assertion,
                         EXCEPTION_RECORD* record) {
  // The record points into |assertion|'s buffers, so the assertion must stay alive until the dump
  // has been written; both handlers keep it on their own stack.
  memset(record, 0, sizeof(*record));
  record->ExceptionCode = code;
  record->ExceptionAddress =
      reinterpret_cast<void*>(static_cast<uintptr_t>(context.Eip));
  // The three parameters carry the expression pointer, the file pointer and the line, so the
  // reporter can find the assertion text in the dumped memory.
  record->NumberParameters = 3;
  record->ExceptionInformation[0] =
      reinterpret_cast<ULONG_PTR>(assertion.expression);
  record->ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(assertion.file);
  record->ExceptionInformation[2] = assertion.line;
}

}  // namespace

ExceptionHandler::ExceptionHandler(const std::wstring& dump_folder,
                                   FilterCallback filter,
                                   MinidumpCallback callback,
                                   void* callback_context,
                                   int handler_kinds,
                                   MINIDUMP_TYPE dump_type,
                                   const wchar_t* pipe_name,
                                   HANDLE pipe_handle,
                                   std::unique_ptr<CrashPipeClient> pipe_client,
                                   const CrashMetadataEntry* metadata,
                                   uint32_t metadata_count)
    : filter_(filter),
      callback_(callback),
      callback_context_(callback_context),
      dump_type_(dump_type),
      handler_kinds_(handler_kinds & kHandlerAll) {
  // fetch_add returns the count before the increment, so only the handler that finds 0 creates the
  // global lock.
  const bool first_instance = g_instance_count.fetch_add(1) == 0;

  // Pipe choice goes in order: a client passed in, then one built from the name, then one built
  // from the handle.
  if (pipe_client) {
    pipe_client_ = std::move(pipe_client);
  } else if (pipe_name) {
    pipe_client_.reset(
        new CrashPipeClient(pipe_name, dump_type, metadata, metadata_count));
  } else if (pipe_handle) {
    pipe_client_.reset(
        new CrashPipeClient(pipe_handle, dump_type, metadata, metadata_count));
  }
  // A client that cannot register is dropped, and the handler falls back to writing dumps in
  // process.
  if (pipe_client_ && !pipe_client_->Register())
    pipe_client_.reset();

  // Everything in this block is only for in-process dumps; handler_lock_initialized_ is the marker
  // the destructor uses to tell the two modes apart.
  if (!pipe_client_) {
    ::InitializeCriticalSection(&handler_lock_);
    handler_lock_initialized_ = true;
    // Both semaphores start at 0 with a maximum of 1, so each request and each completion signals
    // exactly one waiter.
    request_semaphore_ = ::CreateSemaphoreW(nullptr, 0, 1, nullptr);
    done_semaphore_ = ::CreateSemaphoreW(nullptr, 0, 1, nullptr);
    if (request_semaphore_ && done_semaphore_) {
      handler_thread_ = ::CreateThread(nullptr, kHandlerThreadStackSize,
                                       &HandlerThreadMain, this, 0, nullptr);
    }
    // Both libraries are resolved here, so that at crash time the handler thread only calls
    // through the stored pointers.
    dbghelp_module_ = ::LoadLibraryW(L"dbghelp.dll");
    if (dbghelp_module_) {
      minidump_write_dump_ = reinterpret_cast<MiniDumpWriteDumpFunction>(
          ::GetProcAddress(dbghelp_module_, "MiniDumpWriteDump"));
    }
    rpcrt4_module_ = ::LoadLibraryW(L"rpcrt4.dll");
    if (rpcrt4_module_) {
      uuid_create_ = reinterpret_cast<UuidCreateFunction>(
          ::GetProcAddress(rpcrt4_module_, "UuidCreate"));
    }
    dump_folder_ = dump_folder;
    UpdateNextId();
  }

  // Entry 0 starts as {0, 0}, meaning no code range yet. The vector is given its size here so that
  // DumpCallback never allocates while a failure is being handled.
  memory_ranges_.push_back(MemoryRange{0, 0});

  if (first_instance)
    ::InitializeCriticalSection(&g_handler_lock);

  // A handler built with kHandlerNone never joins the stack and installs no hooks; it can still
  // write dumps through WriteMinidumpForException.
  if (handler_kinds_ != kHandlerNone) {
    ::EnterCriticalSection(&g_handler_lock);
    if (!g_handler_stack)
      g_handler_stack = new std::vector<ExceptionHandler*>();
    g_handler_stack->push_back(this);
    if (handler_kinds_ & kHandlerException) {
      previous_filter_ = ::SetUnhandledExceptionFilter(&HandleException);
      previous_terminate_handler_ = std::set_terminate(&HandleTerminate);
      const AbortSignalHandler previous_abort =
          signal(SIGABRT, &HandleAbortSignal);
      // signal returns SIG_ERR on failure; in that case the SIG_DFL default is kept as the value
      // to restore.
      if (previous_abort != SIG_ERR)
        previous_abort_handler_ = previous_abort;
      previous_abort_routine_ = SetAbortRoutine(&HandleAbort);
    }
    if (handler_kinds_ & kHandlerInvalidParameter) {
      previous_invalid_parameter_handler_ =
          _set_invalid_parameter_handler(&HandleInvalidParameter);
    }
    if (handler_kinds_ & kHandlerPureCall)
      previous_pure_call_handler_ = SetPureCallHandler(&HandlePureCall);
    ::LeaveCriticalSection(&g_handler_lock);
  }
}

// Teardown runs in order: unhook and leave the stack under the global lock, stop the handler
// thread, then free the libraries and finally the global lock.
ExceptionHandler::~ExceptionHandler() {
  if (handler_kinds_ != kHandlerNone) {
    ::EnterCriticalSection(&g_handler_lock);
    // Hooks are restored only when this handler is the newest, or when the stack is gone or empty;
    // otherwise a newer handler's hooks stay active.
    if (!g_handler_stack || g_handler_stack->empty() ||
        g_handler_stack->back() == this) {
      InstallPreviousHandlers();
    }
    if (g_handler_stack) {
      // The usual last-in, first-out case simply pops this handler.
      if (!g_handler_stack->empty() && g_handler_stack->back() == this) {
        g_handler_stack->pop_back();
      } else {
        auto it = std::find(g_handler_stack->begin(), g_handler_stack->end(),
                            this);
        if (it != g_handler_stack->end()) {
          fputs("warning: removing crash handler out of order\n", stderr);
          // The newer handlers stay installed; the one right above this
          // one restores what this one replaced, not this one's handlers.
          (*(it + 1))->InheritPreviousHandlers(*this);
          g_handler_stack->erase(it);
        }
      }
      // An empty stack is deleted, so the next handler to be constructed creates a new one.
      if (g_handler_stack->empty()) {
        delete g_handler_stack;
        g_handler_stack = nullptr;
      }
    }
    ::LeaveCriticalSection(&g_handler_lock);
  }

  if (handler_lock_initialized_) {
    if (handler_thread_) {
      // quit_ is set before the semaphore is released, so the thread sees it as soon as it wakes
      // and leaves its loop instead of writing a dump.
      quit_ = true;
      ::ReleaseSemaphore(request_semaphore_, 1, nullptr);
      ::WaitForSingleObject(handler_thread_, kHandlerThreadStopTimeoutMs);
      ::CloseHandle(handler_thread_);
    }
    ::DeleteCriticalSection(&handler_lock_);
    if (request_semaphore_)
      ::CloseHandle(request_semaphore_);
    if (done_semaphore_)
      ::CloseHandle(done_semaphore_);
  }
  // Freed once the handler thread, which calls into them, has ended.
  if (dbghelp_module_)
    ::FreeLibrary(dbghelp_module_);
  if (rpcrt4_module_)
    ::FreeLibrary(rpcrt4_module_);

  // fetch_sub returns the count before the decrement; the value 1 means this is the last handler,
  // and it deletes the global lock.
  if (g_instance_count.fetch_sub(1) == 1)
    ::DeleteCriticalSection(&g_handler_lock);
}

bool ExceptionHandler::WriteMinidumpForException(
    EXCEPTION_POINTERS* exception_pointers) {
  // Uses the same mode split as WriteDump, but runs on the caller's thread without taking the
  // global lock.
  if (pipe_client_)
    return WriteDumpThroughReporter(exception_pointers, nullptr);
  return WriteDumpOnHandlerThread(exception_pointers, nullptr);
}

// static
ExceptionHandler* ExceptionHandler::EnterGlobalHandler() {
  // A failure of another thread waits here while one is handled; the
  // handling thread itself enters again.
  ::EnterCriticalSection(&g_handler_lock);
  // The critical section lets its owning thread enter again, so a failure inside handling raises
  // the depth instead of deadlocking.
  ++g_handler_depth;
  // With a depth greater than the stack size, every handler is already busy. For example, two
  // handlers at depth 3 give null.
  if (!g_handler_stack ||
      g_handler_stack->size() < static_cast<size_t>(g_handler_depth)) {
    return nullptr;
  }
  // Depth 1 picks the newest handler, which is the back of the vector. Depth 2 picks the one below
  // it: with three handlers the index is 3 - 2 = 1.
  return (*g_handler_stack)[g_handler_stack->size() - g_handler_depth];
}

// static
void ExceptionHandler::LeaveGlobalHandler() {
  // Every EnterGlobalHandler call, including one that returned null, must be paired with this call
  // so that depth and lock ownership stay balanced.
  --g_handler_depth;
  ::LeaveCriticalSection(&g_handler_lock);
}

// static
const ExceptionHandler* ExceptionHandler::OldestHandlerOf(int kind) {
  // Index 0 is the oldest because handlers are pushed at the back. The callers hold the global
  // lock while this runs.
  if (!g_handler_stack)
    return nullptr;
  for (const ExceptionHandler* handler : *g_handler_stack) {
    if (handler->handler_kinds_ & kind)
      return handler;
  }
  return nullptr;
}

void ExceptionHandler::InheritPreviousHandlers(const ExceptionHandler& older) {
  // Only hook groups that both handlers installed are taken over, because only those were saved by
  // the older handler and overwritten by this one.
  const int shared_kinds = handler_kinds_ & older.handler_kinds_;
  if (shared_kinds & kHandlerException) {
    previous_filter_ = older.previous_filter_;
    previous_terminate_handler_ = older.previous_terminate_handler_;
    previous_abort_handler_ = older.previous_abort_handler_;
    previous_abort_routine_ = older.previous_abort_routine_;
  }
  if (shared_kinds & kHandlerInvalidParameter) {
    previous_invalid_parameter_handler_ =
        older.previous_invalid_parameter_handler_;
  }
  if (shared_kinds & kHandlerPureCall)
    previous_pure_call_handler_ = older.previous_pure_call_handler_;
}

void ExceptionHandler::InstallPreviousHandlers() {
  // Each group is restored only if this handler installed it, so the hooks it never touched stay
  // as they are.
  if (handler_kinds_ & kHandlerException) {
    ::SetUnhandledExceptionFilter(previous_filter_);
    std::set_terminate(previous_terminate_handler_);
    signal(SIGABRT, previous_abort_handler_);
    SetAbortRoutine(previous_abort_routine_);
  }
  if (handler_kinds_ & kHandlerInvalidParameter)
    _set_invalid_parameter_handler(previous_invalid_parameter_handler_);
  if (handler_kinds_ & kHandlerPureCall)
    SetPureCallHandler(previous_pure_call_handler_);
}

// static
LONG WINAPI ExceptionHandler::HandleException(
    EXCEPTION_POINTERS* exception_pointers) {
  ExceptionHandler* current = EnterGlobalHandler();
  LONG result = EXCEPTION_CONTINUE_SEARCH;
  if (!current) {
    // A failure of the handling thread beyond every handler: the filter
    // that was there before them decides.
    const ExceptionHandler* oldest = OldestHandlerOf(kHandlerException);
    if (oldest && oldest->previous_filter_)
      result = oldest->previous_filter_(exception_pointers);
    LeaveGlobalHandler();
    return result;
  }
  // Null pointers or a null record give code 0, which is handled like any non-debug exception.
  const DWORD code = exception_pointers && exception_pointers->ExceptionRecord
                         ? exception_pointers->ExceptionRecord->ExceptionCode
                         : 0;
  const bool is_debug_exception =
      code == kBreakpointCode || code == kSingleStepCode;
  // EXCEPTION_EXECUTE_HANDLER is kept only after a successful dump. Skipped debug exceptions and
  // failed dumps take the previous filter's verdict, or continue the search when there is none.
  result = EXCEPTION_EXECUTE_HANDLER;
  if ((is_debug_exception && !current->handle_debug_exceptions_) ||
      !current->WriteDump(exception_pointers, nullptr)) {
    result = current->previous_filter_
                 ? current->previous_filter_(exception_pointers)
                 : EXCEPTION_CONTINUE_SEARCH;
  }
  LeaveGlobalHandler();
  return result;
}

// static
void __cdecl ExceptionHandler::HandleInvalidParameter(const wchar_t* expression,
                                                      const wchar_t* function,
                                                      const wchar_t* file,
                                                      unsigned int line,
                                                      uintptr_t reserved) {
  ExceptionHandler* current = EnterGlobalHandler();
  // When no handler is left, the oldest one's predecessor handles the failure, and the process
  // ends anyway.
  if (!current) {
    const ExceptionHandler* oldest = OldestHandlerOf(kHandlerInvalidParameter);
    if (oldest && oldest->previous_invalid_parameter_handler_) {
      oldest->previous_invalid_parameter_handler_(expression, function, file,
                                                  line, reserved);
    }
    LeaveGlobalHandler();
    EndProcessAfterFailure(kInvalidParameterExceptionCode);
  }
  AssertionRecord assertion = {};
  CopyAssertionText(expression, assertion.expression);
  CopyAssertionText(function, assertion.function);
  CopyAssertionText(file, assertion.file);
  assertion.line = line;
  assertion.type = kAssertionInvalidParameter;

  // The captured context belongs to this function, so the dump's faulting address is inside the
  // handler rather than at the caller's line.
  CONTEXT context = {};
  ::RtlCaptureContext(&context);
  EXCEPTION_RECORD record;
  MakeExceptionRecord(kInvalidParameterExceptionCode, context, assertion,
                      &record);
  EXCEPTION_POINTERS exception_pointers = {&record, &context};

  // The previous handler runs only when the dump failed or was filtered out; in every case the
  // process then ends with the invalid-parameter code.
  if (!current->WriteDump(&exception_pointers, &assertion) &&
      current->previous_invalid_parameter_handler_) {
    current->previous_invalid_parameter_handler_(expression, function, file,
                                                 line, reserved);
  }
  LeaveGlobalHandler();
  EndProcessAfterFailure(kInvalidParameterExceptionCode);
}

// static
void __cdecl ExceptionHandler::HandlePureCall() {
  ExceptionHandler* current = EnterGlobalHandler();
  if (!current) {
    const ExceptionHandler* oldest = OldestHandlerOf(kHandlerPureCall);
    if (oldest && oldest->previous_pure_call_handler_)
      oldest->previous_pure_call_handler_();
    // The runtime's own handling follows.
    LeaveGlobalHandler();
    return;
  }
  AssertionRecord assertion = {};
  assertion.type = kAssertionPureVirtualCall;

  CONTEXT context = {};
  ::RtlCaptureContext(&context);
  EXCEPTION_RECORD record;
  MakeExceptionRecord(kPureCallExceptionCode, context, assertion, &record);
  EXCEPTION_POINTERS exception_pointers = {&record, &context};

  // A failed dump with no previous handler returns, leaving the rest to the runtime. After a
  // successful dump, or after the previous handler has run, the process ends with the pure-call
  // code.
  if (!current->WriteDump(&exception_pointers, &assertion)) {
    if (!current->previous_pure_call_handler_) {
      // The runtime's own handling follows.
      LeaveGlobalHandler();
      return;
    }
    current->previous_pure_call_handler_();
  }
  LeaveGlobalHandler();
  EndProcessAfterFailure(kPureCallExceptionCode);
}

// static
void ExceptionHandler::HandleTerminate() {
  RaiseFatalAppExit(kFatalExitTerminate);
}

// static
void ExceptionHandler::HandleAbort() {
  RaiseFatalAppExit(kFatalExitAbort);
}

// static
void __cdecl ExceptionHandler::HandleAbortSignal(int) {
  // The runtime resets the handler before calling it: put it back at once,
  // so that an abort() of another thread meanwhile is reported (and waits)
  // rather than ending the process with exit code 3. Only the abort() of
  // modules built without our routine still comes this way.
  signal(SIGABRT, &HandleAbortSignal);
  // The runtime calls this on the aborting thread, from raise(), not
  // asynchronously: raising an exception here is safe.
  HandleAbort();
}

bool ExceptionHandler::WriteDump(EXCEPTION_POINTERS* exception_pointers,
                                 AssertionRecord* assertion) {
  // With a pipe client the dump is written by the reporter; otherwise the handler thread writes
  // it.
  if (pipe_client_)
    return WriteDumpThroughReporter(exception_pointers, assertion);
  return WriteDumpOnHandlerThread(exception_pointers, assertion);
}

bool ExceptionHandler::WriteDumpThroughReporter(
    EXCEPTION_POINTERS* exception_pointers,
    AssertionRecord* assertion) {
  // A filter that refuses skips both the dump and the callback, and reports failure.
  if (filter_ && !filter_(callback_context_, exception_pointers, assertion))
    return false;
  bool success = pipe_client_->RequestDump(exception_pointers, assertion);
  if (callback_) {
    success = callback_(dump_folder_.c_str(), next_minidump_id_.c_str(),
                        callback_context_, exception_pointers, assertion,
                        success);
  }
  return success;
}

bool ExceptionHandler::WriteDumpOnHandlerThread(
    EXCEPTION_POINTERS* exception_pointers,
    AssertionRecord* assertion) {
  // Without a handler thread (for example when a semaphore or the thread could not be created) no
  // in-process dump is possible.
  if (!handler_thread_)
    return false;
  ::EnterCriticalSection(&handler_lock_);
  // handler_lock_ lets one request at a time use these shared fields. They are cleared only after
  // the done semaphore fires, which is once the thread has finished with them.
  requesting_thread_id_ = ::GetCurrentThreadId();
  exception_pointers_ = exception_pointers;
  assertion_ = assertion;
  ::ReleaseSemaphore(request_semaphore_, 1, nullptr);
  ::WaitForSingleObject(done_semaphore_, INFINITE);
  const bool result = last_result_;
  requesting_thread_id_ = 0;
  exception_pointers_ = nullptr;
  assertion_ = nullptr;
  ::LeaveCriticalSection(&handler_lock_);
  return result;
}

// static
DWORD WINAPI ExceptionHandler::HandlerThreadMain(void* parameter) {
  // Runs until quit_ is set or a wait fails. Each request writes the dump while the requesting
  // thread stays blocked, so that thread's context can be captured whole.
  ExceptionHandler* self = static_cast<ExceptionHandler*>(parameter);
  for (;;) {
    if (::WaitForSingleObject(self->request_semaphore_, INFINITE) !=
            WAIT_OBJECT_0 ||
        self->quit_) {
      break;
    }
    bool result = false;
    if (!self->filter_ ||
        self->filter_(self->callback_context_, self->exception_pointers_,
                      self->assertion_)) {
      result = self->WriteMinidumpWithException(
          self->requesting_thread_id_, self->exception_pointers_,
          self->assertion_, ::GetCurrentProcess(), true);
      if (self->callback_) {
        result = self->callback_(
            self->dump_folder_.c_str(), self->next_minidump_id_.c_str(),
            self->callback_context_, self->exception_pointers_,
            self->assertion_, result);
      }
    }
    // A later dump must not collide with this one's file.
    self->UpdateNextId();
    // The result is stored before done_semaphore_ is released, so the requester reads the final
    // value.
    self->last_result_ = result;
    ::ReleaseSemaphore(self->done_semaphore_, 1, nullptr);
  }
  return 0;
}

bool ExceptionHandler::WriteMinidumpWithException(
    DWORD requesting_thread_id,
    EXCEPTION_POINTERS* exception_pointers,
    AssertionRecord* assertion,
    HANDLE process,
    bool write_requester_stream) {
  if (!minidump_write_dump_)
    return false;
  // CREATE_NEW fails if the file already exists, and share mode 0 keeps other handles out while
  // the dump is written.
  HANDLE file = ::CreateFileW(next_minidump_path_.c_str(), GENERIC_WRITE, 0,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;

  // There are at most two user streams: the requester stream and, when present, the assertion
  // record.
  MINIDUMP_USER_STREAM streams[2];
  ULONG stream_count = 0;
  RequesterStream requester = {3, ::GetCurrentThreadId(), requesting_thread_id};
  if (write_requester_stream) {
    streams[stream_count].Type = kRequesterStreamType;
    streams[stream_count].BufferSize = sizeof(requester);
    streams[stream_count].Buffer = &requester;
    ++stream_count;
  }
  if (assertion) {
    streams[stream_count].Type = kAssertionRecordStreamType;
    streams[stream_count].BufferSize = sizeof(*assertion);
    streams[stream_count].Buffer = assertion;
    ++stream_count;
  }
  MINIDUMP_USER_STREAM_INFORMATION user_streams = {stream_count, streams};

  // Keeps up to 128 bytes on each side of the instruction pointer, clipped to the committed
  // region. For example, pointer 0x1000080 in a region 0x1000000..0x1001000 gives begin 0x1000000
  // and end 0x1000100, a 0x100-byte range.
  if (exception_pointers && exception_pointers->ContextRecord) {
    const ULONG64 pointer = exception_pointers->ContextRecord->Eip;
    MEMORY_BASIC_INFORMATION region = {};
    if (::VirtualQueryEx(process,
                         reinterpret_cast<void*>(
                             static_cast<uintptr_t>(pointer)),
                         &region, sizeof(region)) &&
        region.State == MEM_COMMIT) {
      const ULONG64 region_base =
          reinterpret_cast<uintptr_t>(region.BaseAddress);
      const ULONG64 begin =
          std::max(region_base, pointer > kCodeAroundFault
                                    ? pointer - kCodeAroundFault
                                    : 0);
      const ULONG64 end =
          std::min(region_base + region.RegionSize, pointer + kCodeAroundFault);
      memory_ranges_[0].base = begin;
      memory_ranges_[0].size = static_cast<ULONG32>(end - begin);
    }
  }
  // An entry 0 that is still {0, 0} is skipped, so DumpCallback starts at index 1 and hands out no
  // empty range.
  next_memory_range_ =
      memory_ranges_[0].base == 0 && memory_ranges_[0].size == 0 ? 1 : 0;

  // FALSE for ClientPointers means the exception pointers are addresses in this process.
  MINIDUMP_EXCEPTION_INFORMATION exception_information = {
      requesting_thread_id, exception_pointers, FALSE};
  MINIDUMP_CALLBACK_INFORMATION callback = {&DumpCallback, this};
  const BOOL written = minidump_write_dump_(
      process, ::GetProcessId(process), file, dump_type_,
      exception_pointers ? &exception_information : nullptr, &user_streams,
      &callback);
  ::CloseHandle(file);
  // A failed write leaves no partial dump behind.
  if (!written)
    ::DeleteFileW(next_minidump_path_.c_str());
  return written != FALSE;
}

// static
BOOL CALLBACK ExceptionHandler::DumpCallback(
    void* parameter,
    const PMINIDUMP_CALLBACK_INPUT input,
    PMINIDUMP_CALLBACK_OUTPUT output) {
  ExceptionHandler* self = static_cast<ExceptionHandler*>(parameter);
  // Modules and threads are always included, and cancellation is never requested.
  switch (input->CallbackType) {
    case ModuleCallback:
    case ThreadCallback:
    case IncludeThreadCallback:
    case IncludeModuleCallback:
      return TRUE;
    case MemoryCallback:
      // Each MemoryCallback hands out one range; returning FALSE once they run out ends the memory
      // callbacks.
      if (self->next_memory_range_ >= self->memory_ranges_.size())
        return FALSE;
      output->MemoryBase = self->memory_ranges_[self->next_memory_range_].base;
      output->MemorySize = self->memory_ranges_[self->next_memory_range_].size;
      ++self->next_memory_range_;
      return TRUE;
    case CancelCallback:
      output->Cancel = FALSE;
      output->CheckCancel = FALSE;
      return TRUE;
    default:
      // The extended thread callback among others is refused.
      return FALSE;
  }
}

void ExceptionHandler::UpdateNextId() {
  UUID id = {};
  if (uuid_create_)
    uuid_create_(&id);
  // Formats the UUID in the usual 8-4-4-4-12 hexadecimal form, which becomes the dump's file name
  // and the id given to the callback.
  next_minidump_id_ = base::StringPrintf(
      L"%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
      static_cast<unsigned>(id.Data1), id.Data2, id.Data3, id.Data4[0],
      id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5],
      id.Data4[6], id.Data4[7]);
  next_minidump_path_ = base::StringPrintf(L"%s\\%s.dmp", dump_folder_.c_str(),
                                           next_minidump_id_.c_str());
  // The path is truncated so that, with its terminating zero, it fits in MAX_PATH characters.
  if (next_minidump_path_.size() > kDumpPathLength - 1)
    next_minidump_path_.resize(kDumpPathLength - 1);
}

}  // namespace crash_reporter
