// Small helpers of the installer window's dialogs.

#ifndef DESKTOP_LAUNCHER_INSTALLER_UI_DIALOG_UTIL_H_
#define DESKTOP_LAUNCHER_INSTALLER_UI_DIALOG_UTIL_H_

#include <windows.h>

#include "base/strings/string16.h"
#include "base/win/wrapped_window_proc.h"

namespace brivo {
namespace installer {

// |proc|, written with a window procedure's signature and dialog-procedure
// results, run inside the window-procedure exception guard.
template <WNDPROC proc>
DLGPROC GuardedDialogProc() {
  // A dialog procedure returns INT_PTR, a window procedure LRESULT: both
  // are pointer-sized integers.
  return reinterpret_cast<DLGPROC>(&base::win::WrappedWindowProc<proc>);
}

// For a dialog procedure whose dialog was created with its owner object as
// the creation parameter: keeps the owner at WM_INITDIALOG, and returns it
// for every later message until ReleaseDialog. Null for WM_INITDIALOG
// itself.
template <typename Owner>
Owner* DialogOwnerForMessage(HWND dialog, UINT message, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(dialog, DWLP_USER, lparam);
    return nullptr;
  }
  return reinterpret_cast<Owner*>(::GetWindowLongPtrW(dialog, DWLP_USER));
}

// Destroys |dialog| (when there is one) without telling its owner.
void ReleaseDialog(HWND dialog);

// The text of |message_id| in the current UI language; empty when missing.
base::string16 LocalizedString(int message_id);

// Sets control |control_id| of |dialog| to |message_id|'s text.
void SetLocalizedText(HWND dialog, int control_id, int message_id);

base::string16 GetControlText(HWND control);

void ShowControl(HWND dialog, int control_id, bool show);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_UI_DIALOG_UTIL_H_
