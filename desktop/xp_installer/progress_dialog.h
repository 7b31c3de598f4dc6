// The progress dialog, made from the host executable's dialog template.
#ifndef DESKTOP_XP_INSTALLER_PROGRESS_DIALOG_H_
#define DESKTOP_XP_INSTALLER_PROGRESS_DIALOG_H_

#include <windows.h>

#include "desktop/xp_installer/progress_sink.h"

namespace xp_installer {

constexpr int kProgressDialogId = 103;
constexpr int kProgressControlId = 1025;
constexpr int kHostIconId = 1;

class ProgressDialog : public ProgressSink {
 public:
  ProgressDialog() = default;
  ~ProgressDialog() override;
  ProgressDialog(const ProgressDialog&) = delete;
  ProgressDialog& operator=(const ProgressDialog&) = delete;

  // Creates the dialog from `host`'s template; false when there is no window.
  bool Create(HMODULE host);
  void Show(int show_command);
  HWND window() const { return window_; }

  // ProgressSink:
  void SetTotal(int total) override;
  void SetCurrent(int position) override;
  void NotifyStalled() override {}

 private:
  static INT_PTR CALLBACK DialogProcedure(HWND window, UINT message,
                                          WPARAM wparam, LPARAM lparam);
  HWND window_ = nullptr;
  int total_ = 0;
};

}  // namespace xp_installer

#endif  // DESKTOP_XP_INSTALLER_PROGRESS_DIALOG_H_
