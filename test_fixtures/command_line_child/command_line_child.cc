// Parses its own command line with base::CommandLine and writes what it got
// to the file named by the environment variable BRIVO_COMMAND_LINE_CHILD_OUT:
// UTF-16 fields, each ended by a NUL: "P", program; then per switch "S",
// name (each byte widened), value; then per argument "A", argument.
// Exit code 0 on success, 2 without the variable, 3 when writing fails.

#include <windows.h>

#include <string>

#include "base/command_line.h"
#include "base/files/file_path.h"

namespace {

void AddField(const std::wstring& field, std::wstring* out) {
  out->append(field);
  out->push_back(L'\0');
}

}  // namespace

int main() {
  wchar_t out_path[MAX_PATH * 2];
  DWORD length = GetEnvironmentVariableW(L"BRIVO_COMMAND_LINE_CHILD_OUT",
                                         out_path, MAX_PATH * 2);
  if (length == 0 || length >= MAX_PATH * 2)
    return 2;

  base::CommandLine::Init(0, nullptr);
  const base::CommandLine& command_line =
      *base::CommandLine::ForCurrentProcess();

  std::wstring out;
  AddField(L"P", &out);
  AddField(command_line.GetProgram().value(), &out);
  for (const auto& entry : command_line.GetSwitches()) {
    AddField(L"S", &out);
    std::wstring name;
    for (unsigned char c : entry.first)
      name.push_back(c);
    AddField(name, &out);
    AddField(entry.second, &out);
  }
  for (const std::wstring& arg : command_line.GetArgs()) {
    AddField(L"A", &out);
    AddField(arg, &out);
  }

  HANDLE file = CreateFileW(out_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return 3;
  DWORD bytes = static_cast<DWORD>(out.size() * sizeof(wchar_t));
  DWORD written = 0;
  BOOL ok = WriteFile(file, out.data(), bytes, &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes ? 0 : 3;
}
