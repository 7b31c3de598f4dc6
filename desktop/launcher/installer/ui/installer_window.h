// The interactive installer's window: a modeless main dialog (template 101
// of the host executable) with six pages, the options page as a child
// dialog (template 138), product images, progress, an error page that may
// offer the full package, and rich-edit texts with links. Texts come from
// the host's string tables in the settings' language.
//
//   std::unique_ptr<InstallerWindow> window =
//       InstallerWindow::Create(settings, stats, run_immediately);
//   if (!window) ...                       // Logged; no window.
//   window->AddDelegate(controller);       // OnAccept, OnCancel, ...
//   window->SetPhase(phase);
//   window->ShowProgress(total, done);     // Switches to the progress page.
//   window->ShowError(message, detail, offer_full_package);
//
// The window observes the settings and changes them from its options. It
// points the dialog dispatcher at the dialog of the visible page. Used on
// the UI thread, which runs a UI message loop.

#ifndef DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLER_WINDOW_H_
#define DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLER_WINDOW_H_

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/memory/weak_ptr.h"
#include "base/strings/string16.h"
#include "base/win/scoped_gdi_object.h"
#include "desktop/launcher/installer/settings_observer.h"
#include "desktop/launcher/installer/stats_sender/stats.h"
#include "desktop/launcher/installer/ui/linked_rich_edit.h"

namespace brivo {
namespace installer {

class AlphaBitmap;
class InstallerWindowDelegate;
class OptionsPage;
class Settings;
class WindowStats;

class InstallerWindow : public SettingsObserver {
 public:
  enum Page {
    PAGE_WELCOME = 0,
    PAGE_UNINSTALL = 1,
    PAGE_TOS = 2,
    PAGE_OPTIONS = 3,
    PAGE_PROGRESS = 4,
    PAGE_ERROR = 5,
  };

  // "WELCOME", "UNINSTALL", "TOS", "OPTIONS", "PROGRESS", "ERROR", or
  // "invalid".
  static const char* GetPageName(int page);

  // Creates and shows the window, on the progress page when
  // |run_immediately|, else on the welcome or uninstall page. Null, after
  // logging "Window creation failed.", when its dialogs cannot be created.
  // |settings| must outlive the window.
  static std::unique_ptr<InstallerWindow> Create(Settings* settings,
                                                 Stats stats,
                                                 bool run_immediately);

  InstallerWindow(const InstallerWindow&) = delete;
  InstallerWindow& operator=(const InstallerWindow&) = delete;
  ~InstallerWindow() override;

  void AddDelegate(InstallerWindowDelegate* delegate);
  void RemoveDelegate(InstallerWindowDelegate* delegate);

  // The controller's phase: 0 and 1 download, 2 unpacking, later ones
  // install (or uninstall). Sets the progress page's phase line.
  void SetPhase(int phase);
  // Shows the progress page with a bar of |total| steps at |current|.
  void ShowProgress(int total, int current);
  // Shows the error page: the localized |message|, the |detail| (UTF-8)
  // and, when |offer_full_package|, the full-package button.
  void ShowError(const base::string16& message,
                 const std::string& detail,
                 bool offer_full_package);
  void ShowPage(int page);

  // Whether the window can offer turning a failed all-users installation
  // into a current-user one (a new installation that may choose its mode);
  // records "auto_switch_to_current_user" when it does.
  bool OfferSwitchToCurrentUser();

  // SettingsObserver:
  void OnSettingsChanged() override;
  void OnLanguageChanged() override;
  void OnPathChanged() override;

  // The main dialog, parent of every page.
  HWND hwnd() const { return main_dialog_; }
  HWND options_dialog() const;
  int current_page() const { return current_page_; }
  // The rich-edit text of control |control_id| (1007, 1008, 1043, 1048).
  const LinkedRichEdit* linked_text(int control_id) const;

 private:
  InstallerWindow(Settings* settings, Stats stats);

  bool Init(bool run_immediately);
  void LoadImages(HMODULE module);
  void CreateFonts();
  void SetWindowIcons(HMODULE module);

  static LRESULT CALLBACK DialogProc(HWND dialog,
                                     UINT message,
                                     WPARAM wparam,
                                     LPARAM lparam);
  void OnCommand(int id, int code);
  // A link of a rich-edit control was clicked at character |position|.
  // Whether it was one of the window's links.
  bool OnLink(HWND control, LONG position);
  void OnPaint();

  // Asks whether to cancel; on yes tells the delegates.
  void ConfirmCancel();
  // Back along the way the user came.
  void GoBack();
  void SwitchToPage(int page);
  // The current page's default button (else Cancel), or the options' first
  // control.
  void FocusFirstControl();
  enum Notification { NOTIFY_ACCEPT, NOTIFY_CANCEL, NOTIFY_FULL_PACKAGE };
  // Tells the delegates from a posted task.
  void PostNotification(Notification notification);
  void Notify(Notification notification);

  void SetTexts();
  void RefreshFromSettings();
  void UpdatePhaseLine();
  void PlaceFullPackageButton();
  void SetShield(int control_id, bool shield);
  LinkedRichEdit* FindLinkedText(HWND control);

  Settings* const settings_;
  std::vector<InstallerWindowDelegate*> delegates_;
  // The pages shown before the current one, for Back.
  std::vector<int> previous_pages_;
  int current_page_;
  int phase_;
  bool full_package_offered_;
  // The cancel question is on screen.
  bool confirming_cancel_;
  base::win::ScopedFont dialog_font_;
  base::win::ScopedFont heading_font_;
  std::unique_ptr<AlphaBitmap> banner_;
  std::unique_ptr<AlphaBitmap> logo_;
  std::unique_ptr<AlphaBitmap> welcome_image_;
  std::unique_ptr<WindowStats> stats_;
  HMODULE rich_edit_library_;
  HWND main_dialog_;
  std::unique_ptr<OptionsPage> options_;
  LinkedRichEdit help_line_;
  LinkedRichEdit agreement_line_;
  LinkedRichEdit terms_;
  LinkedRichEdit error_help_;
  int progress_total_;
  int progress_current_;
  base::WeakPtrFactory<InstallerWindow> weak_factory_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLER_WINDOW_H_
