// The name of the downloaded installer in the temporary folder.
#ifndef DESKTOP_XP_INSTALLER_TARGET_FILE_H_
#define DESKTOP_XP_INSTALLER_TARGET_FILE_H_

#include <string>

namespace xp_installer {

// `temp_folder` (ending in a backslash) + the host file's base name + " xp"
// + ".exe", or " xp (n).exe" with the smallest free n when that exists.
std::wstring ChooseTargetFile(const std::wstring& temp_folder,
                              const std::wstring& host_path);

}  // namespace xp_installer

#endif  // DESKTOP_XP_INSTALLER_TARGET_FILE_H_
