// Stands in for the installer.exe of an unpacked package in tests: writes
// its command line (UTF-16) to "command_line.txt" beside itself and exits
// with the number in "exit_code.txt" there (0 when that file is missing).

#include <windows.h>

#include <stdlib.h>

#include <string>

int main() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return 2;
  std::wstring folder(path);
  folder.resize(folder.find_last_of(L'\\') + 1);

  const std::wstring command_line = ::GetCommandLineW();
  HANDLE out = ::CreateFileW((folder + L"command_line.txt").c_str(),
                             GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (out == INVALID_HANDLE_VALUE)
    return 2;
  DWORD written = 0;
  ::WriteFile(out, command_line.data(),
              static_cast<DWORD>(command_line.size() * sizeof(wchar_t)),
              &written, nullptr);
  ::CloseHandle(out);

  char code[16] = {};
  HANDLE in = ::CreateFileW((folder + L"exit_code.txt").c_str(), GENERIC_READ,
                            FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (in == INVALID_HANDLE_VALUE)
    return 0;
  DWORD read = 0;
  ::ReadFile(in, code, sizeof(code) - 1, &read, nullptr);
  ::CloseHandle(in);
  return atoi(code);
}
