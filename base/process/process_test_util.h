// Test helpers: the child program of the process tests and its command lines.

#ifndef BASE_PROCESS_PROCESS_TEST_UTIL_H_
#define BASE_PROCESS_PROCESS_TEST_UTIL_H_

#include <initializer_list>
#include <string>

#include "base/command_line.h"
#include "base/files/file_path.h"
#include "base/strings/utf_string_conversions.h"
#include "testing/build_tree_path.h"

namespace base {
namespace test {

inline FilePath ProcessChildPath() {
  return WinePathFromBuildPath(PROCESS_CHILD_PATH);
}

// |program| run with |mode| and then |args|, each a separate item.
inline CommandLine ChildCommandLine(const FilePath& program,
                                    const std::string& mode,
                                    std::initializer_list<std::string> args) {
  CommandLine command_line(program);
  command_line.AppendArg(mode);
  for (const std::string& arg : args)
    command_line.AppendArg(arg);
  return command_line;
}

inline CommandLine ChildCommandLine(const std::string& mode,
                                    std::initializer_list<std::string> args) {
  return ChildCommandLine(ProcessChildPath(), mode, args);
}

}  // namespace test
}  // namespace base

#endif  // BASE_PROCESS_PROCESS_TEST_UTIL_H_
