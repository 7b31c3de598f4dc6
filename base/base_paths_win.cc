#include "base/base_paths_win.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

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

}  // namespace

bool PathProviderWin(int key, FilePath* result) {
  FilePath cur;
  switch (key) {
    case FILE_EXE:
      if (!GetModulePath(nullptr, &cur))
        return false;
      break;
    case FILE_MODULE:
      if (!GetModulePath(reinterpret_cast<HMODULE>(&__ImageBase), &cur))
        return false;
      break;
    case DIR_SOURCE_ROOT:
      if (!PathService::Get(DIR_EXE, &cur))
        return false;
      cur = cur.DirName().DirName();
      break;
    case DIR_USER_DESKTOP:
      if (!GetShellFolder(CSIDL_DESKTOPDIRECTORY, &cur))
        return false;
      break;
    case DIR_WINDOWS: {
      wchar_t buffer[MAX_PATH];
      if (!PathFromBuffer(buffer, ::GetWindowsDirectoryW(buffer, MAX_PATH),
                          &cur)) {
        return false;
      }
      break;
    }
    case DIR_SYSTEM: {
      wchar_t buffer[MAX_PATH];
      if (!PathFromBuffer(buffer, ::GetSystemDirectoryW(buffer, MAX_PATH),
                          &cur)) {
        return false;
      }
      break;
    }
    case DIR_PROGRAM_FILESX86:
      if (win::OSInfo::GetInstance()->architecture() !=
          win::OSInfo::X86_ARCHITECTURE) {
        if (!GetShellFolder(CSIDL_PROGRAM_FILESX86, &cur))
          return false;
        break;
      }
      // On 32-bit Windows there is one Program Files folder.
      if (!GetShellFolder(CSIDL_PROGRAM_FILES, &cur))
        return false;
      break;
    case DIR_PROGRAM_FILES6432:
      if (win::OSInfo::GetInstance()->wow64_status() ==
          win::OSInfo::WOW64_ENABLED) {
        std::string program_files_path;
        if (!Environment::Create()->GetVar("ProgramW6432",
                                           &program_files_path)) {
          return false;
        }
        cur = FilePath(UTF8ToUTF16(program_files_path));
        break;
      }
      if (!GetShellFolder(CSIDL_PROGRAM_FILES, &cur))
        return false;
      break;
    case DIR_PROGRAM_FILES:
      if (!GetShellFolder(CSIDL_PROGRAM_FILES, &cur))
        return false;
      break;
    case DIR_IE_INTERNET_CACHE:
      if (!GetShellFolder(CSIDL_INTERNET_CACHE, &cur))
        return false;
      break;
    case DIR_COMMON_START_MENU:
      if (!GetShellFolder(CSIDL_COMMON_PROGRAMS, &cur))
        return false;
      break;
    case DIR_START_MENU:
      if (!GetShellFolder(CSIDL_PROGRAMS, &cur))
        return false;
      break;
    case DIR_APP_DATA:
      if (!GetShellFolder(CSIDL_APPDATA, &cur))
        return false;
      break;
    case DIR_LOCAL_APP_DATA:
      if (!GetShellFolder(CSIDL_LOCAL_APPDATA, &cur))
        return false;
      break;
    case DIR_COMMON_APP_DATA:
      if (!GetShellFolder(CSIDL_COMMON_APPDATA, &cur))
        return false;
      break;
    case DIR_APP_SHORTCUTS: {
      if (win::GetVersion() < win::VERSION_WIN8)
        return false;
      wchar_t* path_buffer = nullptr;
      if (FAILED(::SHGetKnownFolderPath(kFolderIdApplicationShortcuts, 0,
                                        nullptr, &path_buffer))) {
        ::CoTaskMemFree(path_buffer);
        return false;
      }
      cur = FilePath(path_buffer);
      ::CoTaskMemFree(path_buffer);
      break;
    }
    case DIR_COMMON_DESKTOP:
      if (!GetShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY, &cur))
        return false;
      break;
    case DIR_USER_QUICK_LAUNCH:
      if (!PathService::Get(DIR_APP_DATA, &cur))
        return false;
      cur = cur.Append(L"Microsoft")
                .Append(L"Internet Explorer")
                .Append(L"Quick Launch");
      break;
    case DIR_TASKBAR_PINS:
      if (!PathService::Get(DIR_USER_QUICK_LAUNCH, &cur))
        return false;
      cur = cur.Append(L"User Pinned").Append(L"TaskBar");
      break;
    case DIR_WINDOWS_FONTS:
      if (!GetShellFolder(CSIDL_FONTS, &cur))
        return false;
      break;
    default:
      return false;
  }
  *result = cur;
  return true;
}

}  // namespace base
