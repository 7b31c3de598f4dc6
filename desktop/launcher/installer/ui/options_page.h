// The installer window's options page: a child dialog (template 138 of the
// host executable) over the main window, whose controls show the settings
// and change them directly: UI language, installation mode, install folder,
// default browser, data import and statistics.

#ifndef DESKTOP_LAUNCHER_INSTALLER_UI_OPTIONS_PAGE_H_
#define DESKTOP_LAUNCHER_INSTALLER_UI_OPTIONS_PAGE_H_

#include <windows.h>

#include <vector>

#include "base/memory/weak_ptr.h"
#include "base/strings/string16.h"

namespace brivo {
namespace installer {

class Settings;
class WindowStats;

class OptionsPage {
 public:
  // |settings| and |stats| must outlive the page.
  OptionsPage(Settings* settings, WindowStats* stats);
  OptionsPage(const OptionsPage&) = delete;
  OptionsPage& operator=(const OptionsPage&) = delete;
  ~OptionsPage();

  // Creates the dialog, hidden, over |area| (client coordinates of
  // |parent|). False when the template is missing or unusable.
  bool Create(HMODULE module, HWND parent, const RECT& area);

  // The texts of the current language: labels, the language and mode
  // lists, the tooltip.
  void SetTexts();
  // The controls' states from the settings.
  void RefreshFromSettings();

  void Show(bool show);

  HWND dialog() const { return dialog_; }
  HWND tooltip() const { return tooltip_; }

 private:
  static LRESULT CALLBACK DialogProc(HWND dialog,
                                     UINT message,
                                     WPARAM wparam,
                                     LPARAM lparam);
  void OnCommand(int id, int code);
  void CreateTooltip();
  void FillLanguageList();
  void FillModeList();
  void OnLanguageSelected();
  void OnModeSelected();
  void OnPathEdited();
  void Browse();
  void OnCheckBox(int id);

  Settings* const settings_;
  WindowStats* const stats_;
  HWND dialog_;
  HWND tooltip_;
  // The codes of the language list's items, by item data.
  std::vector<base::string16> language_codes_;
  // Set while the page changes its own controls: their notifications are
  // not the user's.
  bool updating_;
  base::WeakPtrFactory<OptionsPage> weak_factory_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_UI_OPTIONS_PAGE_H_
