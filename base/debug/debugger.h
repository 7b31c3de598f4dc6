#ifndef BASE_DEBUG_DEBUGGER_H_
#define BASE_DEBUG_DEBUGGER_H_

namespace base {
namespace debug {

// Whether a debugger is attached to the process.
bool BeingDebugged();

// Executes a breakpoint trap. Without a debugger the exception reaches the
// process's crash handling; when a debugger resumes the process, returns.
void BreakDebugger();

}  // namespace debug
}  // namespace base

#endif  // BASE_DEBUG_DEBUGGER_H_
