#ifndef DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_INSTALLER_PAYLOAD_H_
#define DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_INSTALLER_PAYLOAD_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "base/files/memory_mapped_file.h"
#include "base/strings/string16.h"

namespace brivo {
namespace installer {

// Finds the data appended to an installer executable: the marker "QZT", the
// payload bytes and their count as a little-endian uint32, placed at the end
// of the file or just before the Authenticode certificate table (up to the
// zero padding a signing tool puts before the table). A payload
// starting with the 7z signature is the full package; any other payload is
// the server's tracking data.
class PayloadReader {
 public:
  explicit PayloadReader(const base::string16& path);
  ~PayloadReader();

  PayloadReader(const PayloadReader&) = delete;
  PayloadReader& operator=(const PayloadReader&) = delete;

  // Finds the payload. Once a read succeeded or found the file corrupt,
  // later calls return true at once.
  bool Read();

  bool IsFullPackage() const { return full_package_; }
  // A security directory that lies past the end of the file.
  bool IsCorrupt() const { return corrupt_; }

  // Empty when not read or corrupt; else the override when set; else the
  // payload bytes.
  std::string GetPayloadData() const;

  // Makes GetPayloadData return |data| even without a payload.
  void SetTrackingDataOverride(const std::string& data);

  // Writes the payload (or the override) to |path|. On failure no partial
  // file is left behind.
  bool WritePayloadToFile(const base::string16& path) const;

 private:
  // The payload whose length field ends at |table_offset|, or before the
  // table's alignment padding.
  bool FindPayloadBefore(size_t table_offset);
  bool FindPayloadAt(size_t position);

  base::string16 path_;
  base::MemoryMappedFile file_;
  std::string tracking_data_override_;
  size_t payload_length_ = 0;
  size_t payload_offset_ = 0;
  bool read_ = false;
  bool full_package_ = false;
  bool corrupt_ = false;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_INSTALLER_PAYLOAD_H_
