/*
 * Wraps the Windows debugger check and the compiler's breakpoint intrinsic.
 */
#include "base/debug/debugger.h"

#include <windows.h>

namespace base {
namespace debug {

bool BeingDebugged() {
  return ::IsDebuggerPresent() != FALSE;
}

void BreakDebugger() {
  __debugbreak();
}

}  // namespace debug
}  // namespace base
