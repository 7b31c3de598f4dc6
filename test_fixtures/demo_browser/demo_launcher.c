/* The launcher stub of the demo package ("launcher.exe", in the install
   folder): starts the browser of the installed version, or with /uninstall
   that version's installer in uninstall mode. The installed version is the
   subfolder that holds brivo.exe. */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

static int FindVersionFolder(const wchar_t* root, wchar_t* out, size_t size) {
  wchar_t pattern[MAX_PATH];
  WIN32_FIND_DATAW entry;
  HANDLE find;
  _snwprintf(pattern, MAX_PATH, L"%ls\\*", root);
  find = FindFirstFileW(pattern, &entry);
  if (find == INVALID_HANDLE_VALUE)
    return 0;
  do {
    wchar_t candidate[MAX_PATH];
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        entry.cFileName[0] == L'.')
      continue;
    _snwprintf(candidate, MAX_PATH, L"%ls\\%ls\\brivo.exe", root,
             entry.cFileName);
    if (GetFileAttributesW(candidate) != INVALID_FILE_ATTRIBUTES) {
      _snwprintf(out, size, L"%ls\\%ls", root, entry.cFileName);
      FindClose(find);
      return 1;
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  wchar_t root[MAX_PATH];
  wchar_t folder[MAX_PATH];
  wchar_t command[4 * MAX_PATH];
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process;
  DWORD exit_code = 1;
  int uninstall = argc > 1 && _wcsicmp(argv[1], L"/uninstall") == 0;
  DWORD length = GetModuleFileNameW(NULL, root, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return 2;
  *wcsrchr(root, L'\\') = L'\0';
  if (!FindVersionFolder(root, folder, MAX_PATH)) {
    fwprintf(stderr, L"No installed version under %ls\n", root);
    return 3;
  }
  if (uninstall)
    _snwprintf(command, 4 * MAX_PATH, L"\"%ls\\installer.exe\" --uninstall",
             folder);
  else
    _snwprintf(command, 4 * MAX_PATH, L"\"%ls\\brivo.exe\"", folder);
  if (!CreateProcessW(NULL, command, NULL, NULL, FALSE, 0, NULL, folder,
                      &startup, &process))
    return 4;
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return (int)exit_code;
}
