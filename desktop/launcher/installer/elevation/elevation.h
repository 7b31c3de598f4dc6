// What elevation needs on both sides: whether the user can elevate, the
// events through which the installer and its elevated folder-permission
// process talk, and the rights that process grants on a folder.

#ifndef DESKTOP_LAUNCHER_INSTALLER_ELEVATION_ELEVATION_H_
#define DESKTOP_LAUNCHER_INSTALLER_ELEVATION_ELEVATION_H_

#include <windows.h>

#include "base/files/file_path.h"
#include "base/strings/string16.h"
#include "base/win/windows_version.h"

namespace brivo {
namespace installer {

class SavedPermissions;

// Base names of the two events of a folder-permission request, named for
// the folder with the local prefix: the permission process sets "give" once
// the rights are granted; the installer sets "undo" when its run ends.
extern const wchar_t kGivePermissionEventName[];
extern const wchar_t kUndoPermissionEventName[];

// True for an administrator (counting the elevatable linked token), before
// Windows Vista, and unless UAC is switched off.
bool CanElevate();

// The decision of CanElevate. |enable_lua| is the "EnableLUA" policy value,
// -1 when it cannot be read.
bool CanElevateWith(bool admin_through_linked_token,
                    base::win::Version version,
                    int enable_lua);

// Adds full access for the Administrators group to the event's DACL, so
// that an elevated process of another account can use it (Windows XP).
bool FixEventACL(HANDLE event);

// Grants |user| GENERIC_ALL on |folder|, inherited by everything in it,
// merged into the folder's DACL. Unless |saved| is null, the old DACL is
// kept there for RestoreAccess.
bool GrantFolderAccessToUser(const base::FilePath& folder,
                             const base::string16& user,
                             SavedPermissions* saved);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_ELEVATION_ELEVATION_H_
