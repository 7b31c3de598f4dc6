#include "base/debug/stack_trace.h"

#include <windows.h>

namespace base {
namespace debug {

StackTrace::StackTrace() {
  // Follows the frame-pointer chain: this code keeps frame pointers.
  count_ = ::RtlCaptureStackBackTrace(0, kMaxTraces, trace_, nullptr);
}

const void* const* StackTrace::Addresses(size_t* count) const {
  *count = count_;
  return count_ ? trace_ : nullptr;
}

}  // namespace debug
}  // namespace base
