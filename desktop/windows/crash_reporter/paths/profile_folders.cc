/*
 * Builds two profile paths that do not depend on where this program is installed. The sandbox
 * profile path comes from a fixed template, with the SID of the current process's user
 * substituted; the SID is read from the process token. The older-installation search compares the
 * modification times of the preferences file in two fixed folders under a given application-data
 * folder. Neither function creates anything on disk.
 */
#include "desktop/windows/crash_reporter/paths/profile_folders.h"

#include <windows.h>

#include <sddl.h>

#include <memory>
#include <string>

#include "base/files/file.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/win/scoped_handle.h"

namespace crash_reporter {

const wchar_t kMorvanPreferencesFile[] = L"brivoprefs.ini";

namespace {

constexpr wchar_t kSandboxProfileTemplate[] =
    L"C:\\pelko! sandbox\\<USERSID>\\drvmoor\\C\\drvmoor_profile\\Default";
constexpr wchar_t kUserSidPlaceholder[] = L"<USERSID>";

// The text form of the SID of |token|'s user.
bool GetTokenUserSid(HANDLE token, std::wstring* sid_text) {
  // The first call, with no buffer, only reports the size it needs. That call is expected to fail,
  // so its result is ignored, and a size smaller than TOKEN_USER is taken as failure.
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size < sizeof(TOKEN_USER))
    return false;
  std::unique_ptr<char[]> buffer(new char[size]);
  if (!::GetTokenInformation(token, TokenUser, buffer.get(), size, &size))
    return false;
  const TOKEN_USER* user = reinterpret_cast<const TOKEN_USER*>(buffer.get());
  wchar_t* text = nullptr;
  // ConvertSidToStringSidW allocates the text with LocalAlloc, hence the LocalFree after the text
  // is copied out.
  if (!::ConvertSidToStringSidW(user->User.Sid, &text))
    return false;
  sid_text->assign(text);
  ::LocalFree(text);
  return true;
}

// The last-modified time of |folder|'s "brivoprefs.ini"; false when the
// file is not there.
bool GetPreferencesFileTime(const base::FilePath& folder, base::Time* time) {
  base::File::Info info;
  // A directory that carries the file's name does not count as the file.
  if (!base::GetFileInfo(folder.Append(kMorvanPreferencesFile), &info) ||
      info.is_directory) {
    return false;
  }
  *time = info.last_modified;
  return true;
}

}  // namespace

bool GetSandboxProfileFolder(base::FilePath* path) {
  HANDLE token_handle = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_READ, &token_handle)) {
    PLOG(WARNING) << "Cannot open the process token";
    return false;
  }
  base::win::ScopedHandle token(token_handle);
  std::wstring sid;
  if (!GetTokenUserSid(token.Get(), &sid)) {
    PLOG(WARNING) << "Cannot read the user of the process token";
    return false;
  }
  std::wstring folder = kSandboxProfileTemplate;
  // The template contains the placeholder exactly once, so find never returns npos here.
  folder.replace(folder.find(kUserSidPlaceholder), wcslen(kUserSidPlaceholder),
                 sid);
  *path = base::FilePath(folder);
  return true;
}

bool FindOlderMorvanFolder(const base::FilePath& app_data,
                           base::FilePath* folder) {
  const base::FilePath brivo = app_data.Append(L"Brivo").Append(L"Brivo");
  const base::FilePath brivo_x64 =
      app_data.Append(L"Brivo").Append(L"Brivo x64");
  base::Time brivo_time;
  base::Time brivo_x64_time;
  const bool has_brivo = GetPreferencesFileTime(brivo, &brivo_time);
  const bool has_brivo_x64 = GetPreferencesFileTime(brivo_x64, &brivo_x64_time);
  // When both files exist, Brivo wins only if its file is strictly newer; equal times pick Brivo
  // x64.
  if (!has_brivo && !has_brivo_x64)
    return false;
  *folder = has_brivo && (!has_brivo_x64 || brivo_time > brivo_x64_time)
                ? brivo
                : brivo_x64;
  return true;
}

}  // namespace crash_reporter
