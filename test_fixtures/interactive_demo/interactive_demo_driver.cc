// Plays the user of the interactive installer in the demo: starts the
// installer, waits for its window, goes through its pages with clicks sent
// as messages, saves a screenshot of each page it passes and waits for the
// installer's end.
//
//   interactive_demo_driver.exe -- <installer> <screenshot folder> <prefix>
//                               "<installer switches>"
//
// The pages: welcome, options, back to welcome, Accept, progress (once when
// it appears and once while installing); on the error page it cancels and
// confirms. Screenshots are <prefix>_<page>.png, taken by the installer's
// host after the page painted (see screenshot_service.h); a screenshot in
// which a control of the page shows no drawing is reported as unpainted.
// Prints one line per step; the installer's own output goes to the
// driver's error output.
// Exit code: the installer's; 10 when a page did not come in time; 11 when
// a screenshot could not be saved or shows an unpainted page.

#include <windows.h>
#include <commctrl.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/process/launch.h"
#include "base/process/process.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/ui/installer_window_resources.h"
#include "test_fixtures/installer_host/screenshot_service.h"
#include "testing/window_screenshot.h"

namespace {

const int kExitTimedOut = 10;
const int kExitBadScreenshot = 11;
// The installation's part of the progress bar (see installation_progress.h).
const int kInstallingFrom = 1203;
const DWORD kPollMs = 50;
const DWORD kTimeoutMs = 120000;
// Pixels off its background that a control's place in a screenshot shows
// when the control is drawn: an unpainted control shows none, the least of
// the demo's pages (the "0%" line) about 70.
const int kMinDrawnPixels = 20;

struct Search {
  DWORD process_id;
  HWND found;
};

// The cancel confirmation: a box of the process with a Yes button.
BOOL CALLBACK FindConfirmation(HWND window, LPARAM lparam) {
  Search* search = reinterpret_cast<Search*>(lparam);
  DWORD process_id = 0;
  ::GetWindowThreadProcessId(window, &process_id);
  if (process_id == search->process_id && ::IsWindowVisible(window) &&
      ::GetDlgItem(window, IDYES)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The controls a page shows: the visible ones of the window and of its child
// dialogs (not the dialogs themselves), but static texts without a text.
BOOL CALLBACK AddShownControl(HWND window, LPARAM lparam) {
  wchar_t class_name[16] = {};
  wchar_t text[2] = {};
  ::GetClassNameW(window, class_name, 16);
  ::GetWindowTextW(window, text, 2);
  const std::wstring kind = class_name;
  if (::IsWindowVisible(window) && kind != L"#32770" &&
      (kind != L"Static" || text[0])) {
    reinterpret_cast<std::vector<HWND>*>(lparam)->push_back(window);
  }
  return TRUE;
}

BOOL CALLBACK FindDialog(HWND window, LPARAM lparam) {
  Search* search = reinterpret_cast<Search*>(lparam);
  DWORD process_id = 0;
  ::GetWindowThreadProcessId(window, &process_id);
  wchar_t class_name[16] = {};
  if (process_id == search->process_id && ::IsWindowVisible(window) &&
      ::GetClassNameW(window, class_name, 16) &&
      std::wstring(class_name) == L"#32770") {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

class Driver {
 public:
  Driver(base::Process installer,
         const base::FilePath& folder,
         const std::string& prefix)
      : installer_(std::move(installer)), folder_(folder), prefix_(prefix) {}

  int Run() {
    if (!WaitFor("the installer window", [this] { return FindMain(); }))
      return kExitTimedOut;
    if (!WaitFor("the welcome page", [this] { return Shown(IDC_WELCOME_HEADING); }))
      return kExitTimedOut;
    Screenshot("welcome");
    Click(IDC_OPTIONS_BUTTON, "Options");
    if (!WaitFor("the options page", [this] { return Shown(IDC_BACK_BUTTON); }))
      return kExitTimedOut;
    Screenshot("options");
    Click(IDC_BACK_BUTTON, "Back");
    if (!WaitFor("the welcome page", [this] { return Shown(IDC_WELCOME_HEADING); }))
      return kExitTimedOut;
    Click(IDC_ACCEPT_BUTTON, "Accept");
    if (!WaitFor("the progress or error page", [this] {
          return Shown(IDC_PROGRESS_BAR) || Shown(IDC_ERROR_HEADING);
        })) {
      return kExitTimedOut;
    }
    if (Shown(IDC_PROGRESS_BAR)) {
      Screenshot("progress");
      WaitFor("the installation", [this] {
        return Ended() || Shown(IDC_ERROR_HEADING) ||
               ::SendDlgItemMessageW(main_, IDC_PROGRESS_BAR, PBM_GETPOS, 0,
                                     0) >= kInstallingFrom;
      });
      if (!Ended() && Shown(IDC_PROGRESS_BAR))
        Screenshot("installing");
    }
    if (!WaitFor("the end or the error page",
                 [this] { return Ended() || Shown(IDC_ERROR_HEADING); })) {
      return kExitTimedOut;
    }
    if (!Ended()) {
      Screenshot("error");
      CancelAndConfirm();
    }
    int exit_code = -1;
    if (!installer_.WaitForExitWithTimeout(
            base::TimeDelta::FromMilliseconds(kTimeoutMs), &exit_code)) {
      printf("The installer did not end\n");
      return kExitTimedOut;
    }
    printf("The installer ended with exit code %d\n", exit_code);
    return screenshots_saved_ ? exit_code : kExitBadScreenshot;
  }

 private:
  template <typename Condition>
  bool WaitFor(const char* what, Condition condition) {
    for (DWORD waited = 0; waited < kTimeoutMs; waited += kPollMs) {
      if (condition())
        return true;
      if (Ended())
        break;
      ::Sleep(kPollMs);
    }
    if (condition())
      return true;
    printf("Did not see %s\n", what);
    return false;
  }

  bool Ended() const {
    return ::WaitForSingleObject(installer_.Handle(), 0) == WAIT_OBJECT_0;
  }

  bool FindMain() {
    Search search = {installer_.Pid(), nullptr};
    ::EnumWindows(&FindDialog, reinterpret_cast<LPARAM>(&search));
    main_ = search.found;
    return main_ != nullptr;
  }

  bool Shown(int control_id) const {
    HWND control = ::GetDlgItem(main_, control_id);
    return control && ::IsWindowVisible(control);
  }

  void Click(int control_id, const char* button) {
    printf("Clicking %s\n", button);
    ::SendMessageW(::GetDlgItem(main_, control_id), BM_CLICK, 0, 0);
  }

  void Screenshot(const std::string& page) {
    const base::FilePath path =
        folder_.AppendASCII(prefix_ + "_" + page + ".png");
    const std::string name = base::WideToUTF8(path.value());
    if (!SaveInHost(path)) {
      printf("Could not save the screenshot of the %s page as %s\n",
             page.c_str(), name.c_str());
      screenshots_saved_ = false;
      return;
    }
    const std::string unpainted = UnpaintedControls(path);
    if (!unpainted.empty()) {
      printf("The screenshot of the %s page is unpainted (controls without "
             "drawing: %s): %s\n", page.c_str(), unpainted.c_str(),
             name.c_str());
      screenshots_saved_ = false;
      return;
    }
    printf("Saved the %s page: %s\n", page.c_str(), name.c_str());
  }

  // The ids of the controls the page shows whose place in the screenshot at
  // |path| shows no drawing, "all" when it cannot be read or the page shows
  // no control; empty when each is drawn.
  std::string UnpaintedControls(const base::FilePath& path) const {
    std::vector<HWND> controls;
    ::EnumChildWindows(main_, &AddShownControl,
                       reinterpret_cast<LPARAM>(&controls));
    std::vector<RECT> areas;
    for (HWND control : controls) {
      RECT rect = {};
      ::GetWindowRect(control, &rect);
      ::MapWindowPoints(nullptr, main_, reinterpret_cast<POINT*>(&rect), 2);
      areas.push_back(rect);
    }
    const std::vector<int> drawn =
        brivo::test::CountPixelsOffBackground(path, areas);
    if (controls.empty() || drawn.size() != controls.size())
      return "all";
    std::string unpainted;
    for (size_t i = 0; i < controls.size(); ++i) {
      if (drawn[i] < kMinDrawnPixels) {
        unpainted += (unpainted.empty() ? "" : " ") +
                     std::to_string(::GetDlgCtrlID(controls[i]));
      }
    }
    return unpainted;
  }

  // Has the installer's host copy the window; see screenshot_service.h.
  bool SaveInHost(const base::FilePath& path) {
    HWND service = nullptr;
    DWORD process_id = 0;
    do {
      service = ::FindWindowExW(HWND_MESSAGE, service, kScreenshotServiceClass,
                                nullptr);
      ::GetWindowThreadProcessId(service, &process_id);
    } while (service && process_id != installer_.Pid());
    if (!service)
      return false;
    const base::string16& text = path.value();
    COPYDATASTRUCT request = {
        reinterpret_cast<ULONG_PTR>(main_),
        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)),
        const_cast<wchar_t*>(text.c_str())};
    DWORD_PTR saved = 0;
    return ::SendMessageTimeoutW(service, WM_COPYDATA, 0,
                                 reinterpret_cast<LPARAM>(&request),
                                 SMTO_BLOCK, kTimeoutMs, &saved) &&
           saved == 1;
  }

  // Cancel opens the confirmation; Yes on it ends the installer.
  void CancelAndConfirm() {
    ::PostMessageW(main_, WM_COMMAND, MAKEWPARAM(IDC_CANCEL_BUTTON, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(main_, IDC_CANCEL_BUTTON)));
    HWND box = nullptr;
    WaitFor("the cancel confirmation", [this, &box] {
      Search search = {installer_.Pid(), nullptr};
      ::EnumWindows(&FindConfirmation, reinterpret_cast<LPARAM>(&search));
      box = search.found;
      return box != nullptr;
    });
    if (box) {
      printf("Confirming the cancellation\n");
      ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDYES, BN_CLICKED),
                     reinterpret_cast<LPARAM>(::GetDlgItem(box, IDYES)));
    }
  }

  base::Process installer_;
  const base::FilePath folder_;
  const std::string prefix_;
  HWND main_ = nullptr;
  bool screenshots_saved_ = true;
};

}  // namespace

int main(int argc, char** argv) {
  base::CommandLine::Init(argc, argv);
  base::CommandLine::StringVector args =
      base::CommandLine::ForCurrentProcess()->GetArgs();
  // The switch terminator stays among the arguments.
  if (!args.empty() && args[0] == L"--")
    args.erase(args.begin());
  if (args.size() != 4) {
    fprintf(stderr,
            "usage: interactive_demo_driver -- <installer> <screenshot folder> "
            "<prefix> \"<installer switches>\"\n");
    return 2;
  }
  const base::string16 installer = L"\"" + args[0] + L"\" " + args[3];
  const base::FilePath folder(args[1]);
  base::CreateDirectory(folder);
  setvbuf(stdout, nullptr, _IONBF, 0);
  // Wine starts its desktop process for the first window of a session;
  // processes that start it at the same time (the installer and the
  // programs it starts) can get message-only windows under a root that goes
  // away, where the host's screenshot service cannot be found. The desktop
  // is up before the installer starts.
  ::GetDesktopWindow();
  // The host's screenshots, and the installer's output kept off the
  // driver's lines.
  ::SetEnvironmentVariableW(L"BRIVO_TEST_HOST_SCREENSHOTS", L"1");
  base::LaunchOptions options;
  options.stdout_handle = ::GetStdHandle(STD_ERROR_HANDLE);
  options.stderr_handle = options.stdout_handle;
  base::HandlesToInheritVector handles = {options.stdout_handle};
  options.handles_to_inherit = &handles;
  base::Process process = base::LaunchProcess(installer, options);
  if (!process.IsValid()) {
    printf("Could not start the installer\n");
    return 3;
  }
  return Driver(std::move(process), folder, base::WideToUTF8(args[2])).Run();
}
