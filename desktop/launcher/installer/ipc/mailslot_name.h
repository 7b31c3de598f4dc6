// The name of an installation's mailslot, the same on both ends: the
// front end creates the mailslot under it, the backend opens it.

#ifndef DESKTOP_LAUNCHER_INSTALLER_IPC_MAILSLOT_NAME_H_
#define DESKTOP_LAUNCHER_INSTALLER_IPC_MAILSLOT_NAME_H_

#include "base/strings/string16.h"

namespace brivo {
namespace installer {

// What follows "\\.\mailslot\" for the installation |installation_id| (an
// install folder): "brivo_installer\" + the normalised id, its backslashes
// kept as mailslot sub-paths. Where that full name would not fit a path
// (install folders longer than 230 characters; a valid one may have 247),
// the id is replaced by "hashed\" and the SHA-1 of the normalised id in
// hexadecimal, so that every valid folder has a mailslot.
base::string16 GetInstallerMailslotName(const base::string16& installation_id);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_IPC_MAILSLOT_NAME_H_
