// The whole legacy-Windows installer run behind the RunInstaller export.
#ifndef DESKTOP_XP_INSTALLER_RUN_INSTALLER_H_
#define DESKTOP_XP_INSTALLER_RUN_INSTALLER_H_

#include <string>
#include <vector>

#include "desktop/xp_installer/downloader.h"

namespace xp_installer {

struct InstallerConfig {
  std::wstring download_url;
  std::vector<std::wstring> allowed_host_suffixes;
  std::wstring expected_signer;
  DownloadLimits download_limits;
};

// The shipped download URL, host allow-list, signer and download limits.
InstallerConfig ProductionConfig();

// Returns 1 when the downloaded installer was started, else 0.
int RunInstallerWith(const InstallerConfig& config);

}  // namespace xp_installer

#endif  // DESKTOP_XP_INSTALLER_RUN_INSTALLER_H_
