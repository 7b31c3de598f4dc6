#include "desktop/launcher/installer/package_fetcher/package_probe.h"

#include <windows.h>

#include "base/command_line.h"
#include "base/logging.h"
#include "base/process/kill.h"
#include "base/process/launch.h"
#include "base/strings/string_util.h"
#include "base/synchronization/lock.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/process_launch_lock.h"

namespace brivo {
namespace installer {

bool ReadPackageOutput(const base::FilePath& package,
                       const std::string& switch_name,
                       std::string* output) {
  output->clear();
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!::CreatePipe(&read_end, &write_end, nullptr, 0)) {
    PLOG(ERROR) << "Could not create the package's output pipe";
    return false;
  }
  base::win::ScopedHandle reader(read_end);
  base::win::ScopedHandle writer(write_end);

  base::CommandLine command_line(package);
  command_line.AppendSwitch(switch_name);
  base::Process process;
  {
    // The write end is inheritable from here until our copy is closed.
    base::AutoLock hold(GetProcessLaunchLock());
    base::HandlesToInheritVector handles(1, writer.Get());
    base::LaunchOptions options;
    options.handles_to_inherit = &handles;
    options.stdout_handle = writer.Get();
    options.start_hidden = true;
    process = base::LaunchProcess(command_line, options);
    writer.Close();
  }
  if (!process.IsValid()) {
    LOG(ERROR) << "Could not run " << command_line.GetCommandLineString();
    return false;
  }

  std::string text;
  for (;;) {
    char buffer[kMaxPackageOutput + 1];
    DWORD read = 0;
    if (!::ReadFile(reader.Get(), buffer, sizeof(buffer), &read, nullptr) ||
        read == 0) {
      break;
    }
    text.append(buffer, read);
    if (text.size() > kMaxPackageOutput) {
      LOG(ERROR) << "The package printed more than " << kMaxPackageOutput
                 << " bytes for --" << switch_name;
      process.Terminate(1, true);
      return false;
    }
  }
  int exit_code = 0;
  process.WaitForExit(&exit_code);
  const base::TerminationStatus status =
      base::GetTerminationStatus(process.Handle(), &exit_code);
  if (status == base::TERMINATION_STATUS_PROCESS_CRASHED ||
      status == base::TERMINATION_STATUS_ABNORMAL_TERMINATION) {
    LOG(ERROR) << "The package ended abnormally (" << exit_code << ") for --"
               << switch_name;
    return false;
  }
  *output = base::TrimWhitespaceASCII(text, base::TRIM_ALL).as_string();
  return true;
}

}  // namespace installer
}  // namespace brivo
