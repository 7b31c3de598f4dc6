// Whether a folder is an installation by the installation's own evidence. A
// transaction record alone never makes a folder an installation: anyone can
// leave a file of that name anywhere, so a repair runs only where the
// installation itself points.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_INSTALLATION_EVIDENCE_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_INSTALLATION_EVIDENCE_H_

#include "base/files/file_path.h"

namespace brivo {
namespace installer {

// True when |folder| holds the installation's status log, or the user's
// last install path of this stream or one of the product's uninstall
// entries (the user's or the machine's) names it, in any spelling.
bool HasInstallationEvidence(const base::FilePath& folder);

// Whether a run of the installation in |folder| did not end: the folder
// holds a transaction record and the installation's evidence names it.
bool HasUnfinishedRun(const base::FilePath& folder);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_INSTALLATION_EVIDENCE_H_
