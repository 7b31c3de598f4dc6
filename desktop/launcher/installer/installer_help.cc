/*
 * Builds and prints the installer's command-line help. kHelpTable holds the documented switches,
 * and GetHelpTable hands it out together with its entry count. GetHelpText turns the table into
 * text: a header with product name, version and channel, then each switch with its value syntax,
 * description and default, then the selectable languages and the installer features with their
 * default states. PrintHelp writes that text to standard output when output goes to a file or
 * pipe, and otherwise to a console it allocates, waiting for a key there.
 */
#include "desktop/launcher/installer/installer_help.h"

#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

#include <iterator>
#include <vector>

#include "base/features/feature_list.h"
#include "base/strings/string_util.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/installer_log_file.h"
#include "desktop/launcher/installer/installer_switches.h"
#include "desktop/product/feature_table.h"
#include "desktop/product/product_info.h"
#include "desktop/windows/rc_l10n_handler/rc_l10n_handler.h"

namespace brivo {
namespace installer {

namespace {

// Value syntax shared by every on/off switch, so each prints as "name=[0|1]".
const char kBoolSyntax[] = "[0|1]";

// Printed in this order. A null value_syntax prints the bare name, and a null default_text drops
// the "Default value" line.
const HelpEntry kHelpTable[] = {
    {"silent", nullptr,
     "Run the installer fully unattended. No dialog will be displayed in this "
     "mode. If it isn't running with sufficient privileges, the installer "
     "will fail instead of prompting the user.",
     nullptr},
    {"runimmediately", nullptr,
     "Run the installer mostly unattended. The installation will start "
     "immediately and the progress dialog will be displayed. The installer "
     "will prompt the user for elevation if needed.",
     nullptr},
    {"language", "LANGUAGE",
     "Install %s in the specified language.This language will also be used "
     "during installation.",
     "The Operating system UI language."},
    {"installfolder", "FOLDER", "Install %s in the specified folder.", nullptr},
    {"allusers", kBoolSyntax, "If true, install %s for all users on the system.",
     "True when running from an administrative acount."},
    {"copyonly", kBoolSyntax,
     "If true, the installer will only copy the files to the installation "
     "folder and will otherwise not perform any modification on the system.",
     "False."},
    {"singleprofile", kBoolSyntax,
     "If true, the installer will set up %s to use a singleprofile located in "
     "the installation folder.",
     "False."},
    {"setdefaultbrowser", kBoolSyntax,
     "If true, make %s the default browser for this user or computer.",
     "True for %s Stable."},
    {"desktopshortcut", kBoolSyntax,
     "If true, create a shortcut for %s on the desktop.", "True."},
    {"startmenushortcut", kBoolSyntax,
     "If true, create a shortcut for %s on the start menu.", "True."},
    {"quicklaunchshortcut", kBoolSyntax,
     "If true, create a shortcut for %s on the quick launch menu.",
     "False on Window 7 and later. True otherwise"},
    {"pintotaskbar", kBoolSyntax, "If true, pin %s to the taskbar.",
     "True on Window 7 and later. False otherwise."},
    {"import-browser-data", kBoolSyntax,
     "If true, %s is set up to import user data from the previously default "
     "browser when creating new user profiles.",
     "True."},
    {"enable-stats", kBoolSyntax,
     "If true, %s will by default gather and report statistics.", "True."},
    {"enable-installer-stats", kBoolSyntax,
     "If true, installer will by default gather and report statistics.",
     "True."},
    {"launchbrowser", kBoolSyntax,
     "If true, %s is launched once the installation is completed.", "True."},
};

// Whether the standard output goes to a file or pipe that someone reads.
bool StandardOutputIsRedirected() {
  HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  // A null or invalid handle means no usable output, so the help goes to a newly allocated console
  // instead.
  if (!output || output == INVALID_HANDLE_VALUE)
    return false;
  const DWORD type = ::GetFileType(output);
  // A console handle reports FILE_TYPE_CHAR, so it counts as not redirected.
  return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

}  // namespace

// |count| must not be null; it receives the number of entries.
const HelpEntry* GetHelpTable(size_t* count) {
  *count = std::size(kHelpTable);
  return kHelpTable;
}

std::string GetHelpText() {
  std::string text = base::StringPrintf(
      "%s Installer %s %s\n\n", product::GetProductName().c_str(),
      product::GetVersion().c_str(), product::GetChannelName().c_str());
  text += "The following command line parameters affect the behavior of the "
          "installer:\n";
  // Each entry becomes an indented name line, an indented description and an optional default
  // line; for example, pintotaskbar yields "  pintotaskbar=[0|1]", then its description with the
  // product name filled in, then "Default value: ...".
  for (const HelpEntry& entry : kHelpTable) {
    text += base::StringPrintf("  %s", entry.name);
    if (entry.value_syntax)
      text += base::StringPrintf("=%s", entry.value_syntax);
    text += "\n    " + FormatWithProductName(entry.description, false) + "\n";
    if (entry.default_text) {
      text += "    Default value: " +
              FormatWithProductName(entry.default_text, false) + "\n";
    }
  }
  text += base::StringPrintf("\nLanguages available for the %s option:\n",
                             switches::kLanguage);
  // The languages come from the localization handler, joined with ", " and converted to UTF-8.
  text += base::UTF16ToUTF8(
              base::JoinString(RcL10nHandler::GetAvailableLanguages(), L", ")) +
          "\n";
  text += "\nFeatures available through command-line switches:\n";
  const FeatureFlagTable& table = FeatureFlagTable::Get();
  size_t feature_count = 0;
  // The call fills feature_count, and the loop below reads exactly that many entries.
  const FeatureFlag* features = table.GetInstallerFeatures(&feature_count);
  for (size_t i = 0; i < feature_count; ++i) {
    // Each feature's default state is looked up in the same table that listed it.
    text += base::StringPrintf(
        "\t--%s [Enabled by default: %s]\n",
        base::MakeFeatureSwitchName(features[i].name).c_str(),
        table.IsEnabledByDefault(features[i]) ? "true" : "false");
  }
  return text;
}

void PrintHelp() {
  const std::string text = GetHelpText();
  if (StandardOutputIsRedirected()) {
    // A reader on the other end gets the whole text before the process ends; no pause is made,
    // since no one is at a keyboard.
    fputs(text.c_str(), stdout);
    fflush(stdout);
    return;
  }
  // A process that has a console already keeps it.
  ::AllocConsole();
  // If standard output cannot be reopened on the console, nothing is printed.
  if (!freopen("CONOUT$", "w", stdout))
    return;
  // Unbuffered, so the text is shown before the pause below blocks.
  setvbuf(stdout, nullptr, _IONBF, 0);
  fputs(text.c_str(), stdout);
  // Keeps the console open until a key is pressed, so the text can be read before the window goes
  // away.
  system("PAUSE");
}

}  // namespace installer
}  // namespace brivo
