/*
 * Resolves a shell folder for a KnownFolder value through a table giving each folder's
 * known-folder id, its older CSIDL, whether to create it, and whether to fall back to Documents.
 * The shell functions come in a ShellFolderFunctions value, so GetKnownFolderWith can be given
 * others, while GetKnownFolder uses shell32's. SHGetKnownFolderPath is used when present and
 * SHGetFolderPathW otherwise.
 */
#include "desktop/windows/crash_reporter/paths/known_folder.h"

#include <objbase.h>
#include <shlobj.h>

#include "base/win/scoped_co_mem.h"

namespace crash_reporter {

namespace {

// KF_FLAG_CREATE | KF_FLAG_INIT.
constexpr DWORD kKnownFolderCreateFlags = 0x8800;
// CSIDL_FLAG_CREATE | CSIDL_FLAG_DONT_UNEXPAND.
constexpr int kFolderIdCreateFlags = 0xA000;

// One folder's lookup data: create asks for a second attempt that creates the folder, and
// documents_fallback retries with the Documents row.
struct FolderRow {
  KnownFolder folder;
  GUID id;
  int csidl;  // for SHGetFolderPathW
  bool create;
  bool documents_fallback;
};

// Only Documents and Downloads are created when missing; Music, Pictures and Videos fall back to
// Documents instead.
const FolderRow kFolders[] = {
    {KnownFolder::kDocuments,
     {0xFDD39AD0,
      0x238F,
      0x46AF,
      {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}},
     CSIDL_PERSONAL,
     true,
     false},
    {KnownFolder::kMusic,
     {0x4BD8D571,
      0x6D19,
      0x48D3,
      {0xBE, 0x97, 0x42, 0x22, 0x20, 0x08, 0x0E, 0x43}},
     CSIDL_MYMUSIC,
     false,
     true},
    {KnownFolder::kPictures,
     {0x33E28130,
      0x4E1E,
      0x4676,
      {0x83, 0x5A, 0x98, 0x39, 0x5C, 0x3B, 0xC3, 0xBB}},
     CSIDL_MYPICTURES,
     false,
     true},
    {KnownFolder::kVideos,
     {0x18989B1D,
      0x99B5,
      0x455B,
      {0x84, 0x1C, 0xAB, 0x7C, 0x74, 0xE4, 0xDD, 0xFC}},
     CSIDL_MYVIDEO,
     false,
     true},
    // Without the known folder: the Documents folder's id, as the shell had
    // no Downloads folder before.
    {KnownFolder::kDownloads,
     {0x374DE290,
      0x123F,
      0x4565,
      {0x91, 0x64, 0x39, 0xC4, 0x92, 0x5E, 0x46, 0x7B}},
     CSIDL_PERSONAL,
     true,
     false},
};

// A value with no row resolves as the first row, Documents.
const FolderRow& RowOf(KnownFolder folder) {
  for (const FolderRow& row : kFolders) {
    if (row.folder == folder)
      return row;
  }
  return kFolders[0];
}

bool GetKnownFolderPath(const ShellFolderFunctions& functions,
                        const FolderRow& row,
                        DWORD flags,
                        base::FilePath* path) {
  // The scoped pointer frees the string that the shell allocated, on every return path.
  base::win::ScopedCoTaskMemPtr<wchar_t> text;
  // A success that yields a null or empty string still counts as failure.
  if (FAILED(functions.get_known_folder_path(row.id, flags, nullptr,
                                             text.Receive())) ||
      !text || !text.get()[0]) {
    return false;
  }
  *path = base::FilePath(text.get());
  return true;
}

bool GetFolder(const ShellFolderFunctions& functions,
               const FolderRow& row,
               base::FilePath* path) {
  // When SHGetKnownFolderPath is available, SHGetFolderPathW is never tried, even if both attempts
  // fail.
  if (functions.get_known_folder_path) {
    // A plain lookup comes first; the creating lookup runs only for rows with create set.
    return GetKnownFolderPath(functions, row, 0, path) ||
           (row.create &&
            GetKnownFolderPath(functions, row, kKnownFolderCreateFlags, path));
  }
  if (!functions.get_folder_path)
    return false;
  wchar_t buffer[MAX_PATH] = {};
  HRESULT result = functions.get_folder_path(nullptr, row.csidl, nullptr,
                                             SHGFP_TYPE_CURRENT, buffer);
  // The creating retry is skipped for rows without create and for an E_INVALIDARG result.
  if (FAILED(result) && row.create && result != E_INVALIDARG) {
    result =
        functions.get_folder_path(nullptr, row.csidl | kFolderIdCreateFlags,
                                  nullptr, SHGFP_TYPE_CURRENT, buffer);
  }
  // Forces a terminator in case the buffer came back full.
  buffer[MAX_PATH - 1] = L'\0';
  if (FAILED(result) || !buffer[0])
    return false;
  *path = base::FilePath(buffer);
  return true;
}

}  // namespace

// static
ShellFolderFunctions ShellFolderFunctions::FromShell32() {
  ShellFolderFunctions functions;
  functions.get_folder_path = &::SHGetFolderPathW;
  // GetModuleHandleW finds shell32 only when it is already loaded; otherwise get_known_folder_path
  // is not set here. GetProcAddress yields null when the export is missing.
  HMODULE shell32 = ::GetModuleHandleW(L"shell32.dll");
  if (shell32) {
    functions.get_known_folder_path =
        reinterpret_cast<GetKnownFolderPathFunction>(
            ::GetProcAddress(shell32, "SHGetKnownFolderPath"));
  }
  return functions;
}

bool GetKnownFolder(KnownFolder folder, base::FilePath* path) {
  return GetKnownFolderWith(ShellFolderFunctions::FromShell32(), folder, path);
}

bool GetKnownFolderWith(const ShellFolderFunctions& functions,
                        KnownFolder folder,
                        base::FilePath* path) {
  const FolderRow& row = RowOf(folder);
  // A failed Music, Pictures or Videos lookup retries with the Documents row, which may create
  // that folder.
  return GetFolder(functions, row, path) ||
         (row.documents_fallback &&
          GetFolder(functions, RowOf(KnownFolder::kDocuments), path));
}

}  // namespace crash_reporter
