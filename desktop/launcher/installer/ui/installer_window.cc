/*
 * Runs the installer's main dialog: a single dialog template whose pages are made by showing only
 * the controls that kPageControls assigns to the current page, plus an OptionsPage child dialog
 * laid over a placeholder area. ShowPage records each page it leaves on a history stack that
 * GoBack pops. Button commands are logged to WindowStats and turned into notifications, which are
 * posted to the thread's task runner and delivered to the registered delegates later. As a
 * Settings observer the window refreshes labels and shields when settings change and reloads all
 * localized text when the language changes. It also paints a banner, a logo and a welcome image
 * itself.
 */
#include "desktop/launcher/installer/ui/installer_window.h"

#include <commctrl.h>
#include <richedit.h>
#include <shellapi.h>

#include <algorithm>
#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/thread_task_runner_handle.h"
#include "base/win/windows_version.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/launcher/installer/settings.h"
#include "desktop/launcher/installer/ui/alpha_bitmap.h"
#include "desktop/launcher/installer/ui/dialog_util.h"
#include "desktop/launcher/installer/ui/installer_window_delegate.h"
#include "desktop/launcher/installer/ui/installer_window_resources.h"
#include "desktop/launcher/installer/ui/options_page.h"
#include "desktop/launcher/installer/ui/relabelled_message_box.h"
#include "desktop/launcher/installer/ui/win32_dialog_dispatcher.h"
#include "desktop/launcher/installer/ui/window_stats.h"
#include "desktop/windows/rc_l10n_handler/rc_l10n_handler.h"

namespace brivo {
namespace installer {

namespace {

// Common-control classes the window's dialogs use.
constexpr DWORD kCommonControlClasses = 0xC2FF;

// Messages.
constexpr int kCaptionMessage = 37000;
constexpr int kCancelQuestionMessage = 37034;
constexpr int kOkLabelMessage = 37001;
constexpr int kYesLabelMessage = 37003;
constexpr int kNoLabelMessage = 37004;
constexpr int kAgreementMessage = 37005;
constexpr int kAcceptAllUsersMessage = 37007;
constexpr int kAcceptMessage = 37008;
constexpr int kTermsMessage = 37017;
constexpr int kHelpLineMessage = 37019;
constexpr int kHelpLinkMessage = 37020;
constexpr int kDownloadingMessage = 37022;
constexpr int kUnpackingMessage = 37023;
constexpr int kInstallingMessage = 37024;
constexpr int kUninstallingMessage = 37025;
constexpr int kFirstErrorHelpMessage = 37035;
// Must equal the number of $n placeholders in kErrorHelpTemplate. SetTexts fills $1..$6 with
// messages 37035..37040 in that order.
constexpr int kErrorHelpParts = 6;
constexpr wchar_t kErrorHelpTemplate[] = L"$1\n\t$2\n\n$3\n\t$4\n\n$5\n\t$6";

// Link target that shows the terms page.
constexpr wchar_t kTermsLink[] = L"tos";

// The band at the top of the main dialog, in dialog units, left to the
// banner images.
constexpr int kBannerHeightDialogUnits = 52;
// Gap, in dialog units, between the logo or welcome image and the dialog's edges.
constexpr int kImageMarginDialogUnits = 7;

// Indexed by page value, like kDefaultButtons, so both must list the pages in the order of the
// page constants.
constexpr const char* kPageNames[] = {"WELCOME", "UNINSTALL", "TOS",
                                      "OPTIONS", "PROGRESS",  "ERROR"};
// Must match the length of kPageNames and kDefaultButtons; ShowPage and GetPageName reject values
// outside 0..kPageCount-1.
constexpr int kPageCount = 6;

// One bit per page, e.g. page 3 gives 8, so a control's mask can name several pages.
constexpr unsigned PageBit(int page) {
  return 1u << page;
}

// Bits 0..5 set (63): the control is shown on every page.
constexpr unsigned kAllPages = (1u << kPageCount) - 1;

// The main dialog's controls that only some pages show. The full-package
// button is shown on the error page when offered.
constexpr struct {
  // A control is shown exactly when its mask has the current page's bit.
  int control_id;
  unsigned pages;
} kPageControls[] = {
    {IDC_WELCOME_HEADING, PageBit(InstallerWindow::PAGE_WELCOME)},
    {IDC_AGREEMENT_LINE, PageBit(InstallerWindow::PAGE_WELCOME)},
    {IDC_HELP_LINE, PageBit(InstallerWindow::PAGE_WELCOME)},
    {IDC_OPTIONS_BUTTON, PageBit(InstallerWindow::PAGE_WELCOME)},
    {IDC_ACCEPT_BUTTON, PageBit(InstallerWindow::PAGE_WELCOME) |
                            PageBit(InstallerWindow::PAGE_OPTIONS)},
    {IDC_UNINSTALL_HEADING, PageBit(InstallerWindow::PAGE_UNINSTALL)},
    {IDC_DELETE_PROFILE, PageBit(InstallerWindow::PAGE_UNINSTALL)},
    {IDC_UNINSTALL_BUTTON, PageBit(InstallerWindow::PAGE_UNINSTALL)},
    {IDC_TOS_HEADING, PageBit(InstallerWindow::PAGE_TOS)},
    {IDC_TOS_TEXT, PageBit(InstallerWindow::PAGE_TOS)},
    {IDC_BACK_BUTTON, PageBit(InstallerWindow::PAGE_TOS) |
                          PageBit(InstallerWindow::PAGE_OPTIONS)},
    {IDC_PROGRESS_HEADING, PageBit(InstallerWindow::PAGE_PROGRESS)},
    {IDC_PHASE_LINE, PageBit(InstallerWindow::PAGE_PROGRESS)},
    {IDC_PROGRESS_BAR, PageBit(InstallerWindow::PAGE_PROGRESS)},
    {IDC_PROGRESS_PERCENT, PageBit(InstallerWindow::PAGE_PROGRESS)},
    {IDC_ERROR_HEADING, PageBit(InstallerWindow::PAGE_ERROR)},
    {IDC_ERROR_MESSAGE, PageBit(InstallerWindow::PAGE_ERROR)},
    {IDC_ERROR_DETAIL, PageBit(InstallerWindow::PAGE_ERROR)},
    {IDC_ERROR_HELP, PageBit(InstallerWindow::PAGE_ERROR)},
    {IDC_RETRY_BUTTON, PageBit(InstallerWindow::PAGE_ERROR)},
    {IDC_CANCEL_BUTTON, kAllPages},
};

// The button that Return presses on each page; the progress page has none
// (IDOK does nothing).
constexpr int kDefaultButtons[] = {IDC_ACCEPT_BUTTON, IDC_UNINSTALL_BUTTON,
                                   IDC_BACK_BUTTON,   IDC_ACCEPT_BUTTON,
                                   IDOK,              IDC_RETRY_BUTTON};

// The commands and the "navigation_action" each records.
constexpr struct {
  // OnCommand ignores any id not listed here, apart from the delete-profile checkbox, which it
  // handles before this lookup.
  int control_id;
  const char* action;
} kCommands[] = {
    {IDC_OPTIONS_BUTTON, "OPTIONS"},  {IDC_CANCEL_BUTTON, "CANCEL"},
    {IDC_ACCEPT_BUTTON, "ACCEPT"},    {IDC_FULL_PACKAGE_BUTTON, "FULL_PACKAGE"},
    {IDC_RETRY_BUTTON, "RETRY"},      {IDC_UNINSTALL_BUTTON, "UNINSTALL"},
    {IDC_BACK_BUTTON, "BACK"},
};

// Static texts and buttons, by control and message.
constexpr struct {
  // Message ids are resolved through LocalizedString on each SetTexts call, so a language change
  // relabels these controls.
  int control_id;
  int message_id;
} kTexts[] = {
    {IDC_WELCOME_HEADING, 37013}, {IDC_UNINSTALL_HEADING, 37014},
    {IDC_DELETE_PROFILE, 37015},  {IDC_TOS_HEADING, 37016},
    {IDC_PROGRESS_HEADING, 37021}, {IDC_ERROR_HEADING, 37026},
    {IDC_OPTIONS_BUTTON, 37006},  {IDC_CANCEL_BUTTON, 37002},
    {IDC_FULL_PACKAGE_BUTTON, 37012}, {IDC_RETRY_BUTTON, 37011},
    {IDC_UNINSTALL_BUTTON, 37010}, {IDC_BACK_BUTTON, 37009},
};

// These controls get heading_font_, which CreateFonts makes 7/4 the dialog font's height.
constexpr int kHeadings[] = {IDC_WELCOME_HEADING, IDC_UNINSTALL_HEADING,
                             IDC_TOS_HEADING, IDC_PROGRESS_HEADING,
                             IDC_ERROR_HEADING};

bool IsVistaOrLater() {
  return base::win::GetVersion() >= base::win::VERSION_VISTA;
}

// |rect| of |dialog| in dialog units, in pixels.
RECT DialogUnitsToPixels(HWND dialog, RECT rect) {
  ::MapDialogRect(dialog, &rect);
  return rect;
}

// The rectangle of |control| in its parent's client coordinates.
RECT ControlRect(HWND control) {
  // Screen rectangle mapped into the parent's client coordinates, which is what SetWindowPos and
  // InvalidateRect on the parent expect.
  RECT rect = {};
  ::GetWindowRect(control, &rect);
  ::MapWindowPoints(nullptr, ::GetParent(control),
                    reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

}  // namespace

// static
const char* InstallerWindow::GetPageName(int page) {
  // Returns "invalid" instead of indexing out of range.
  if (page < 0 || page >= kPageCount)
    return "invalid";
  return kPageNames[page];
}

// static
std::unique_ptr<InstallerWindow> InstallerWindow::Create(
    Settings* settings,
    Stats stats,
    bool run_immediately) {
  // When Init fails the partly built window is destroyed here and the caller gets null.
  std::unique_ptr<InstallerWindow> window(new InstallerWindow(settings, stats));
  if (!window->Init(run_immediately))
    return nullptr;
  return window;
}

// current_page_ -1 means no page shown yet, so the first ShowPage adds nothing to the back
// history.
InstallerWindow::InstallerWindow(Settings* settings, Stats stats)
    : settings_(settings),
      current_page_(-1),
      phase_(0),
      full_package_offered_(false),
      confirming_cancel_(false),
      stats_(new WindowStats(stats)),
      rich_edit_library_(nullptr),
      main_dialog_(nullptr),
      progress_total_(0),
      progress_current_(0),
      weak_factory_(this) {}

InstallerWindow::~InstallerWindow() {
  settings_->RemoveObserver(this);
  // Unselects either of this window's dialogs before they are destroyed, so the dispatcher is not
  // left holding a handle about to go away.
  Win32DialogDispatcher* dispatcher = Win32DialogDispatcher::GetInstance();
  const HWND selected = dispatcher->selected_dialog();
  if (selected && (selected == main_dialog_ || selected == options_dialog()))
    dispatcher->UnselectDialog(selected);
  // The options dialog is a child of the main dialog and is released before it.
  options_.reset();
  ReleaseDialog(main_dialog_);
  // Freed only after the dialog that holds the rich edit controls is gone.
  if (rich_edit_library_)
    ::FreeLibrary(rich_edit_library_);
}

bool InstallerWindow::Init(bool run_immediately) {
  INITCOMMONCONTROLSEX classes = {sizeof(classes), kCommonControlClasses};
  if (!::InitCommonControlsEx(&classes))
    LOG(ERROR) << "InitCommonControlsEx failed. " << ::GetLastError();
  // Loaded before the dialog is created so that its rich edit controls can be built from the
  // template. A failure is only logged.
  rich_edit_library_ = ::LoadLibraryW(L"Msftedit.dll");
  if (!rich_edit_library_)
    PLOG(ERROR) << "Loading library Msftedit.dll failed.";

  HMODULE module = ::GetModuleHandleW(nullptr);
  // this is handed to the dialog as its creation parameter. DialogProc recovers the window from it
  // through DialogOwnerForMessage.
  main_dialog_ = ::CreateDialogParamW(
      module, MAKEINTRESOURCEW(IDD_INSTALLER_MAIN), nullptr,
      GuardedDialogProc<&InstallerWindow::DialogProc>(),
      reinterpret_cast<LPARAM>(this));
  if (!main_dialog_) {
    PLOG(ERROR) << "Window creation failed.";
    return false;
  }
  // The placeholder control fixes where the options page sits; without it, a fixed rectangle in
  // dialog units is converted to pixels.
  HWND area = ::GetDlgItem(main_dialog_, IDC_OPTIONS_AREA);
  const RECT options_rect =
      area ? ControlRect(area)
           : DialogUnitsToPixels(main_dialog_, {14, 58, 316, 200});
  options_.reset(new OptionsPage(settings_, stats_.get()));
  if (!options_->Create(module, main_dialog_, options_rect)) {
    LOG(ERROR) << "Window creation failed.";
    return false;
  }

  help_line_.Attach(::GetDlgItem(main_dialog_, IDC_HELP_LINE));
  agreement_line_.Attach(::GetDlgItem(main_dialog_, IDC_AGREEMENT_LINE));
  terms_.Attach(::GetDlgItem(main_dialog_, IDC_TOS_TEXT));
  error_help_.Attach(::GetDlgItem(main_dialog_, IDC_ERROR_HELP));
  // Gives the rich edit lines the dialog's face colour so they blend with the static text around
  // them. The terms text keeps its own background.
  for (const LinkedRichEdit* text :
       {&help_line_, &agreement_line_, &error_help_}) {
    if (text->control()) {
      ::SendMessageW(text->control(), EM_SETBKGNDCOLOR, 0,
                     ::GetSysColor(COLOR_3DFACE));
    }
  }
  // Must come after the Attach calls above, since CreateFonts sets the font on the attached rich
  // edit controls.
  LoadImages(module);
  CreateFonts();
  SetWindowIcons(module);

  // SetTexts below needs options_ to exist, because it calls options_->SetTexts().
  settings_->AddObserver(this);
  SetTexts();
  // run_immediately goes straight to the progress page, otherwise uninstall or welcome.
  // current_page_ is still -1, so the history stays empty.
  ShowPage(run_immediately ? PAGE_PROGRESS
                           : settings_->uninstall() ? PAGE_UNINSTALL
                                                    : PAGE_WELCOME);
  ::ShowWindow(main_dialog_, SW_SHOW);
  ::SetForegroundWindow(main_dialog_);
  // Repeated after ShowWindow: FocusFirstControl only focuses a visible control, and no control
  // counts as visible while the dialog is hidden.
  FocusFirstControl();
  return true;
}

// Any image may come back null; OnPaint skips missing ones.
void InstallerWindow::LoadImages(HMODULE module) {
  banner_ = AlphaBitmap::LoadFromResource(module, IDR_BANNER_JPG, L"JPG");
  logo_ = AlphaBitmap::LoadFromResource(module, IDR_LOGO_PNG, L"PNG");
  welcome_image_ =
      AlphaBitmap::LoadFromResource(module, IDR_WELCOME_PNG, L"PNG");
}

void InstallerWindow::CreateFonts() {
  LOGFONTW base_font = {};
  HFONT dialog_font =
      reinterpret_cast<HFONT>(::SendMessageW(main_dialog_, WM_GETFONT, 0, 0));
  // Without a usable dialog font, the height of 8 dialog units in pixels is used, made negative to
  // request character height.
  if (!dialog_font || !::GetObjectW(dialog_font, sizeof(base_font), &base_font))
    base_font.lfHeight = -DialogUnitsToPixels(main_dialog_, {0, 0, 0, 8}).bottom;
  // A zero height falls back to -11. The heading font scales it by 7/4, e.g. -11 * 7 / 4 = -77 / 4
  // = -19 after truncation.
  const int height = base_font.lfHeight ? base_font.lfHeight : -11;

  // The first face that CreateFontW accepts wins; if both fail, dialog_font_ stays invalid and the
  // rich edits keep their default font.
  for (const wchar_t* face : {L"MS Shell Dlg 2", L"MS Shell Dlg"}) {
    dialog_font_.reset(::CreateFontW(
        height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
        OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
        DEFAULT_PITCH | FF_DONTCARE, face));
    if (dialog_font_.is_valid())
      break;
  }
  heading_font_.reset(::CreateFontW(
      height * 7 / 4, 0, 0, 0, FW_HEAVY, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
      DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI"));
  // If the heading font can't be created, the headings keep the dialog template's font.
  if (heading_font_.is_valid()) {
    for (int id : kHeadings) {
      ::SendDlgItemMessageW(main_dialog_, id, WM_SETFONT,
                            reinterpret_cast<WPARAM>(heading_font_.get()),
                            FALSE);
    }
  }
  if (dialog_font_.is_valid()) {
    for (const LinkedRichEdit* text :
         {&help_line_, &agreement_line_, &terms_, &error_help_}) {
      if (text->control()) {
        ::SendMessageW(text->control(), WM_SETFONT,
                       reinterpret_cast<WPARAM>(dialog_font_.get()), FALSE);
      }
    }
  }
}

// LR_SHARED icons are owned by the system, so they are never destroyed here.
void InstallerWindow::SetWindowIcons(HMODULE module) {
  const struct {
    WPARAM kind;
    int width_metric;
    int height_metric;
  } kIcons[] = {{ICON_BIG, SM_CXICON, SM_CYICON},
                {ICON_SMALL, SM_CXSMICON, SM_CYSMICON}};
  for (const auto& icon : kIcons) {
    HANDLE image = ::LoadImageW(module, MAKEINTRESOURCEW(IDI_INSTALLER_WINDOW),
                                IMAGE_ICON,
                                ::GetSystemMetrics(icon.width_metric),
                                ::GetSystemMetrics(icon.height_metric),
                                LR_SHARED);
    // A missing big icon also skips the small one.
    if (!image) {
      LOG(WARNING) << "No window icon";
      return;
    }
    ::SendMessageW(main_dialog_, WM_SETICON, icon.kind,
                   reinterpret_cast<LPARAM>(image));
  }
}

// Pointers are not owned, and the same delegate is never added twice, so Notify calls each one
// once per notification.
void InstallerWindow::AddDelegate(InstallerWindowDelegate* delegate) {
  if (std::find(delegates_.begin(), delegates_.end(), delegate) ==
      delegates_.end()) {
    delegates_.push_back(delegate);
  }
}

void InstallerWindow::RemoveDelegate(InstallerWindowDelegate* delegate) {
  delegates_.erase(std::remove(delegates_.begin(), delegates_.end(), delegate),
                   delegates_.end());
}

void InstallerWindow::SetPhase(int phase) {
  phase_ = phase;
  UpdatePhaseLine();
}

// Phase 0 or 1 shows downloading, 2 unpacking, and 3 or more uninstalling or installing depending
// on settings.
void InstallerWindow::UpdatePhaseLine() {
  int message = kInstallingMessage;
  if (phase_ <= 1)
    message = kDownloadingMessage;
  else if (phase_ == 2)
    message = kUnpackingMessage;
  else if (settings_->uninstall())
    message = kUninstallingMessage;
  SetLocalizedText(main_dialog_, IDC_PHASE_LINE, message);
  // The line has no background of its own: repaint the parent under it.
  if (HWND line = ::GetDlgItem(main_dialog_, IDC_PHASE_LINE)) {
    const RECT rect = ControlRect(line);
    ::InvalidateRect(main_dialog_, &rect, TRUE);
  }
}

// The range is reset only when the page is entered or the total changes, e.g. total 200 then
// current 50 shows 25%.
void InstallerWindow::ShowProgress(int total, int current) {
  HWND bar = ::GetDlgItem(main_dialog_, IDC_PROGRESS_BAR);
  if (current_page_ != PAGE_PROGRESS || total != progress_total_) {
    ShowPage(PAGE_PROGRESS);
    progress_total_ = total;
    ::SendMessageW(bar, PBM_SETRANGE32, 0, total);
    ::SendMessageW(bar, PBM_SETSTEP, 1, 0);
    ::SendMessageW(bar, PBM_SETPOS, 0, 0);
  }
  progress_current_ = current;
  ::SendMessageW(bar, PBM_SETPOS, current, 0);
  int percent = 0;
  if (total > 0) {
    // The 64-bit product keeps current * 100 from overflowing for large totals; the result is
    // clamped to 0..100, and a total of 0 or less shows 0%.
    percent = static_cast<int>(static_cast<long long>(current) * 100 / total);
    percent = std::max(0, std::min(100, percent));
  }
  ::SetDlgItemTextW(main_dialog_, IDC_PROGRESS_PERCENT,
                    (base::IntToString16(percent) + L"%").c_str());
}

void InstallerWindow::ShowError(const base::string16& message,
                                const std::string& detail,
                                bool offer_full_package) {
  LOG(INFO) << "Displaying error: \"" << message << "\" and "
            << (offer_full_package ? "offer full package"
                                   : "don't offer full package");
  stats_->SetRootString("failure_reason", detail);
  stats_->SetRootString("error_displayed", base::UTF16ToUTF8(message));
  ::SetDlgItemTextW(main_dialog_, IDC_ERROR_MESSAGE, message.c_str());
  ::SetDlgItemTextW(main_dialog_, IDC_ERROR_DETAIL,
                    base::UTF8ToUTF16(detail).c_str());
  full_package_offered_ = offer_full_package;
  // ShowPage returns early for the page already shown, so on the error page only the full-package
  // button needs updating.
  if (current_page_ == PAGE_ERROR)
    ShowControl(main_dialog_, IDC_FULL_PACKAGE_BUTTON, offer_full_package);
  else
    ShowPage(PAGE_ERROR);
}

void InstallerWindow::ShowPage(int page) {
  if (page < 0 || page >= kPageCount) {
    LOG(ERROR) << "No page " << page;
    return;
  }
  if (page == current_page_)
    return;
  // Only real pages are pushed, so the initial -1 never becomes a back target.
  if (current_page_ >= 0)
    previous_pages_.push_back(current_page_);
  SwitchToPage(page);
}

// On the options page focus goes to the options dialog's first tab stop, otherwise to the page's
// default button.
void InstallerWindow::FocusFirstControl() {
  HWND first = current_page_ == PAGE_OPTIONS
                   ? ::GetNextDlgTabItem(options_->dialog(), nullptr, FALSE)
                   : ::GetDlgItem(main_dialog_, kDefaultButtons[current_page_]);
  // Falls back to Cancel when no control has the page's default id.
  if (!first)
    first = ::GetDlgItem(main_dialog_, IDC_CANCEL_BUTTON);
  if (first && ::IsWindowVisible(first)) {
    ::SendMessageW(main_dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first),
                   TRUE);
  }
}

// Goes straight to SwitchToPage, so the page being left is not pushed and Back can't loop between
// two pages.
void InstallerWindow::GoBack() {
  if (previous_pages_.empty())
    return;
  const int page = previous_pages_.back();
  previous_pages_.pop_back();
  SwitchToPage(page);
}

void InstallerWindow::SwitchToPage(int page) {
  // Set first: FocusFirstControl and OnPaint both read current_page_.
  current_page_ = page;
  stats_->RecordPage(GetPageName(page));
  for (const auto& control : kPageControls) {
    ShowControl(main_dialog_, control.control_id,
                (control.pages & PageBit(page)) != 0);
  }
  // kPageControls leaves this button out; it appears only on the error page and only when
  // ShowError offered it.
  ShowControl(main_dialog_, IDC_FULL_PACKAGE_BUTTON,
              page == PAGE_ERROR && full_package_offered_);
  options_->Show(page == PAGE_OPTIONS);

  ::SendMessageW(main_dialog_, DM_SETDEFID, kDefaultButtons[page], 0);
  FocusFirstControl();
  // The options page's dialog is selected while it is shown, and the main dialog on every other
  // page.
  Win32DialogDispatcher::GetInstance()->SelectDialog(
      page == PAGE_OPTIONS ? options_->dialog() : main_dialog_);
  // The welcome page's image.
  ::InvalidateRect(main_dialog_, nullptr, TRUE);
}

// Returns false for uninstall, copy-only or any operation other than install; otherwise it records
// the switch in stats and returns true.
bool InstallerWindow::OfferSwitchToCurrentUser() {
  if (settings_->uninstall() || settings_->copy_only() ||
      settings_->operation() != Settings::OPERATION_INSTALL) {
    return false;
  }
  stats_->SetRootBoolean("auto_switch_to_current_user", true);
  return true;
}

void InstallerWindow::OnSettingsChanged() {
  RefreshFromSettings();
}

void InstallerWindow::OnLanguageChanged() {
  SetTexts();
}

void InstallerWindow::OnPathChanged() {
  RefreshFromSettings();
}

HWND InstallerWindow::options_dialog() const {
  return options_ ? options_->dialog() : nullptr;
}

const LinkedRichEdit* InstallerWindow::linked_text(int control_id) const {
  switch (control_id) {
    case IDC_HELP_LINE:
      return &help_line_;
    case IDC_AGREEMENT_LINE:
      return &agreement_line_;
    case IDC_TOS_TEXT:
      return &terms_;
    case IDC_ERROR_HELP:
      return &error_help_;
  }
  return nullptr;
}

// A null control never matches, even when a text has no control attached.
LinkedRichEdit* InstallerWindow::FindLinkedText(HWND control) {
  for (LinkedRichEdit* text :
       {&help_line_, &agreement_line_, &terms_, &error_help_}) {
    if (control && text->control() == control)
      return text;
  }
  return nullptr;
}

// Rebuilds every localized string; it runs at Init and on each language change.
void InstallerWindow::SetTexts() {
  ::SetWindowTextW(main_dialog_, LocalizedString(kCaptionMessage).c_str());
  for (const auto& text : kTexts)
    SetLocalizedText(main_dialog_, text.control_id, text.message_id);

  const RcL10nHandler* l10n = GetL10nHandler();
  help_line_.SetText(l10n->GetStringWithReplacement(
      kHelpLineMessage, LocalizedString(kHelpLinkMessage)));
  terms_.SetText(LocalizedString(kTermsMessage));
  std::vector<base::string16> help_parts;
  for (int i = 0; i < kErrorHelpParts; ++i)
    help_parts.push_back(LocalizedString(kFirstErrorHelpMessage + i));
  error_help_.SetText(
      base::ReplaceStringPlaceholders(kErrorHelpTemplate, help_parts, nullptr));

  options_->SetTexts();
  UpdatePhaseLine();
  // Runs after the labels are set, because the button is sized to its new text.
  PlaceFullPackageButton();
  // Runs last because the accept button's label depends on the all_users setting, not only on the
  // language.
  RefreshFromSettings();
}

void InstallerWindow::RefreshFromSettings() {
  const bool vista = IsVistaOrLater();
  if (settings_->uninstall()) {
    ::CheckDlgButton(main_dialog_, IDC_DELETE_PROFILE,
                     settings_->delete_profile() ? BST_CHECKED : BST_UNCHECKED);
    SetShield(IDC_UNINSTALL_BUTTON, vista);
  } else {
    const base::string16 accept = LocalizedString(
        settings_->all_users() ? kAcceptAllUsersMessage : kAcceptMessage);
    ::SetDlgItemTextW(main_dialog_, IDC_ACCEPT_BUTTON, accept.c_str());
    agreement_line_.SetText(
        GetL10nHandler()->GetStringWithReplacement(kAgreementMessage, accept));
    // Shield icons are used only on Vista or later.
    const bool elevate =
        vista && RequiresElevation(settings_->all_users(),
                                   settings_->status().folder_access_ok());
    SetShield(IDC_ACCEPT_BUTTON, elevate);
    SetShield(IDC_RETRY_BUTTON, elevate);
  }
  options_->RefreshFromSettings();
}

void InstallerWindow::SetShield(int control_id, bool shield) {
  ::SendDlgItemMessageW(main_dialog_, control_id, BCM_SETSHIELD, 0,
                        shield ? TRUE : FALSE);
}

// Sizes the full-package button to its text plus 8 dialog units on each side and right-aligns it 4
// units left of Retry, with Retry's top and height.
void InstallerWindow::PlaceFullPackageButton() {
  HWND button = ::GetDlgItem(main_dialog_, IDC_FULL_PACKAGE_BUTTON);
  HWND retry = ::GetDlgItem(main_dialog_, IDC_RETRY_BUTTON);
  if (!button || !retry)
    return;
  const base::string16 text = GetControlText(button);
  SIZE extent = {};
  if (HDC dc = ::GetDC(button)) {
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(
        ::SendMessageW(button, WM_GETFONT, 0, 0));
    // The text is measured with the button's own font, and the previous font is put back before
    // the DC is released.
    HGDIOBJ previous = font ? ::SelectObject(dc, font) : nullptr;
    ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()),
                            &extent);
    if (previous)
      ::SelectObject(dc, previous);
    ::ReleaseDC(button, dc);
  }
  const RECT padding = DialogUnitsToPixels(main_dialog_, {0, 0, 8, 0});
  const RECT gap = DialogUnitsToPixels(main_dialog_, {0, 0, 4, 0});
  const RECT retry_rect = ControlRect(retry);
  // For example, 60 px of text with 8 DU = 12 px gives a width of 84 px.
  const int width = extent.cx + 2 * padding.right;
  ::SetWindowPos(button, nullptr, retry_rect.left - gap.right - width,
                 retry_rect.top, width, retry_rect.bottom - retry_rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// static
LRESULT CALLBACK InstallerWindow::DialogProc(HWND dialog,
                                             UINT message,
                                             WPARAM wparam,
                                             LPARAM lparam) {
  // FALSE for WM_INITDIALOG: the first page puts the focus on its default
  // button.
  InstallerWindow* window =
      DialogOwnerForMessage<InstallerWindow>(dialog, message, lparam);
  // Messages that arrive before the owner is known are left to the default handling.
  if (!window)
    return FALSE;
  switch (message) {
    case WM_COMMAND:
      window->OnCommand(LOWORD(wparam), HIWORD(wparam));
      return TRUE;
    case WM_CLOSE:
      window->OnCommand(IDCANCEL, BN_CLICKED);
      return TRUE;
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lparam);
      if (header->code != EN_LINK)
        return FALSE;
      const ENLINK* link = reinterpret_cast<const ENLINK*>(lparam);
      // EN_LINK is also sent for other mouse messages; acting only on left-button-up opens a link
      // once per click.
      if (link->msg != WM_LBUTTONUP)
        return FALSE;
      // Nonzero: the control does nothing more with the click.
      ::SetWindowLongPtrW(dialog, DWLP_MSGRESULT,
                          window->OnLink(header->hwndFrom, link->chrg.cpMin) ? 1 : 0);
      return TRUE;
    }
    case WM_PAINT:
      window->OnPaint();
      return TRUE;
  }
  return FALSE;
}

// Only button clicks count, so notification codes from other controls are ignored.
void InstallerWindow::OnCommand(int id, int code) {
  if (code != BN_CLICKED)
    return;
  // The checkbox writes straight to settings and stays on the current page.
  if (id == IDC_DELETE_PROFILE) {
    const bool checked =
        ::IsDlgButtonChecked(main_dialog_, IDC_DELETE_PROFILE) == BST_CHECKED;
    stats_->RecordChange("changed_delete_profile", checked);
    settings_->SetDeleteProfile(checked);
    RefreshFromSettings();
    return;
  }
  // Escape and closing the window cancel, as the Cancel button does, with
  // or without one on the page.
  const bool closing = id == IDCANCEL;
  // Escape and closing the window arrive as IDCANCEL and are treated as a click on the Cancel
  // button.
  if (closing)
    id = IDC_CANCEL_BUTTON;
  const char* action = nullptr;
  for (const auto& command : kCommands) {
    if (command.control_id == id)
      action = command.action;
  }
  if (!action)
    return;
  // Otherwise only a button the page shows counts: Return may name a hidden
  // one.
  HWND button = ::GetDlgItem(main_dialog_, id);
  // A click from closing the window passes even when no Cancel button is visible.
  if (!closing && (!button || !::IsWindowVisible(button) ||
                   !::IsWindowEnabled(button))) {
    return;
  }
  stats_->RecordNavigation(action);
  switch (id) {
    case IDC_OPTIONS_BUTTON:
      ShowPage(PAGE_OPTIONS);
      break;
    case IDC_CANCEL_BUTTON:
      ConfirmCancel();
      break;
    // All three buttons send the same notification; delegates tell them apart from the page or
    // their own state.
    case IDC_ACCEPT_BUTTON:
    case IDC_RETRY_BUTTON:
    case IDC_UNINSTALL_BUTTON:
      PostNotification(NOTIFY_ACCEPT);
      break;
    case IDC_FULL_PACKAGE_BUTTON:
      PostNotification(NOTIFY_FULL_PACKAGE);
      break;
    case IDC_BACK_BUTTON:
      GoBack();
      break;
  }
}

bool InstallerWindow::OnLink(HWND control, LONG position) {
  const LinkedRichEdit* text = FindLinkedText(control);
  const base::string16* target = text ? text->LinkAt(position) : nullptr;
  if (!target)
    return false;
  // The terms link opens a page inside the window instead of launching anything.
  if (*target == kTermsLink) {
    ShowPage(PAGE_TOS);
    return true;
  }
  const HINSTANCE result = ::ShellExecuteW(main_dialog_, L"open",
                                           target->c_str(), nullptr, nullptr,
                                           SW_SHOWNORMAL);
  // ShellExecuteW returns a value of 32 or less on failure.
  if (reinterpret_cast<INT_PTR>(result) <= 32)
    LOG(ERROR) << "Could not open " << *target;
  // The link counts as handled even when opening it failed.
  return true;
}

void InstallerWindow::ConfirmCancel() {
  // Guards against a second box while the first is still open, e.g. Escape pressed during its
  // message loop.
  if (confirming_cancel_)
    return;
  confirming_cancel_ = true;
  // The box runs a message loop: tasks run meanwhile may destroy the window.
  base::WeakPtr<InstallerWindow> alive = weak_factory_.GetWeakPtr();
  const int answer = ShowRelabelledMessageBox(
      main_dialog_, LocalizedString(kCancelQuestionMessage),
      LocalizedString(kCaptionMessage), MB_YESNO | MB_ICONQUESTION,
      {{IDOK, LocalizedString(kOkLabelMessage)},
       {IDYES, LocalizedString(kYesLabelMessage)},
       {IDNO, LocalizedString(kNoLabelMessage)}});
  // If the window was destroyed while the box was open, no member may be touched.
  if (!alive)
    return;
  confirming_cancel_ = false;
  if (answer == IDYES)
    PostNotification(NOTIFY_CANCEL);
}

// Posted rather than called, so delegates run after the dialog procedure returns and may then
// destroy the window.
void InstallerWindow::PostNotification(Notification notification) {
  scoped_refptr<base::SingleThreadTaskRunner> runner =
      base::ThreadTaskRunnerHandle::Get();
  // The weak pointer drops the task if the window is destroyed before it runs; a failed post is
  // only logged.
  if (!runner || !runner->PostTask(
                     FROM_HERE_WITH_EXPLICIT_FUNCTION(
                         "brivo::installer::InstallerWindow::PostNotification"),
                     base::Bind(&InstallerWindow::Notify,
                                weak_factory_.GetWeakPtr(), notification))) {
    LOG(ERROR) << "Could not post a notification of the installer window";
  }
}

void InstallerWindow::Notify(Notification notification) {
  // A delegate may remove others, or destroy the window.
  base::WeakPtr<InstallerWindow> alive = weak_factory_.GetWeakPtr();
  // Iterates over a copy because a delegate may change delegates_. Delegates removed in the
  // meantime are skipped, and delivery stops once the window is gone.
  const std::vector<InstallerWindowDelegate*> delegates = delegates_;
  for (InstallerWindowDelegate* delegate : delegates) {
    if (!alive)
      return;
    if (std::find(delegates_.begin(), delegates_.end(), delegate) ==
        delegates_.end()) {
      continue;
    }
    switch (notification) {
      case NOTIFY_ACCEPT:
        delegate->OnAccept();
        break;
      case NOTIFY_CANCEL:
        delegate->OnCancel();
        break;
      case NOTIFY_FULL_PACKAGE:
        delegate->OnFullPackageRequested();
        break;
    }
  }
}

// Painted in the dialog procedure itself, so the controls draw over the banner and images.
void InstallerWindow::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(main_dialog_, &paint);
  if (!dc)
    return;
  RECT client = {};
  ::GetClientRect(main_dialog_, &client);
  // The band's height and the image margin come from dialog units, so they scale with the dialog
  // font.
  const int banner_height =
      DialogUnitsToPixels(main_dialog_, {0, 0, 0, kBannerHeightDialogUnits})
          .bottom;
  const int margin =
      DialogUnitsToPixels(main_dialog_, {0, 0, kImageMarginDialogUnits, 0})
          .right;
  if (banner_)
    banner_->Draw(dc, RECT{0, 0, client.right, banner_height});
  // The logo is centred vertically in the band, e.g. a band of 85 px and a logo of 41 px give y =
  // 22.
  if (logo_)
    logo_->Draw(dc, margin, (banner_height - logo_->height()) / 2);
  // The welcome image sits at the top right, below the band. SwitchToPage repaints the whole
  // dialog so it disappears on other pages.
  if (welcome_image_ && current_page_ == PAGE_WELCOME) {
    welcome_image_->Draw(dc, client.right - welcome_image_->width() - margin,
                         banner_height + margin);
  }
  ::EndPaint(main_dialog_, &paint);
}

}  // namespace installer
}  // namespace brivo
