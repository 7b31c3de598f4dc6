// The Windows interfaces that decide and change the user's default
// applications, beyond plain registry writes: the association registration
// object (Vista and 7), the open-with dialog (Windows 8) and the default-apps
// settings page (Windows 10). The shell integration calls them through this
// class so that every Windows version's path can be driven in tests; the
// real one calls Windows.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_WINDOWS_SHELL_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_WINDOWS_SHELL_H_

#include <windows.h>
#include <shobjidl.h>

#include "base/strings/string16.h"
#include "base/win/windows_version.h"

namespace brivo {
namespace installer {

class WindowsShell {
 public:
  WindowsShell();
  WindowsShell(const WindowsShell&) = delete;
  WindowsShell& operator=(const WindowsShell&) = delete;
  virtual ~WindowsShell();

  // The running system's version.
  virtual base::win::Version GetVersion();

  // IApplicationAssociationRegistration::QueryAppIsDefault at
  // AL_EFFECTIVE; false when the call fails.
  virtual bool QueryAppIsDefault(const base::string16& query,
                                 ASSOCIATIONTYPE type,
                                 const base::string16& app_name);

  // IApplicationAssociationRegistration::SetAppAsDefault.
  virtual bool SetAppAsDefault(const base::string16& app_name,
                               const base::string16& query,
                               ASSOCIATIONTYPE type);

  // Opens the default-apps page of the Windows settings.
  virtual bool OpenDefaultAppsSettings();

  // Lets the user choose the program for an extension (".htm") or a
  // protocol ("http").
  virtual bool ShowOpenWithDialog(const base::string16& name);

  // Tells the shell that associations changed.
  virtual void NotifyAssociationsChanged();
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_WINDOWS_SHELL_H_
