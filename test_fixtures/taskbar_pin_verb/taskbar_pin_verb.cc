// Stands in for the shell's taskbar pin verbs in tests:
//   taskbar_pin_verb.exe pin <folder> <shortcut>    copies the shortcut into
//                                                   <folder>
//   taskbar_pin_verb.exe unpin <folder> <shortcut>  deletes that copy
// Exit code 0 on success, 1 on bad arguments, 2 when the file operation
// fails.

#include <windows.h>
#include <shellapi.h>

#include <string>

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv || argc != 4)
    return 1;
  const std::wstring mode = argv[1];
  std::wstring folder = argv[2];
  const std::wstring shortcut = argv[3];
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
  ::LocalFree(argv);
  return ok ? 0 : 2;
}
