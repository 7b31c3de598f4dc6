/*
 * Tallies, per volume, the bytes a run will write and compares each total with that volume's free
 * space. Each file is rounded up to whole clusters. AddFile finds the volume through FindDrive,
 * which caches the answer for each folder in volumes_ and keeps one Drive per volume root in
 * drives_, so folders on the same volume add to one total. Fits walks drives_ in key order and
 * reports the first volume short of room.
 */
#include "desktop/launcher/installer/service/space_needs.h"

#include "base/files/file_util.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/service/drives.h"

namespace brivo {
namespace installer {

std::string SpaceNeeds::Shortage::ToString() const {
  // Example: 1025 bytes needed and 2047 free print as 2 KB needed and 1 KB free, so the figures
  // never make a shortage look like a fit.
  const int64_t kKilobyte = 1024;
  // Rounded against the run: what is needed up, what is free down.
  return base::StringPrintf(
      "%s: %lld KB needed, %lld KB free", base::UTF16ToUTF8(volume).c_str(),
      static_cast<long long>((needed_bytes + kKilobyte - 1) / kKilobyte),
      static_cast<long long>(free_bytes / kKilobyte));
}

SpaceNeeds::SpaceNeeds() = default;

SpaceNeeds::~SpaceNeeds() = default;

void SpaceNeeds::AddFile(const base::FilePath& folder, int64_t bytes) {
  Drive* drive = FindDrive(folder);
  if (!drive || bytes <= 0)
    return;
  // Example: 5000 bytes on 4096-byte clusters takes (5000 + 4095) / 4096 = 2 clusters, so 8192
  // bytes are added.
  const int64_t clusters =
      (bytes + drive->cluster_bytes - 1) / drive->cluster_bytes;
  drive->needed_bytes += clusters * drive->cluster_bytes;
}

bool SpaceNeeds::Fits(Shortage* shortage) const {
  for (const auto& entry : drives_) {
    const Drive& drive = entry.second;
    if (drive.needed_bytes > drive.free_bytes) {
      shortage->volume = entry.first;
      shortage->needed_bytes = drive.needed_bytes;
      shortage->free_bytes = drive.free_bytes;
      return false;
    }
  }
  return true;
}

SpaceNeeds::Drive* SpaceNeeds::FindDrive(const base::FilePath& folder) {
  auto known = volumes_.find(folder.value());
  if (known != volumes_.end())
    return known->second.empty() ? nullptr : &drives_[known->second];
  // The nearest folder that exists is on the drive the new ones go to.
  base::FilePath existing = folder;
  while (!base::DirectoryExists(existing) && existing.DirName() != existing)
    existing = existing.DirName();
  base::string16 volume;
  Drive drive;
  if (!Drives::Get()->GetAvailableSpace(existing.value(), &volume,
                                        &drive.free_bytes,
                                        &drive.cluster_bytes) ||
      volume.empty()) {
    volumes_[folder.value()] = base::string16();
    return nullptr;
  }
  // A zero cluster size would divide by zero in AddFile, and one byte leaves sizes as given.
  if (drive.cluster_bytes <= 0)
    drive.cluster_bytes = 1;
  volumes_[folder.value()] = volume;
  // When another folder already mapped to this volume, emplace keeps the existing Drive, so its
  // running total is not reset.
  return &drives_.emplace(volume, drive).first->second;
}

}  // namespace installer
}  // namespace brivo
