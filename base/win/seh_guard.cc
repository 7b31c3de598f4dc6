#include "base/win/seh_guard.h"

#include <stdint.h>

namespace base {
namespace win {

namespace {

// An exception registration record as the system walks it from fs:[0]
// (previous record, handler), followed by the guard's own state.
struct GuardRecord {
  GuardRecord* previous;
  void* handler;
  ExceptionFilter filter;
  void* jump_buffer[5];  // For __builtin_setjmp / __builtin_longjmp.
};

GuardRecord* ReadHandlerChain() {
  GuardRecord* head;
  __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head));
  return head;
}

void WriteHandlerChain(GuardRecord* head) {
  __asm__ __volatile__("movl %0, %%fs:0" : : "r"(head) : "memory");
}

}  // namespace

extern "C" EXCEPTION_DISPOSITION __cdecl BrivoSehGuardHandler(
    EXCEPTION_RECORD* exception_record,
    void* establisher_frame,
    CONTEXT* context,
    void* /*dispatcher_context*/) {
  // Unwinding passes through: the guard has nothing to clean up.
  if (exception_record->ExceptionFlags &
      (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) {
    return ExceptionContinueSearch;
  }
  auto* record = static_cast<GuardRecord*>(establisher_frame);
  if (!record->filter)
    return ExceptionContinueSearch;

  EXCEPTION_POINTERS pointers = {exception_record, context};
  const int verdict = record->filter(&pointers);
  if (verdict == EXCEPTION_CONTINUE_EXECUTION)
    return ExceptionContinueExecution;
  if (verdict != EXCEPTION_EXECUTE_HANDLER)
    return ExceptionContinueSearch;

  // Run the handlers of the records above the guard, leaving the guard's
  // record on top, then resume in CallWithExceptionFilter.
  ::RtlUnwind(record, nullptr, exception_record, nullptr);
  __builtin_longjmp(record->jump_buffer, 1);
}

__attribute__((noinline)) bool CallWithExceptionFilter(
    void (*function)(void*),
    void* argument,
    ExceptionFilter filter) {
  GuardRecord record;
  record.handler = reinterpret_cast<void*>(&BrivoSehGuardHandler);
  record.filter = filter;
  record.previous = ReadHandlerChain();
  WriteHandlerChain(&record);

  // volatile: read again after the long jump.
  volatile bool returned = false;
  if (__builtin_setjmp(record.jump_buffer) == 0) {
    function(argument);
    returned = true;
  }
  WriteHandlerChain(record.previous);
  return returned;
}

}  // namespace win
}  // namespace base
