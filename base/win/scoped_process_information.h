// base::win::ScopedProcessInformation: owner of the process and thread
// handles of a started process.

#ifndef BASE_WIN_SCOPED_PROCESS_INFORMATION_H_
#define BASE_WIN_SCOPED_PROCESS_INFORMATION_H_

#include <windows.h>

#include "base/win/scoped_handle.h"

namespace base {
namespace win {

class ScopedProcessInformation {
 public:
  ScopedProcessInformation() = default;
  explicit ScopedProcessInformation(const PROCESS_INFORMATION& process_info);
  ScopedProcessInformation(const ScopedProcessInformation&) = delete;
  ScopedProcessInformation& operator=(const ScopedProcessInformation&) =
      delete;
  ~ScopedProcessInformation();

  // Closes what is held, then takes ownership of both handles of
  // |process_info| and copies both ids.
  void Set(const PROCESS_INFORMATION& process_info);

  // Closes the process handle, then the thread handle; both ids become 0.
  void Close();

  bool IsValid() const;

  // Hands out the process handle untracked and unclosed; the process id
  // becomes 0. The thread handle stays owned.
  HANDLE TakeProcessHandle();

  HANDLE process_handle() const { return process_handle_.Get(); }
  HANDLE thread_handle() const { return thread_handle_.Get(); }
  DWORD process_id() const { return process_id_; }
  DWORD thread_id() const { return thread_id_; }

 private:
  ScopedHandle process_handle_;
  ScopedHandle thread_handle_;
  DWORD process_id_ = 0;
  DWORD thread_id_ = 0;
};

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_SCOPED_PROCESS_INFORMATION_H_
