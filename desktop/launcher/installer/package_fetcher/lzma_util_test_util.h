// Test helper: a progress delegate of the 7z extraction that records what it
// is told.

#ifndef DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_LZMA_UTIL_TEST_UTIL_H_
#define DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_LZMA_UTIL_TEST_UTIL_H_

#include <vector>

#include "desktop/launcher/installer/package_fetcher/lzma_util.h"

namespace brivo {
namespace installer {

class RecordingDelegate : public ExtractionProgressDelegate {
 public:
  void SetTotalProgress(int total) override { totals.push_back(total); }
  void SetCurrentProgress(int current) override { currents.push_back(current); }

  std::vector<int> totals;
  std::vector<int> currents;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_LZMA_UTIL_TEST_UTIL_H_
