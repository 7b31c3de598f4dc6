// What a run will write, drive by drive, against the room each drive has
// left: a run that cannot fit is refused before its first change, with the
// figures, rather than cut short half-way by a full disk. (A disk that
// another program fills during the run is still the rollback's.)
//
//   SpaceNeeds needs;
//   needs.AddFile(install_folder, size);  // For each file the run writes.
//   SpaceNeeds::Shortage shortage;
//   if (!needs.Fits(&shortage)) ...       // Refuse, naming the figures.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_SPACE_NEEDS_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_SPACE_NEEDS_H_

#include <stdint.h>

#include <map>
#include <string>

#include "base/files/file_path.h"
#include "base/strings/string16.h"

namespace brivo {
namespace installer {

class SpaceNeeds {
 public:
  struct Shortage {
    // The drive's root as the system names it.
    base::string16 volume;
    int64_t needed_bytes = 0;
    int64_t free_bytes = 0;

    // "<volume>: <needed> KB needed, <free> KB free".
    std::string ToString() const;
  };

  SpaceNeeds();
  SpaceNeeds(const SpaceNeeds&) = delete;
  SpaceNeeds& operator=(const SpaceNeeds&) = delete;
  ~SpaceNeeds();

  // A file of |bytes| that the run writes into |folder| (which need not
  // exist yet): it takes whole allocation units of its drive.
  void AddFile(const base::FilePath& folder, int64_t bytes);

  // Whether each drive has room for what was added; when one has not, false
  // with the first such drive in |shortage|. A drive the system tells
  // nothing about is taken to have room: its writes fail as they come.
  bool Fits(Shortage* shortage) const;

 private:
  struct Drive {
    int64_t free_bytes = 0;
    int64_t cluster_bytes = 1;
    int64_t needed_bytes = 0;
  };

  // The drive that holds |folder|; null when the system cannot tell.
  Drive* FindDrive(const base::FilePath& folder);

  // By volume root.
  std::map<base::string16, Drive> drives_;
  // The volume root of each folder asked about.
  std::map<base::string16, base::string16> volumes_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_SPACE_NEEDS_H_
