/*
 * Shows download progress in a modeless dialog built from a template in `host`. SetTotal switches
 * the bar between a marquee for an unknown size and a ranged bar, and SetCurrent then moves it.
 * Closing the dialog posts quit code 1, which ends the caller's message loop.
 */
#include "desktop/xp_installer/progress_dialog.h"

#include <commctrl.h>

namespace xp_installer {

ProgressDialog::~ProgressDialog() {
  if (window_)
    ::DestroyWindow(window_);
}

bool ProgressDialog::Create(HMODULE host) {
  // `this` arrives as the lparam of WM_INITDIALOG and is stored in the window's user data.
  window_ = ::CreateDialogParamW(host, MAKEINTRESOURCEW(kProgressDialogId),
                                 nullptr, &ProgressDialog::DialogProcedure,
                                 reinterpret_cast<LPARAM>(this));
  if (!window_)
    return false;
  // A missing icon is not an error: Create still returns true.
  HICON icon = ::LoadIconW(host, MAKEINTRESOURCEW(kHostIconId));
  if (icon) {
    ::SendMessageW(window_, WM_SETICON, ICON_BIG,
                   reinterpret_cast<LPARAM>(icon));
    ::SendMessageW(window_, WM_SETICON, ICON_SMALL,
                   reinterpret_cast<LPARAM>(icon));
  }
  return true;
}

void ProgressDialog::Show(int show_command) {
  if (window_)
    ::ShowWindow(window_, show_command);
}

void ProgressDialog::SetTotal(int total) {
  total_ = total;
  HWND bar = window_ ? ::GetDlgItem(window_, kProgressControlId) : nullptr;
  if (!bar)
    return;
  LONG_PTR style = ::GetWindowLongPtrW(bar, GWL_STYLE);
  // Total 0 turns on the marquee style, which PBM_SETMARQUEE needs in order to animate. Otherwise
  // the style is removed and the range becomes 0..total.
  if (total == 0) {
    ::SetWindowLongPtrW(bar, GWL_STYLE, style | PBS_MARQUEE);
    ::SendMessageW(bar, PBM_SETMARQUEE, 1, 0);
  } else {
    ::SetWindowLongPtrW(bar, GWL_STYLE, style & ~LONG_PTR{PBS_MARQUEE});
    ::SendMessageW(bar, PBM_SETRANGE32, 0, total);
  }
}

void ProgressDialog::SetCurrent(int position) {
  // While in marquee mode, or past the range, the bar stays put. For example, with a total of
  // 5000, a position of 6000 is ignored.
  if (total_ == 0 || position > total_ || !window_)
    return;
  ::SendDlgItemMessageW(window_, kProgressControlId, PBM_SETPOS, position, 0);
}

// static
INT_PTR CALLBACK ProgressDialog::DialogProcedure(HWND window, UINT message,
                                                 WPARAM /*wparam*/,
                                                 LPARAM lparam) {
  // FALSE leaves every message to the default handling. WM_CLOSE only posts quit; the destructor
  // destroys the window.
  if (message == WM_INITDIALOG)
    ::SetWindowLongPtrW(window, GWLP_USERDATA, lparam);
  else if (message == WM_CLOSE)
    ::PostQuitMessage(1);  // Cancelled.
  return FALSE;
}

}  // namespace xp_installer
