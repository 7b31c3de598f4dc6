// The installer's documented switches, printed for "help" or "?".

#ifndef DESKTOP_LAUNCHER_INSTALLER_INSTALLER_HELP_H_
#define DESKTOP_LAUNCHER_INSTALLER_INSTALLER_HELP_H_

#include <stddef.h>

#include <string>

namespace brivo {
namespace installer {

// One documented switch; "%s" in the texts stands for the product name.
struct HelpEntry {
  const char* name;
  const char* value_syntax;  // Null when the switch takes no value.
  const char* description;
  const char* default_text;  // Null when there is none.
};

const HelpEntry* GetHelpTable(size_t* count);

// The whole help text: header, switches, languages and features.
std::string GetHelpText();

// Prints the help. Into the standard output when it was redirected to a
// file or pipe; otherwise into a console of its own, which then waits for a
// key.
void PrintHelp();

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_INSTALLER_HELP_H_
