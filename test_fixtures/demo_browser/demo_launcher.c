/* The launcher stub of the demo package ("launcher.exe", in the install
   folder): starts the browser of the installed version, or with /uninstall
   that version's installer in uninstall mode (with the arguments that
   follow), and returns its exit code. The installed version is the newest
   subfolder that holds brivo.exe (an update keeps the one before). */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

#define COMMAND_SIZE (4 * MAX_PATH)

static int FindVersionFolder(const wchar_t* root, wchar_t* out, size_t size) {
  wchar_t pattern[MAX_PATH] = {0};
  WIN32_FIND_DATAW entry;
  FILETIME newest = {0, 0};
  int found = 0;
  HANDLE find;
  _snwprintf(pattern, MAX_PATH - 1, L"%ls\\*", root);
  find = FindFirstFileW(pattern, &entry);
  if (find == INVALID_HANDLE_VALUE)
    return 0;
  do {
    wchar_t candidate[MAX_PATH] = {0};
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        entry.cFileName[0] == L'.')
      continue;
    _snwprintf(candidate, MAX_PATH - 1, L"%ls\\%ls\\brivo.exe", root,
               entry.cFileName);
    if (GetFileAttributesW(candidate) == INVALID_FILE_ATTRIBUTES ||
        (found && CompareFileTime(&entry.ftCreationTime, &newest) <= 0))
      continue;
    newest = entry.ftCreationTime;
    _snwprintf(out, size - 1, L"%ls\\%ls", root, entry.cFileName);
    found = 1;
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return found;
}

static void Append(wchar_t* command, const wchar_t* text) {
  wcsncat(command, text, COMMAND_SIZE - wcslen(command) - 1);
}

int wmain(int argc, wchar_t** argv) {
  wchar_t root[MAX_PATH] = {0};
  wchar_t folder[MAX_PATH] = {0};
  wchar_t command[COMMAND_SIZE] = {0};
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process;
  DWORD exit_code = 1;
  int i;
  int uninstall = argc > 1 && _wcsicmp(argv[1], L"/uninstall") == 0;
  DWORD length = GetModuleFileNameW(NULL, root, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return 2;
  *wcsrchr(root, L'\\') = L'\0';
  if (!FindVersionFolder(root, folder, MAX_PATH)) {
    fwprintf(stderr, L"No installed version under %ls\n", root);
    return 3;
  }
  Append(command, L"\"");
  Append(command, folder);
  Append(command, uninstall ? L"\\installer.exe\" --uninstall"
                            : L"\\brivo.exe\"");
  for (i = uninstall ? 2 : 1; i < argc; ++i) {
    Append(command, L" ");
    Append(command, argv[i]);
  }
  if (!CreateProcessW(NULL, command, NULL, NULL, FALSE, 0, NULL, folder,
                      &startup, &process))
    return 4;
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return (int)exit_code;
}
