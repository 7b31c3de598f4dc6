// The interactive installer's progress bar spans every phase of a run, each
// with its weight: before the download 1, downloading 1000, extracting 200,
// partner content 1, package ready 1, installing 100.
//
//   window->ShowProgress(InstallationProgressRange(),
//                        InstallationProgressPosition(phase, done, total));

#ifndef DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLATION_PROGRESS_H_
#define DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLATION_PROGRESS_H_

namespace brivo {
namespace installer {

// The phases of an interactive run.
enum InstallationPhase {
  PHASE_BEFORE_DOWNLOAD = 0,
  PHASE_DOWNLOADING = 1,
  PHASE_EXTRACTING = 2,
  PHASE_PARTNER_CONTENT = 3,
  PHASE_PACKAGE_READY = 4,
  PHASE_INSTALLING = 5,
};

// The sum of all weights.
int InstallationProgressRange();

// The weights of the phases before |phase|, plus |phase|'s weight times
// |current| / |total| (nothing of it while |total| is 0). Phases and counts
// out of range are clamped.
int InstallationProgressPosition(int phase, int current, int total);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLATION_PROGRESS_H_
