// The downloaded installer's internal version: the probe that runs it with
// " --internal-version", the parse of its output and the acceptance rule.
#ifndef DESKTOP_XP_INSTALLER_VERSION_CHECK_H_
#define DESKTOP_XP_INSTALLER_VERSION_CHECK_H_

#include <cstdint>
#include <string>
#include <vector>

namespace xp_installer {

// Splits `text` at each "."; every piece must be a decimal number that fits a
// signed 32-bit integer (surrounding white space allowed, no sign), and the
// first must not be 0. False on any other text.
bool ParseVersion(const std::string& text, std::vector<int32_t>* version);

// At least two numbers, the first 2130 and the second 75 or more.
bool IsAcceptedVersion(const std::vector<int32_t>& version);

// Runs `command_line` with its standard output in a pipe and collects what
// it prints; true only when it started and exited with code 0.
bool RunVersionProbe(const std::wstring& command_line, std::string* output);

// The probe's command line for `file`.
std::wstring VersionProbeCommandLine(const std::wstring& file);

}  // namespace xp_installer

#endif  // DESKTOP_XP_INSTALLER_VERSION_CHECK_H_
