// Starting processes through Windows Management Instrumentation, so that the
// new process is not a child of the caller's process tree. COM must be
// initialised on the calling thread.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_WMI_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_WMI_H_

#include <windows.h>
#include <wbemidl.h>

#include "base/strings/string16.h"
#include "base/win/scoped_comptr.h"

namespace brivo {
namespace installer {

// Connects to "ROOT\CIMV2" and sets the proxy blanket on the services.
bool ConnectToWmi(base::win::ScopedComPtr<IWbemServices>* services);

// A new instance of the input parameters of |method_name| of |class_name|.
bool CreateWmiMethodParameters(IWbemServices* services,
                               const wchar_t* class_name,
                               const wchar_t* method_name,
                               base::win::ScopedComPtr<IWbemClassObject>* params);

// Runs Win32_Process.Create with |command_line|. True only when the method
// returned 0 and a nonzero process id, which is stored in |process_id| when
// that is given.
bool CreateProcessViaWmi(const base::string16& command_line,
                         DWORD* process_id);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_WMI_H_
