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
// confirms. Screenshots are <prefix>_<page>.png. Prints one line per step.
// Exit code: the installer's, or 10 when a page did not come in time.

#include <windows.h>
#include <commctrl.h>
#include <stdio.h>

#include <string>

#include "base/command_line.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/process/launch.h"
#include "base/process/process.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/ui/installer_window_resources.h"
#include "testing/window_screenshot.h"

namespace {

const int kExitTimedOut = 10;
// The installation's part of the progress bar (see installation_progress.h).
const int kInstallingFrom = 1203;
const DWORD kPollMs = 50;
const DWORD kTimeoutMs = 120000;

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
    Click(IDC_OPTIONS_BUTTON);
    if (!WaitFor("the options page", [this] { return Shown(IDC_BACK_BUTTON); }))
      return kExitTimedOut;
    Screenshot("options");
    Click(IDC_BACK_BUTTON);
    if (!WaitFor("the welcome page", [this] { return Shown(IDC_WELCOME_HEADING); }))
      return kExitTimedOut;
    Click(IDC_ACCEPT_BUTTON);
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
    return exit_code;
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

  void Click(int control_id) {
    printf("Clicking %d\n", control_id);
    ::SendMessageW(::GetDlgItem(main_, control_id), BM_CLICK, 0, 0);
  }

  void Screenshot(const std::string& page) {
    // Let the installer paint what it just changed.
    ::SendMessageTimeoutW(main_, WM_NULL, 0, 0, SMTO_BLOCK, 5000, nullptr);
    const base::FilePath path =
        folder_.AppendASCII(prefix_ + "_" + page + ".png");
    const bool saved = brivo::test::SaveWindowPng(main_, path);
    printf("%s %s\n", saved ? "Saved" : "Could not save",
           base::WideToUTF8(path.value()).c_str());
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
  base::Process process = base::LaunchProcess(installer, base::LaunchOptions());
  if (!process.IsValid()) {
    printf("Could not start the installer\n");
    return 3;
  }
  return Driver(std::move(process), folder, base::WideToUTF8(args[2])).Run();
}
