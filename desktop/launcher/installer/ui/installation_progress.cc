/*
 * Maps a phase and its done and total counts onto one progress bar scale, where each phase takes
 * up its weight's share.
 */
#include "desktop/launcher/installer/ui/installation_progress.h"

#include <algorithm>

namespace brivo {
namespace installer {

namespace {

constexpr int kPhaseWeights[] = {1, 1000, 200, 1, 1, 100};
constexpr int kPhaseCount = sizeof(kPhaseWeights) / sizeof(kPhaseWeights[0]);

}  // namespace

int InstallationProgressRange() {
  int range = 0;
  for (int weight : kPhaseWeights)
    range += weight;
  // The max keeps the range at least 1, so a progress control never receives an empty range.
  return std::max(range, 1);
}

// Example: phase 2 (extracting), 50 of 100 done gives 1 + 1000 for the earlier phases plus 200 *
// 50 / 100, so 1101 of 1303.
int InstallationProgressPosition(int phase, int current, int total) {
  phase = std::max(0, std::min(phase, kPhaseCount - 1));
  int position = 0;
  for (int i = 0; i < phase; ++i)
    position += kPhaseWeights[i];
  if (total > 0) {
    current = std::max(0, std::min(current, total));
    // The product is taken in long long, so weight times a large byte count cannot overflow int
    // before the division.
    position += static_cast<int>(static_cast<long long>(kPhaseWeights[phase]) *
                                 current / total);
  }
  return position;
}

}  // namespace installer
}  // namespace brivo
