#include "desktop/windows/crash_reporter/common/runtime_failure.h"

#include <signal.h>

#include <atomic>

namespace crash_reporter {

namespace {

std::atomic<AbortRoutine> g_abort_routine{nullptr};

}  // namespace

AbortRoutine SetAbortRoutine(AbortRoutine routine) {
  return g_abort_routine.exchange(routine);
}

PureCallHandler SetPureCallHandler(PureCallHandler handler) {
  return _set_purecall_handler(handler);
}

_invalid_parameter_handler GetInvalidParameterHandler() {
  _invalid_parameter_handler handler = _set_invalid_parameter_handler(nullptr);
  _set_invalid_parameter_handler(handler);
  return handler;
}

void EndProcessAfterFailure(DWORD exit_code) {
  ::TerminateProcess(::GetCurrentProcess(), exit_code);
  ::ExitProcess(exit_code);
}

void RaiseFatalAppExit(FatalAppExitReason reason) {
  const ULONG_PTR parameter = reason;
  // Returns only when a debugger took the exception as handled, as the
  // reporter's brief attachment does while it reports another thread's
  // crash: raise it again until the process's own handling sees it, as a
  // fault that is continued faults again. Ending the process here would cut
  // that other report short.
  for (;;) {
    ::RaiseException(kFatalAppExitExceptionCode, EXCEPTION_NONCONTINUABLE, 1,
                     &parameter);
  }
}

}  // namespace crash_reporter

// g++ sends calls of pure virtual functions here rather than to the runtime's
// _purecall; pass them to the runtime's pure-call handler. Whoever installs a
// pure-call handler calls SetPureCallHandler(), which links this definition
// in ahead of the C++ runtime's own.
extern "C" void __cxa_pure_virtual() {
  _purecall_handler handler = _set_purecall_handler(nullptr);
  _set_purecall_handler(handler);
  if (handler)
    handler();
  abort();
}

// Ahead of the runtime's abort() in every module linked with this one.
extern "C" void __cdecl abort() {
  const crash_reporter::AbortRoutine routine =
      crash_reporter::g_abort_routine.load();
  if (routine)
    routine();
  raise(SIGABRT);
  _exit(3);
}
