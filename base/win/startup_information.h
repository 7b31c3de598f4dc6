// base::win::StartupInformation: the extended start-up record of a process
// launch (STARTUPINFOEXW) and the attribute list it owns.

#ifndef BASE_WIN_STARTUP_INFORMATION_H_
#define BASE_WIN_STARTUP_INFORMATION_H_

#include <windows.h>

#include <stddef.h>

namespace base {
namespace win {

class StartupInformation {
 public:
  // Zero-filled. From Vista on, cb is the size of the extended record;
  // before, the size of STARTUPINFOW and no attribute list can be made.
  StartupInformation();
  StartupInformation(const StartupInformation&) = delete;
  StartupInformation& operator=(const StartupInformation&) = delete;
  ~StartupInformation();

  // Makes an attribute list for |attribute_count| attributes. False before
  // Vista, when a list already exists, or when the system refuses.
  bool InitializeProcThreadAttributeList(DWORD attribute_count);

  // Adds one attribute to the list; false without a list or when the system
  // refuses. |value| must outlive the launch.
  bool UpdateProcThreadAttribute(DWORD_PTR attribute,
                                 void* value,
                                 size_t size);

  bool has_extended_startup_info() const {
    return startup_info_.StartupInfo.cb == sizeof(startup_info_);
  }

  // For CreateProcess: with an attribute list, pass
  // EXTENDED_STARTUPINFO_PRESENT as well.
  STARTUPINFOW* startup_info() { return &startup_info_.StartupInfo; }
  const STARTUPINFOW* startup_info() const {
    return &startup_info_.StartupInfo;
  }
  LPPROC_THREAD_ATTRIBUTE_LIST attribute_list() const {
    return startup_info_.lpAttributeList;
  }

 private:
  STARTUPINFOEXW startup_info_;
};

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_STARTUP_INFORMATION_H_
