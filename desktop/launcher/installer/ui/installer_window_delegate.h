// What the installer window tells its owner (the interactive controller).
// Called on the UI thread, from a posted task (never from inside the
// window's own message handling), so a delegate may destroy the window.

#ifndef DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLER_WINDOW_DELEGATE_H_
#define DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLER_WINDOW_DELEGATE_H_

namespace brivo {
namespace installer {

class InstallerWindowDelegate {
 public:
  virtual ~InstallerWindowDelegate() = default;

  // Accept, Retry or Uninstall was pressed.
  virtual void OnAccept() = 0;
  // The user confirmed cancelling (Cancel, Escape or closing the window).
  virtual void OnCancel() = 0;
  // The error page's full-package button was pressed.
  virtual void OnFullPackageRequested() = 0;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLER_WINDOW_DELEGATE_H_
