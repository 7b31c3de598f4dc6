// The user's document and media folders, from the shell's known folders, or
// from its older folder ids where SHGetKnownFolderPath does not exist.
//
//   base::FilePath music;
//   if (crash_reporter::GetKnownFolder(crash_reporter::KnownFolder::kMusic,
//                                      &music)) ...

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_PATHS_KNOWN_FOLDER_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_PATHS_KNOWN_FOLDER_H_

#include <windows.h>

#include "base/files/file_path.h"

namespace crash_reporter {

enum class KnownFolder {
  kDocuments,  // created when missing
  kMusic,      // else Documents
  kPictures,   // else Documents
  kVideos,     // else Documents
  kDownloads,  // created when missing
};

// The shell functions used; null members are missing on this system.
struct ShellFolderFunctions {
  using GetKnownFolderPathFunction = HRESULT(WINAPI*)(REFGUID id,
                                                      DWORD flags,
                                                      HANDLE token,
                                                      PWSTR* path);
  using GetFolderPathFunction = HRESULT(
      WINAPI*)(HWND window, int csidl, HANDLE token, DWORD flags, LPWSTR path);
  // SHGetKnownFolderPath, looked up by name; the result is freed with
  // CoTaskMemFree.
  GetKnownFolderPathFunction get_known_folder_path = nullptr;
  GetFolderPathFunction get_folder_path = nullptr;

  // Those of shell32.dll.
  static ShellFolderFunctions FromShell32();
};

// The folder; for Music, Pictures and Videos the Documents folder when their
// own cannot be had. False when no folder could be had.
bool GetKnownFolder(KnownFolder folder, base::FilePath* path);
bool GetKnownFolderWith(const ShellFolderFunctions& functions,
                        KnownFolder folder,
                        base::FilePath* path);

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_PATHS_KNOWN_FOLDER_H_
