/*
 * Checks the downloaded installer's internal version. RunVersionProbe starts the command line from
 * VersionProbeCommandLine with standard output sent to a pipe, and collects all that the child
 * prints until it exits. ParseVersion turns that text into numbers, and IsAcceptedVersion decides
 * on them. ParseNumber trims and checks each dotted piece.
 */
#include "desktop/xp_installer/version_check.h"

#include <windows.h>

#include <cctype>

#include "desktop/xp_installer/scoped_handle.h"
#include "desktop/xp_installer/start_process.h"

namespace xp_installer {

namespace {

bool IsSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// Trims white space at both ends. It then takes only the digits 0 to 9, so an empty piece, a sign
// or any inner character fails.
bool ParseNumber(const std::string& piece, int32_t* number) {
  size_t begin = 0;
  size_t end = piece.size();
  while (begin < end && IsSpace(piece[begin]))
    ++begin;
  while (end > begin && IsSpace(piece[end - 1]))
    --end;
  if (begin == end)
    return false;
  int64_t value = 0;
  for (size_t i = begin; i < end; ++i) {
    if (piece[i] < '0' || piece[i] > '9')
      return false;
    value = value * 10 + (piece[i] - '0');
    // Checked after each digit, in 64 bits, so the value never overflows before it is tested. For
    // example, "2147483648" fails at its last digit.
    if (value > INT32_MAX)
      return false;
  }
  *number = static_cast<int32_t>(value);
  return true;
}

}  // namespace

bool ParseVersion(const std::string& text, std::vector<int32_t>* version) {
  std::vector<int32_t> numbers;
  size_t start = 0;
  for (;;) {
    // When no dot is left, dot is npos, and dot - start is so large that substr takes the rest of
    // the text.
    size_t dot = text.find('.', start);
    int32_t number = 0;
    if (!ParseNumber(text.substr(start, dot - start), &number))
      return false;
    numbers.push_back(number);
    if (dot == std::string::npos)
      break;
    start = dot + 1;
  }
  // A first number of 0 is rejected. On any failure *version keeps its old contents, because
  // numbers is local until this move.
  if (numbers.front() == 0)
    return false;
  *version = std::move(numbers);
  return true;
}

bool IsAcceptedVersion(const std::vector<int32_t>& version) {
  // For example, {2130, 74} and {2131, 0} are refused, and so is {2130}, which has only one
  // number.
  return version.size() >= 2 && version[0] == 2130 && version[1] >= 75;
}

std::wstring VersionProbeCommandLine(const std::wstring& file) {
  // The quotes keep a path with spaces as one argument.
  return L"\"" + file + L"\" --internal-version";
}

bool RunVersionProbe(const std::wstring& command_line, std::string* output) {
  // Both pipe ends start out inheritable, so that the child can receive the write end.
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  HANDLE read_handle = nullptr;
  HANDLE write_handle = nullptr;
  if (!::CreatePipe(&read_handle, &write_handle, &inheritable, 0))
    return false;
  ScopedKernelHandle read_end(read_handle);
  ScopedKernelHandle write_end(write_handle);
  ::SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  // The child shares this process's own input and error handles, and only its output goes to the
  // pipe.
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end.get();
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  const ScopedKernelHandle process =
      StartProcess(command_line, /*inherit_handles=*/true, &startup);
  // The child has its own copy: the pipe ends when the child ends.
  write_end.reset();
  // If the child did not start, the function returns before reading, and both pipe ends are closed
  // by their owners.
  if (!process)
    return false;

  char buffer[1024];
  DWORD read = 0;
  // The loop stops when ReadFile fails, which happens once every write end is closed, or when it
  // reads zero bytes. The text is appended, so callers clear `output` between probes.
  while (::ReadFile(read_end.get(), buffer, sizeof(buffer), &read, nullptr) &&
         read > 0) {
    output->append(buffer, read);
  }
  // A child still writing after a failed read fails instead of waiting.
  read_end.reset();
  ::WaitForSingleObject(process.get(), INFINITE);
  // The exit code counts only if GetExitCodeProcess succeeds; output alone never makes the probe
  // succeed.
  DWORD exit_code = 1;
  return ::GetExitCodeProcess(process.get(), &exit_code) && exit_code == 0;
}

}  // namespace xp_installer
