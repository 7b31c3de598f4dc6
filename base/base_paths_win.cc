/*
 * Answers the Windows path keys: most come from shell folders listed in a table, the rest from
 * module, system and environment queries, or are built on other keys through PathService.
 * Fixed-size MAX_PATH buffers go through PathFromBuffer, which rejects failed or cut results. Some
 * keys chain: DIR_TASKBAR_PINS appends to DIR_USER_QUICK_LAUNCH, which appends to DIR_APP_DATA, a
 * table entry.
 */
#include "base/base_paths_win.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <initializer_list>
#include <string>

#include "base/base_paths.h"
#include "base/environment.h"
#include "base/files/file_path.h"
#include "base/path_service.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/windows_version.h"

// The module that holds this code.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace base {

namespace {

// {A3918781-E5F2-4890-B3D9-A7E54332328C}: FOLDERID_ApplicationShortcuts.
const GUID kFolderIdApplicationShortcuts = {
    0xa3918781,
    0xe5f2,
    0x4890,
    {0xb3, 0xd9, 0xa7, 0xe5, 0x43, 0x32, 0x32, 0x8c}};

// Takes the first |length| characters of |buffer| when they fit: a result
// that filled the whole buffer may have been cut.
bool PathFromBuffer(const wchar_t* buffer, DWORD length, FilePath* result) {
  // Zero is the failure result of the API calls used here; GetModuleFileNameW returns the buffer
  // size when it truncates and the directory calls return the size they need, so both land at or
  // above MAX_PATH and are rejected.
  if (length == 0 || length >= MAX_PATH)
    return false;
  *result = FilePath(StringPiece16(buffer, length));
  return true;
}

bool GetModulePath(HMODULE module, FilePath* result) {
  wchar_t buffer[MAX_PATH];
  return PathFromBuffer(buffer, ::GetModuleFileNameW(module, buffer, MAX_PATH),
                        result);
}

bool GetShellFolder(int csidl, FilePath* result) {
  wchar_t buffer[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT,
                                buffer))) {
    return false;
  }
  *result = FilePath(buffer);
  return true;
}

// The keys that are one shell folder each.
struct ShellFolderKey {
  int key;
  int csidl;
};

const ShellFolderKey kShellFolderKeys[] = {
    {DIR_USER_DESKTOP, CSIDL_DESKTOPDIRECTORY},
    {DIR_PROGRAM_FILES, CSIDL_PROGRAM_FILES},
    {DIR_IE_INTERNET_CACHE, CSIDL_INTERNET_CACHE},
    {DIR_COMMON_START_MENU, CSIDL_COMMON_PROGRAMS},
    {DIR_START_MENU, CSIDL_PROGRAMS},
    {DIR_APP_DATA, CSIDL_APPDATA},
    {DIR_LOCAL_APP_DATA, CSIDL_LOCAL_APPDATA},
    {DIR_COMMON_APP_DATA, CSIDL_COMMON_APPDATA},
    {DIR_COMMON_DESKTOP, CSIDL_COMMON_DESKTOPDIRECTORY},
    {DIR_WINDOWS_FONTS, CSIDL_FONTS},
};

// |base_key|'s path followed by |components|.
bool AppendToKey(int base_key,
                 std::initializer_list<const wchar_t*> components,
                 FilePath* result) {
  FilePath path;
  if (!PathService::Get(base_key, &path))
    return false;
  for (const wchar_t* component : components)
    path = path.Append(component);
  *result = path;
  return true;
}

bool GetAppShortcutsFolder(FilePath* result) {
  // The key is answered from Windows 8 on only; earlier versions fail without calling the shell.
  if (win::GetVersion() < win::VERSION_WIN8)
    return false;
  wchar_t* path_buffer = nullptr;
  const HRESULT hr = ::SHGetKnownFolderPath(kFolderIdApplicationShortcuts, 0,
                                            nullptr, &path_buffer);
  // The shell allocates the string, and it is freed whether or not the call succeeded.
  if (SUCCEEDED(hr))
    *result = FilePath(path_buffer);
  ::CoTaskMemFree(path_buffer);
  return SUCCEEDED(hr);
}

}  // namespace

bool PathProviderWin(int key, FilePath* result) {
  // Table keys are checked first, so a key listed there never reaches the switch.
  for (const ShellFolderKey& folder : kShellFolderKeys) {
    if (folder.key == key)
      return GetShellFolder(folder.csidl, result);
  }

  switch (key) {
    case FILE_EXE:
      return GetModulePath(nullptr, result);
    case FILE_MODULE:
      // The address of this module's image header serves as its handle, so code in a DLL gets the
      // DLL's path rather than the executable's.
      return GetModulePath(reinterpret_cast<HMODULE>(&__ImageBase), result);
    // Two DirName steps up from the executable's folder: for C:\src\out\Release\app.exe, DIR_EXE
    // is C:\src\out\Release and the result is C:\src.
    case DIR_SOURCE_ROOT: {
      FilePath exe_dir;
      if (!PathService::Get(DIR_EXE, &exe_dir))
        return false;
      *result = exe_dir.DirName().DirName();
      return true;
    }
    case DIR_WINDOWS: {
      wchar_t buffer[MAX_PATH];
      return PathFromBuffer(buffer, ::GetWindowsDirectoryW(buffer, MAX_PATH),
                            result);
    }
    case DIR_SYSTEM: {
      wchar_t buffer[MAX_PATH];
      return PathFromBuffer(buffer, ::GetSystemDirectoryW(buffer, MAX_PATH),
                            result);
    }
    case DIR_PROGRAM_FILESX86:
      // On 32-bit Windows there is one Program Files folder.
      return GetShellFolder(win::OSInfo::GetInstance()->architecture() !=
                                    win::OSInfo::X86_ARCHITECTURE
                                ? CSIDL_PROGRAM_FILESX86
                                : CSIDL_PROGRAM_FILES,
                            result);
    // Outside WOW64 the process's own Program Files is already the native one; under WOW64 the
    // ProgramW6432 variable names the native folder, and if it is unset the lookup fails.
    case DIR_PROGRAM_FILES6432: {
      if (win::OSInfo::GetInstance()->wow64_status() !=
          win::OSInfo::WOW64_ENABLED) {
        return GetShellFolder(CSIDL_PROGRAM_FILES, result);
      }
      std::string program_files_path;
      if (!Environment::Create()->GetVar("ProgramW6432", &program_files_path))
        return false;
      *result = FilePath(UTF8ToUTF16(program_files_path));
      return true;
    }
    case DIR_APP_SHORTCUTS:
      return GetAppShortcutsFolder(result);
    case DIR_USER_QUICK_LAUNCH:
      return AppendToKey(DIR_APP_DATA,
                         {L"Microsoft", L"Internet Explorer", L"Quick Launch"},
                         result);
    case DIR_TASKBAR_PINS:
      return AppendToKey(DIR_USER_QUICK_LAUNCH, {L"User Pinned", L"TaskBar"},
                         result);
    default:
      return false;
  }
}

}  // namespace base
