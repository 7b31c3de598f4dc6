/*
 * Joins the paths an install log names onto their folder and refuses any entry that
 * IsSafeRelativePath rejects, or whose folder is empty. ResolveInstallationFolder applies the same
 * check to a version subfolder.
 */
#include "desktop/launcher/installer/steps/install_log_paths.h"

#include "base/logging.h"
#include "desktop/launcher/installer/service/utils.h"

namespace brivo {
namespace installer {

bool ResolveInstallLogEntry(const base::FilePath& folder,
                            const base::FilePath& entry,
                            base::FilePath* out) {
  // Separators are normalized before the check, so an entry written with '/' is judged and joined
  // exactly like one written with '\'.
  const base::FilePath relative = entry.NormalizePathSeparators();
  if (folder.empty() || !IsSafeRelativePath(relative.value())) {
    LOG(ERROR) << "Refusing install log entry outside its folder: "
               << entry.value();
    return false;
  }
  *out = folder.Append(relative);
  return true;
}

bool ResolveInstallationFolder(const base::FilePath& install_path,
                               const base::string16& subfolder,
                               base::FilePath* out) {
  if (subfolder.empty()) {
    *out = install_path;
    // With no subfolder, the result is the install path itself, so success depends only on that
    // path being non-empty.
    return !install_path.empty();
  }
  return ResolveInstallLogEntry(install_path, base::FilePath(subfolder), out);
}

}  // namespace installer
}  // namespace brivo
