// Makes an installer executable for the demo (see installer_builder.h):
//   make_installer.exe <host> <output> [--autoupdate-url=<url>]
//                      [--payload=<file>]
// Exit code 0 when it was made.

#include <string>

#include "base/command_line.h"
#include "base/files/file_util.h"
#include "test_fixtures/installer_packages/installer_builder.h"

int main(int argc, char** argv) {
  base::CommandLine::Init(argc, argv);
  const base::CommandLine& command_line =
      *base::CommandLine::ForCurrentProcess();
  const base::CommandLine::StringVector& args = command_line.GetArgs();
  if (args.size() != 2)
    return 2;
  std::string payload;
  if (command_line.HasSwitch("payload") &&
      !base::ReadFileToString(command_line.GetSwitchValuePath("payload"),
                              &payload)) {
    return 3;
  }
  return brivo::test::BuildInstaller(
             base::FilePath(args[0]),
             command_line.GetSwitchValueASCII("autoupdate-url"), payload,
             base::FilePath(args[1]))
             ? 0
             : 1;
}
