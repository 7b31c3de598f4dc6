// Runs the localization handler in a process of its own, so that the main
// module's resources (language list, string tables) are the ones under test
// and the user's UI language is the one this process was started with.
//
//   l10n_probe.exe <output file> <command>...
//
// Commands, each answered by one UTF-8 line in the output file:
//   set:<language>  ->  "set <chosen language> <language id>"
//   available       ->  "available <code>,<code>,..."
//   string:<id>     ->  "string <text in the chosen language>"
// Every log line is written as "log <message>" where it happened.

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/windows/rc_l10n_handler/rc_l10n_handler.h"

namespace {

std::string* g_output = nullptr;

bool RecordLogLine(int severity,
                   const char* file,
                   int line,
                   size_t message_start,
                   const std::string& str) {
  std::string message = str.substr(message_start);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
    message.pop_back();
  *g_output += "log " + message + "\n";
  return true;
}

bool RunCommand(const std::wstring& command) {
  RcL10nHandler* handler = GetL10nHandler();
  if (base::StartsWith(command, L"set:", base::SENSITIVE)) {
    std::wstring language = command.substr(4);
    const LANGID id = handler->SetLanguage(&language);
    *g_output += "set " + base::WideToUTF8(language) + " " +
                 base::IntToString(id) + "\n";
    return true;
  }
  if (command == L"available") {
    std::vector<std::wstring> languages =
        RcL10nHandler::GetAvailableLanguages();
    *g_output += "available " +
                 base::WideToUTF8(base::JoinString(languages, L",")) + "\n";
    return true;
  }
  if (base::StartsWith(command, L"string:", base::SENSITIVE)) {
    int id = 0;
    if (!base::StringToInt(command.substr(7), &id))
      return false;
    *g_output += "string " + base::WideToUTF8(handler->GetString(id)) + "\n";
    return true;
  }
  return false;
}

}  // namespace

int main() {
  base::AtExitManager exit_manager;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2)
    return 2;
  std::string output;
  g_output = &output;
  logging::SetMinLogLevel(-1);  // Verbose level 1 too.
  logging::SetLogMessageHandler(&RecordLogLine);

  int result = 0;
  for (int i = 2; i < argc; ++i) {
    if (!RunCommand(argv[i]))
      result = 3;
  }
  logging::SetLogMessageHandler(nullptr);
  const base::FilePath path(argv[1]);
  if (base::WriteFile(path, output.data(), static_cast<int>(output.size())) !=
      static_cast<int>(output.size())) {
    return 4;
  }
  return result;
}
