// A stand-in for the installer backend in the installer runner's tests: the
// runner starts it (as the package's "installer.exe", or as the front end's
// own program) with a backend command line, and it follows the script in
// the file named by the environment variable BRIVO_FAKE_BACKEND_SCRIPT, one
// action a line:
//
//   report <file>     writes what it was given (see WriteReport) to <file>
//   send unnamed | total <n> | step | success
//                     sends that installer message to the installation's
//                     mailslot
//   send-raw <hex>    writes these bytes as one mailslot message
//   send-oversized    writes a 3000-byte installer message
//   wait interrupted | package-ready
//                     waits until the runner signals that event (held since
//                     the start) or the front end ends (at most 60 s); notes
//                     which in the report
//   wait-event <name> waits (at most 120 s) for a named event the test sets
//   set-event <name>  sets a named event the test waits for
//   spawn <file>      starts this program again, not waiting for it, with
//                     the script in <file> and this command line less the
//                     front end's handle (its "wait" waits for the event
//                     only)
//   crash             writes to address 0
//   exit <code>       ends with that code (the default is 0)
//
// Messages go out through the installer's own sender, which writes all of
// them before the process ends.

#include <windows.h>

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/process/launch.h"
#include "base/process/process.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/installer_runner.h"
#include "desktop/launcher/installer/installer_switches.h"
#include "desktop/launcher/installer/ipc/installer_message.h"
#include "desktop/launcher/installer/ipc/ipc_sender.h"
#include "desktop/launcher/installer/ipc/mailslot_name.h"

namespace {

using namespace brivo::installer;

const int kExitBadScript = 90;
const wchar_t kScriptVariable[] = L"BRIVO_FAKE_BACKEND_SCRIPT";

class FakeBackend {
 public:
  FakeBackend()
      : command_line_(*base::CommandLine::ForCurrentProcess()),
        id_(command_line_.GetSwitchValueNative(switches::kInstallFolder)),
        mailslot_(L"\\\\.\\mailslot\\" + GetInstallerMailslotName(id_)),
        // Held from the start, as the backend holds them: the front end
        // closes its handles when it stops.
        interrupted_(::OpenEventW(
            SYNCHRONIZE, FALSE,
            GetInstallationInterruptedEventName(id_).c_str())),
        package_ready_(::OpenEventW(SYNCHRONIZE, FALSE,
                                    GetPackageReadyEventName(id_).c_str())) {}

  // Runs the script; the exit code.
  int Run(const std::vector<std::string>& script) {
    for (const std::string& line : script) {
      std::vector<std::string> words = base::SplitString(
          line, " ", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
      if (words.empty())
        continue;
      const std::string& action = words[0];
      if (action == "report" && words.size() == 2) {
        report_path_ = base::FilePath(base::UTF8ToWide(words[1]));
        WriteReport();
      } else if (action == "send" && words.size() >= 2) {
        if (!Send(words))
          return kExitBadScript;
      } else if (action == "send-raw" && words.size() == 2) {
        std::vector<uint8_t> bytes;
        if (!base::HexStringToBytes(words[1], &bytes))
          return kExitBadScript;
        WriteRaw(std::string(bytes.begin(), bytes.end()));
      } else if (action == "send-oversized") {
        std::unique_ptr<InstallerMessage> message =
            CreateInstallerMessage(IPC_MESSAGE_STEP);
        message->WriteString(std::string(3000, 'x'));
        WriteRaw(std::string(static_cast<const char*>(message->data()),
                             message->size()));
      } else if (action == "wait" && words.size() == 2) {
        Wait(words[1]);
      } else if (action == "wait-event" && words.size() == 2) {
        base::win::ScopedHandle event(::OpenEventW(
            SYNCHRONIZE, FALSE, base::UTF8ToWide(words[1]).c_str()));
        if (event.IsValid())
          ::WaitForSingleObject(event.Get(), 120000);
      } else if (action == "set-event" && words.size() == 2) {
        base::win::ScopedHandle event(::OpenEventW(
            EVENT_MODIFY_STATE, FALSE, base::UTF8ToWide(words[1]).c_str()));
        if (!event.IsValid() || !::SetEvent(event.Get()))
          return kExitBadScript;
      } else if (action == "spawn" && words.size() == 2) {
        if (!Spawn(words[1]))
          return kExitBadScript;
      } else if (action == "crash") {
        sender_.Close();
        *static_cast<volatile int*>(nullptr) = 1;
      } else if (action == "exit" && words.size() == 2) {
        int code = 0;
        base::StringToInt(words[1], &code);
        sender_.Close();
        return code;
      } else {
        return kExitBadScript;
      }
    }
    sender_.Close();
    return 0;
  }

 private:
  HANDLE ParentHandle() const {
    std::vector<uint8_t> bytes;
    if (!base::HexStringToBytes(
            command_line_.GetSwitchValueASCII(switches::kInitialProcHandle),
            &bytes) ||
        bytes.size() != 4) {
      return nullptr;
    }
    uint32_t value = 0;
    memcpy(&value, bytes.data(), sizeof(value));
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
  }

  // Whether the named object exists; whether it is signalled (or, for the
  // mutex, free) in |signalled|.
  static bool Probe(HANDLE object, bool* signalled) {
    if (!object)
      return false;
    const DWORD wait = ::WaitForSingleObject(object, 0);
    *signalled = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    ::CloseHandle(object);
    return true;
  }

  void Note(const std::string& line) {
    const std::string text = line + "\n";
    base::AppendToFile(report_path_, text.data(),
                       static_cast<int>(text.size()));
  }

  // One "key=value" line each: the command line; the pid; whether the
  // handle of initial-proc-handle can be waited for and is not signalled;
  // whether the mutex exists and is held by another; whether each event
  // exists and is signalled.
  void WriteReport() {
    base::WriteFile(report_path_, "", 0);
    Note("command_line=" + base::WideToUTF8(::GetCommandLineW()));
    Note("pid=" + base::UintToString(::GetCurrentProcessId()));
    HANDLE parent = ParentHandle();
    Note(std::string("parent_handle_running=") +
         (parent && ::WaitForSingleObject(parent, 0) == WAIT_TIMEOUT ? "1"
                                                                      : "0"));
    bool signalled = false;
    const bool mutex = Probe(
        ::OpenMutexW(SYNCHRONIZE, FALSE, GetInstallerMutexName(id_).c_str()),
        &signalled);
    Note(std::string("mutex_held_by_front_end=") +
         (mutex && !signalled ? "1" : "0"));
    const bool interrupted = Probe(
        ::OpenEventW(SYNCHRONIZE, FALSE,
                     GetInstallationInterruptedEventName(id_).c_str()),
        &signalled);
    Note(std::string("interrupted_event=") +
         (interrupted ? (signalled ? "signalled" : "waiting") : "missing"));
    const bool package_ready = Probe(
        ::OpenEventW(SYNCHRONIZE, FALSE,
                     GetPackageReadyEventName(id_).c_str()),
        &signalled);
    Note(std::string("package_ready_event=") +
         (package_ready ? (signalled ? "signalled" : "waiting") : "missing"));
  }

  void Wait(const std::string& which) {
    const base::win::ScopedHandle& event =
        which == "interrupted" ? interrupted_ : package_ready_;
    HANDLE handles[] = {event.Get(), ParentHandle()};
    const DWORD wait =
        event.IsValid() ? ::WaitForMultipleObjects(handles[1] ? 2 : 1, handles,
                                                   FALSE, 60000)
                        : WAIT_FAILED;
    Note("waited_" + which + "=" +
         (wait == WAIT_OBJECT_0       ? "signalled"
          : wait == WAIT_OBJECT_0 + 1 ? "front-end-ended"
                                      : "failed"));
  }

  bool Spawn(const std::string& script) {
    base::CommandLine child(command_line_.GetProgram());
    for (const auto& entry : command_line_.GetSwitches()) {
      if (entry.first != switches::kInitialProcHandle)
        child.AppendSwitchNative(entry.first, entry.second);
    }
    wchar_t own_script[MAX_PATH] = {};
    ::GetEnvironmentVariableW(kScriptVariable, own_script, MAX_PATH);
    ::SetEnvironmentVariableW(kScriptVariable,
                              base::UTF8ToWide(script).c_str());
    const bool started =
        base::LaunchProcess(child, base::LaunchOptions()).IsValid();
    ::SetEnvironmentVariableW(kScriptVariable, own_script);
    return started;
  }

  bool Connect() {
    if (!connected_)
      connected_ = sender_.Connect(GetInstallerMailslotName(id_));
    return connected_;
  }

  bool Send(const std::vector<std::string>& words) {
    const std::string& what = words[1];
    std::unique_ptr<InstallerMessage> message;
    int number = 0;
    if (what == "unnamed") {
      message = CreateInstallerMessage(IPC_MESSAGE_UNNAMED_NOTIFICATION);
    } else if (what == "total" && words.size() == 3 &&
               base::StringToInt(words[2], &number)) {
      message = CreateInstallerMessage(IPC_MESSAGE_TOTAL_STEPS);
      message->WriteInt(number);
    } else if (what == "step") {
      message = CreateInstallerMessage(IPC_MESSAGE_STEP);
    } else if (what == "success") {
      message = CreateInstallerMessage(IPC_MESSAGE_SUCCESS);
    } else if (what == "error" && words.size() == 5 &&
               base::StringToInt(words[2], &number)) {
      message = CreateInstallerMessage(IPC_MESSAGE_ERROR);
      message->WriteInt(number);
      message->WriteString16(base::UTF8ToUTF16(words[3]));
      message->WriteString(words[4]);
    } else {
      return false;
    }
    if (Connect())
      sender_.Send(std::move(message));
    return true;
  }

  // Straight into the mailslot, in order with what the sender wrote.
  void WriteRaw(const std::string& bytes) {
    sender_.Close();
    connected_ = false;
    base::win::ScopedHandle client(::CreateFileW(
        mailslot_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (client.IsValid()) {
      ::WriteFile(client.Get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                  &written, nullptr);
    }
  }

  const base::CommandLine& command_line_;
  const base::string16 id_;
  const base::string16 mailslot_;
  const base::win::ScopedHandle interrupted_;
  const base::win::ScopedHandle package_ready_;
  base::FilePath report_path_;
  IPCSenderProxy sender_;
  bool connected_ = false;
};

}  // namespace

int main() {
  base::CommandLine::Init(0, nullptr);
  wchar_t script_path[MAX_PATH] = {};
  if (!::GetEnvironmentVariableW(kScriptVariable, script_path, MAX_PATH)) {
    return kExitBadScript;
  }
  std::string script;
  if (!base::ReadFileToString(base::FilePath(script_path), &script))
    return kExitBadScript;
  return FakeBackend().Run(base::SplitString(
      script, "\n", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY));
}
