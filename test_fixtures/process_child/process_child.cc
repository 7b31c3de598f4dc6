// Child program of the process tests. The first argument picks what it does;
// text goes to standard output as UTF-8, one item per line.
//   exit <code> [text]     writes text (if any), exits with <code> (0x.. ok)
//   print-args <items...>  writes each item as the child received it
//   print-many <count>     writes <count> bytes 'a'..'z' repeated
//   print-cwd              writes the current directory
//   print-env <name>       writes the variable's value, or "<absent>"
//   print-startup          writes "flags show desktop" of its start-up info
//   print-in-job           writes 1 when the process is in a job, else 0
//   set-event <handle>     SetEvent on an inherited handle value: exit 0 on
//                          success, 3 on failure
//   sleep                  never exits
// A missing or unknown mode exits with 100.

#include <windows.h>
#include <shellapi.h>

#include <stdint.h>
#include <stdlib.h>

#include <string>

namespace {

void Write(const std::string& text) {
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  size_t offset = 0;
  while (offset < text.size()) {
    if (!WriteFile(out, text.data() + offset,
                   static_cast<DWORD>(text.size() - offset), &written,
                   nullptr)) {
      return;
    }
    offset += written;
  }
}

std::string ToUTF8(const std::wstring& text) {
  if (text.empty())
    return std::string();
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(),
                                 static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string result(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      &result[0], size, nullptr, nullptr);
  return result;
}

void WriteLine(const std::wstring& text) {
  Write(ToUTF8(text) + "\n");
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv || argc < 2)
    return 100;
  const std::wstring mode = argv[1];

  if (mode == L"exit" && argc >= 3) {
    if (argc >= 4)
      WriteLine(argv[3]);
    ExitProcess(wcstoul(argv[2], nullptr, 0));
  }
  if (mode == L"print-args") {
    for (int i = 2; i < argc; ++i)
      WriteLine(argv[i]);
    return 0;
  }
  if (mode == L"print-many" && argc >= 3) {
    const unsigned long count = wcstoul(argv[2], nullptr, 0);
    std::string text(count, '\0');
    for (unsigned long i = 0; i < count; ++i)
      text[i] = static_cast<char>('a' + i % 26);
    Write(text);
    return 0;
  }
  if (mode == L"print-cwd") {
    wchar_t buffer[MAX_PATH * 2];
    DWORD length = GetCurrentDirectoryW(MAX_PATH * 2, buffer);
    WriteLine(std::wstring(buffer, length));
    return 0;
  }
  if (mode == L"print-env" && argc >= 3) {
    wchar_t buffer[4096];
    DWORD length = GetEnvironmentVariableW(argv[2], buffer, 4096);
    WriteLine(length == 0 || length >= 4096 ? std::wstring(L"<absent>")
                                            : std::wstring(buffer, length));
    return 0;
  }
  if (mode == L"print-startup") {
    STARTUPINFOW startup = {sizeof(startup)};
    GetStartupInfoW(&startup);
    std::wstring desktop =
        startup.lpDesktop ? startup.lpDesktop : std::wstring(L"<null>");
    WriteLine(std::to_wstring(startup.dwFlags) + L" " +
              std::to_wstring(startup.wShowWindow) + L" [" + desktop + L"]");
    return 0;
  }
  if (mode == L"print-in-job") {
    BOOL in_job = FALSE;
    IsProcessInJob(GetCurrentProcess(), nullptr, &in_job);
    WriteLine(in_job ? L"1" : L"0");
    return 0;
  }
  if (mode == L"set-event" && argc >= 3) {
    HANDLE event = reinterpret_cast<HANDLE>(
        static_cast<uintptr_t>(wcstoul(argv[2], nullptr, 0)));
    return SetEvent(event) ? 0 : 3;
  }
  if (mode == L"sleep") {
    for (;;)
      Sleep(INFINITE);
  }
  return 100;
}
