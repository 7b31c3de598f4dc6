/*
 * Runs the installer's options page: a dialog whose controls show the installation Settings and
 * write the user's changes back, logging each change to WindowStats. Create builds the hidden
 * dialog and the mode tooltip. SetTexts fills labels and lists in the current language, then
 * RefreshFromSettings copies Settings into the controls. User input reaches OnCommand through
 * DialogProc and ends in a Settings setter, mostly followed by a refresh. updating_ is set around
 * the page's own updates so OnCommand ignores the notifications they raise.
 */
#include "desktop/launcher/installer/ui/options_page.h"

#include <commctrl.h>
#include <shlobj.h>

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_co_mem.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/launcher/installer/ui/dialog_util.h"
#include "desktop/launcher/installer/ui/installer_window_resources.h"
#include "desktop/launcher/installer/ui/window_stats.h"
#include "desktop/windows/rc_l10n_handler/rc_l10n_handler.h"

namespace brivo {
namespace installer {

namespace {

constexpr int kBrowseTitleMessage = 37027;
// The combo's item index is used as the mode value. This order, the fill loop in FillModeList and
// CurrentMode must all follow Settings::Mode.
constexpr int kModeMessages[] = {37028, 37029, 37030};  // By Settings::Mode.
constexpr int kModeTooltipMessage = 37018;
constexpr int kLanguageNameMessage = 37046;
// Pixels for TTM_SETMAXTIPWIDTH, which also lets the tip wrap onto several lines.
constexpr int kTooltipMaxWidth = 300;

constexpr struct {
  int control_id;
  int message_id;
} kLabels[] = {
    {IDC_LANGUAGE_LABEL, 37031}, {IDC_MODE_LABEL, 37032},
    {IDC_PATH_LABEL, 37033},     {IDC_BROWSE_BUTTON, 37045},
    {IDC_DEFAULT_BROWSER, 37041}, {IDC_IMPORT_DATA, 37042},
    {IDC_ENABLE_STATS, 37043},
};

// Copy-only counts as standalone whatever all_users says.
int CurrentMode(const Settings& settings) {
  if (settings.copy_only())
    return Settings::MODE_STANDALONE;
  return settings.all_users() ? Settings::MODE_ALL_USERS
                              : Settings::MODE_CURRENT_USER;
}

}  // namespace

OptionsPage::OptionsPage(Settings* settings, WindowStats* stats)
    : settings_(settings),
      stats_(stats),
      dialog_(nullptr),
      tooltip_(nullptr),
      updating_(false),
      weak_factory_(this) {}

OptionsPage::~OptionsPage() {
  if (tooltip_)
    ::DestroyWindow(tooltip_);
  ReleaseDialog(dialog_);
}

bool OptionsPage::Create(HMODULE module, HWND parent, const RECT& area) {
  // |this| is the init parameter that lets the dialog procedure find its page. If creation fails,
  // dialog_ stays null and SetTexts, RefreshFromSettings and Show do nothing.
  dialog_ = ::CreateDialogParamW(
      module, MAKEINTRESOURCEW(IDD_INSTALLER_OPTIONS), parent,
      GuardedDialogProc<&OptionsPage::DialogProc>(),
      reinterpret_cast<LPARAM>(this));
  if (!dialog_) {
    PLOG(ERROR) << "Could not create the options dialog";
    return false;
  }
  ::SetWindowPos(dialog_, HWND_TOP, area.left, area.top,
                 area.right - area.left, area.bottom - area.top,
                 SWP_NOACTIVATE | SWP_HIDEWINDOW);
  // A missing tooltip does not fail Create.
  CreateTooltip();
  return true;
}

void OptionsPage::CreateTooltip() {
  HWND mode_list = ::GetDlgItem(dialog_, IDC_MODE_LIST);
  if (!mode_list)
    return;
  tooltip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, dialog_, nullptr, nullptr,
                               nullptr);
  if (!tooltip_) {
    PLOG(ERROR) << "Could not create the tooltip";
    return;
  }
  TOOLINFOW tool = {};
  tool.cbSize = sizeof(tool);
  // TTF_IDISHWND makes uId the mode list's handle, and TTF_SUBCLASS lets the tooltip watch that
  // window's mouse messages itself. The text stays empty until SetTexts sets the localized one.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = dialog_;
  tool.uId = reinterpret_cast<UINT_PTR>(mode_list);
  tool.lpszText = const_cast<wchar_t*>(L"");
  if (!::SendMessageW(tooltip_, TTM_ADDTOOLW, 0,
                      reinterpret_cast<LPARAM>(&tool))) {
    LOG(ERROR) << "Could not add the tooltip of the installation mode";
  }
  ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, kTooltipMaxWidth);
}

void OptionsPage::SetTexts() {
  if (!dialog_)
    return;
  updating_ = true;
  for (const auto& label : kLabels)
    SetLocalizedText(dialog_, label.control_id, label.message_id);
  FillLanguageList();
  FillModeList();
  updating_ = false;

  if (tooltip_) {
    const base::string16 tip = LocalizedString(kModeTooltipMessage);
    TOOLINFOW tool = {};
    tool.cbSize = sizeof(tool);
    tool.hwnd = dialog_;
    tool.uId =
        reinterpret_cast<UINT_PTR>(::GetDlgItem(dialog_, IDC_MODE_LIST));
    tool.lpszText = const_cast<wchar_t*>(tip.c_str());
    ::SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0,
                   reinterpret_cast<LPARAM>(&tool));
  }
  // The lists were rebuilt, so selections and checks are restored from the settings.
  RefreshFromSettings();
}

void OptionsPage::FillLanguageList() {
  HWND list = ::GetDlgItem(dialog_, IDC_LANGUAGE_LIST);
  if (!list)
    return;
  ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
  // Each item stores its index into language_codes_ as item data, since a failed add shifts later
  // positions. Selections are mapped back through the data, not the position.
  language_codes_ = RcL10nHandler::GetAvailableLanguages();
  const RcL10nHandler* l10n = GetL10nHandler();
  for (size_t i = 0; i < language_codes_.size(); ++i) {
    base::string16 name =
        l10n->GetStringForLanguage(language_codes_[i], kLanguageNameMessage);
    if (name.empty()) {
      // No strings in that language: its code still names it.
      LOG(WARNING) << "No name for language " << language_codes_[i];
      name = language_codes_[i];
    }
    const LRESULT item = ::SendMessageW(list, CB_ADDSTRING, 0,
                                        reinterpret_cast<LPARAM>(name.c_str()));
    if (item == CB_ERR || item == CB_ERRSPACE) {
      LOG(ERROR) << "Adding item #" << i << " to the language dropdown failed";
      continue;
    }
    ::SendMessageW(list, CB_SETITEMDATA, item, static_cast<LPARAM>(i));
  }
}

void OptionsPage::FillModeList() {
  HWND list = ::GetDlgItem(dialog_, IDC_MODE_LIST);
  if (!list)
    return;
  // The old selection index survives the refill, or 0 if none was selected. RefreshFromSettings
  // then picks the one matching the settings.
  LRESULT selection = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
  if (selection == CB_ERR)
    selection = 0;
  ::SendMessageW(list, CB_RESETCONTENT, 0, 0);
  for (int mode = 0; mode < 3; ++mode) {
    base::string16 text = LocalizedString(kModeMessages[mode]);
    base::string16 user;
    // Only the current-user entry gets " (name)" appended, and only when GetUserName succeeds.
    if (mode == Settings::MODE_CURRENT_USER && GetUserName(false, &user))
      text += L" (" + user + L")";
    ::SendMessageW(list, CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(text.c_str()));
  }
  ::SendMessageW(list, CB_SETCURSEL, selection, 0);
}

void OptionsPage::RefreshFromSettings() {
  if (!dialog_)
    return;
  updating_ = true;
  ::CheckDlgButton(dialog_, IDC_DEFAULT_BROWSER,
                   settings_->default_browser() ? BST_CHECKED : BST_UNCHECKED);
  // The box is disabled for a copy-only install, though its check still follows the setting.
  if (HWND default_browser = ::GetDlgItem(dialog_, IDC_DEFAULT_BROWSER))
    ::EnableWindow(default_browser, !settings_->copy_only());
  ::CheckDlgButton(dialog_, IDC_IMPORT_DATA,
                   settings_->import_browser_data() ? BST_CHECKED
                                                    : BST_UNCHECKED);
  ::CheckDlgButton(dialog_, IDC_ENABLE_STATS,
                   settings_->enable_brivo_stats() ? BST_CHECKED
                                                   : BST_UNCHECKED);

  if (HWND mode_list = ::GetDlgItem(dialog_, IDC_MODE_LIST)) {
    ::SendMessageW(mode_list, CB_SETCURSEL, CurrentMode(*settings_), 0);
    ::EnableWindow(mode_list,
                   settings_->operation() == Settings::OPERATION_INSTALL);
  }

  // Never under the user's typing.
  HWND path = ::GetDlgItem(dialog_, IDC_INSTALL_PATH);
  const base::string16& folder = settings_->install_folder().value();
  // The path is rewritten only when it differs and the box lacks focus, so half-typed text and the
  // caret are left alone.
  if (path && ::GetFocus() != path && GetControlText(path) != folder)
    ::SetWindowTextW(path, folder.c_str());

  if (HWND language_list = ::GetDlgItem(dialog_, IDC_LANGUAGE_LIST)) {
    const LRESULT count = ::SendMessageW(language_list, CB_GETCOUNT, 0, 0);
    // Looks for the item whose stored index names the settings' language, ignoring ASCII case. If
    // none matches, the selection stays as it was.
    for (LRESULT item = 0; item < count; ++item) {
      const size_t index = static_cast<size_t>(
          ::SendMessageW(language_list, CB_GETITEMDATA, item, 0));
      if (index < language_codes_.size() &&
          base::EqualsCaseInsensitiveASCII(language_codes_[index],
                                           settings_->install_language())) {
        ::SendMessageW(language_list, CB_SETCURSEL, item, 0);
        break;
      }
    }
  }
  updating_ = false;
}

void OptionsPage::Show(bool show) {
  if (dialog_)
    ::ShowWindow(dialog_, show ? SW_SHOW : SW_HIDE);
}

// static
LRESULT CALLBACK OptionsPage::DialogProc(HWND dialog,
                                         UINT message,
                                         WPARAM wparam,
                                         LPARAM lparam) {
  OptionsPage* page = DialogOwnerForMessage<OptionsPage>(dialog, message, lparam);
  // Anything but WM_COMMAND, or a message before the page is known, returns FALSE for default
  // dialog handling.
  if (page && message == WM_COMMAND) {
    page->OnCommand(LOWORD(wparam), HIWORD(wparam));
    return TRUE;
  }
  return FALSE;
}

void OptionsPage::OnCommand(int id, int code) {
  if (updating_)
    return;
  switch (id) {
    case IDC_LANGUAGE_LIST:
      if (code == CBN_SELCHANGE)
        OnLanguageSelected();
      break;
    case IDC_MODE_LIST:
      if (code == CBN_SELCHANGE)
        OnModeSelected();
      break;
    case IDC_INSTALL_PATH:
      if (code == EN_CHANGE)
        OnPathEdited();
      break;
    case IDC_BROWSE_BUTTON:
      if (code == BN_CLICKED)
        Browse();
      break;
    case IDC_DEFAULT_BROWSER:
    case IDC_IMPORT_DATA:
    case IDC_ENABLE_STATS:
      if (code == BN_CLICKED)
        OnCheckBox(id);
      break;
  }
}

void OptionsPage::OnLanguageSelected() {
  HWND list = ::GetDlgItem(dialog_, IDC_LANGUAGE_LIST);
  const LRESULT item = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
  if (item == CB_ERR)
    return;
  const size_t index =
      static_cast<size_t>(::SendMessageW(list, CB_GETITEMDATA, item, 0));
  if (index >= language_codes_.size())
    return;
  // A copy, because SetLanguage refills the lists, which can replace language_codes_ and leave a
  // reference dangling.
  const base::string16 code = language_codes_[index];
  stats_->RecordChange("changed_language", base::UTF16ToUTF8(code));
  // Changing the language refills the lists (OnLanguageChanged).
  settings_->SetLanguage(code);
  RefreshFromSettings();
}

void OptionsPage::OnModeSelected() {
  const LRESULT mode =
      ::SendDlgItemMessageW(dialog_, IDC_MODE_LIST, CB_GETCURSEL, 0, 0);
  if (mode == CB_ERR)
    return;
  stats_->RecordChange("changed_install_mode", static_cast<int>(mode));
  // A refused mode is only logged; the refresh puts the list back on the mode the settings kept.
  if (!settings_->SetMode(static_cast<int>(mode)))
    LOG(WARNING) << "The settings refused installation mode " << mode;
  RefreshFromSettings();
}

void OptionsPage::OnPathEdited() {
  // Runs on each EN_CHANGE, so every keystroke records a change and passes the whole text on. No
  // refresh follows; it would skip the focused box anyway.
  stats_->RecordChange("edited_install_path", true);
  settings_->SetInstallFolder(
      GetControlText(::GetDlgItem(dialog_, IDC_INSTALL_PATH)));
}

void OptionsPage::Browse() {
  const base::string16 title = LocalizedString(kBrowseTitleMessage);
  BROWSEINFOW info = {};
  info.hwndOwner = dialog_;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  // The browser runs a message loop: tasks run meanwhile may destroy the
  // page.
  base::WeakPtr<OptionsPage> alive = weak_factory_.GetWeakPtr();
  base::win::ScopedCoTaskMemPtr<ITEMIDLIST> chosen(
      ::SHBrowseForFolderW(&info));
  // Cancel gives a null list, and a destroyed page must not be touched. |chosen| is freed with
  // CoTaskMemFree on every path.
  if (!chosen || !alive)
    return;
  wchar_t path[MAX_PATH] = {};
  if (!::SHGetPathFromIDListW(chosen.get(), path)) {
    LOG(ERROR) << "The chosen folder has no file-system path";
    return;
  }
  // Keeps this write's EN_CHANGE out of OnPathEdited, so the pick is recorded once, as
  // changed_install_path.
  updating_ = true;
  ::SetDlgItemTextW(dialog_, IDC_INSTALL_PATH, path);
  updating_ = false;
  stats_->RecordChange("changed_install_path", true);
  settings_->SetInstallFolder(base::string16(path));
}

void OptionsPage::OnCheckBox(int id) {
  const bool checked = ::IsDlgButtonChecked(dialog_, id) == BST_CHECKED;
  switch (id) {
    case IDC_DEFAULT_BROWSER:
      stats_->RecordChange("changed_make_default_browser", checked);
      settings_->SetDefaultBrowser(checked);
      break;
    case IDC_IMPORT_DATA:
      stats_->RecordChange("changed_import_data", checked);
      settings_->SetImportBrowserData(checked);
      break;
    case IDC_ENABLE_STATS:
      // One box for both, as the statistics switch sets both.
      stats_->RecordChange("changed_enable_stats", checked);
      settings_->SetEnableBrivoStats(checked);
      settings_->SetEnableInstallerStats(checked);
      break;
  }
  // A refused change shows the settings' value again.
  RefreshFromSettings();
}

}  // namespace installer
}  // namespace brivo
