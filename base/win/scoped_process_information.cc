/*
 * Owns the two handles and the two ids of a started process. Set and the destructor both go
 * through Close, so anything held is closed before it is replaced or dropped.
 */
#include "base/win/scoped_process_information.h"

namespace base {
namespace win {

ScopedProcessInformation::ScopedProcessInformation(
    const PROCESS_INFORMATION& process_info) {
  Set(process_info);
}

ScopedProcessInformation::~ScopedProcessInformation() {
  Close();
}

void ScopedProcessInformation::Set(const PROCESS_INFORMATION& process_info) {
  Close();
  process_handle_.Set(process_info.hProcess);
  thread_handle_.Set(process_info.hThread);
  process_id_ = process_info.dwProcessId;
  thread_id_ = process_info.dwThreadId;
}

void ScopedProcessInformation::Close() {
  process_handle_.Close();
  thread_handle_.Close();
  process_id_ = 0;
  thread_id_ = 0;
}

bool ScopedProcessInformation::IsValid() const {
  // True while any one of the four is set, so after TakeProcessHandle a held thread handle still
  // counts.
  return process_id_ || thread_id_ || process_handle_.IsValid() ||
         thread_handle_.IsValid();
}

HANDLE ScopedProcessInformation::TakeProcessHandle() {
  // Only the process side is cleared; the thread id and thread handle stay.
  process_id_ = 0;
  return process_handle_.Take();
}

}  // namespace win
}  // namespace base
