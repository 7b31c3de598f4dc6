// Test support: every way a write of a record's frame can end torn, as a
// kill or a power cut leaves it.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TORN_WRITES_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TORN_WRITES_H_

#include <stddef.h>

#include <string>
#include <vector>

namespace brivo {
namespace installer {

struct TornWrite {
  std::string bytes;
  std::string what;
};

// |frame| cut after each of its bytes, with or without zeros up to its
// length after the cut (a file grown before its data were written), and
// whole but for one bit.
inline std::vector<TornWrite> TornWrites(const std::string& frame) {
  std::vector<TornWrite> writes;
  for (size_t kept = 0; kept < frame.size(); ++kept) {
    const std::string cut = frame.substr(0, kept);
    const std::string at = std::to_string(kept) + " bytes";
    writes.push_back({cut, at});
    std::string zeros = cut;
    zeros.resize(frame.size(), '\0');
    writes.push_back({zeros, at + ", then zeros"});
  }
  std::string flipped = frame;
  flipped.back() ^= 1;
  writes.push_back({flipped, "a bit of the last byte flipped"});
  return writes;
}

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_TRANSACTIONS_TORN_WRITES_H_
