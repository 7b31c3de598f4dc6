// Stands in for the shell's taskbar pin verbs in tests:
//   taskbar_pin_verb.exe pin <folder> <event> <shortcut>    copies the
//                                                           shortcut into
//                                                           <folder>
//   taskbar_pin_verb.exe unpin <folder> <event> <shortcut>  deletes that copy
// Each run then appends its mode as one line to <folder>\verbs.log and sets
// the named event <event>, so that a test can wait for it. Exit code 0 on
// success, 1 on bad arguments, 2 when the file operation fails.

#include <windows.h>
#include <shellapi.h>

#include <string>

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv || argc != 5)
    return 1;
  const std::wstring mode = argv[1];
  std::wstring folder = argv[2];
  const std::wstring event_name = argv[3];
  const std::wstring shortcut = argv[4];
  const size_t separator = shortcut.find_last_of(L"\\/");
  const std::wstring name =
      separator == std::wstring::npos ? shortcut : shortcut.substr(separator + 1);
  if (!folder.empty() && folder.back() != L'\\')
    folder += L'\\';
  const std::wstring pinned = folder + name;

  bool ok = false;
  if (mode == L"pin")
    ok = ::CopyFileW(shortcut.c_str(), pinned.c_str(), FALSE) != 0;
  else if (mode == L"unpin")
    ok = ::DeleteFileW(pinned.c_str()) != 0;
  else
    return 1;

  const std::wstring log = folder + L"verbs.log";
  HANDLE log_file = ::CreateFileW(log.c_str(), FILE_APPEND_DATA, 0, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log_file != INVALID_HANDLE_VALUE) {
    const std::string line = mode == L"pin" ? "pin\n" : "unpin\n";
    DWORD written = 0;
    ::WriteFile(log_file, line.data(), static_cast<DWORD>(line.size()),
                &written, nullptr);
    ::CloseHandle(log_file);
  }
  HANDLE done = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, event_name.c_str());
  if (done) {
    ::SetEvent(done);
    ::CloseHandle(done);
  }
  ::LocalFree(argv);
  return ok ? 0 : 2;
}
