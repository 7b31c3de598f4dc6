// The library's export. A test build (XP_INSTALLER_TEST_SEAMS) adds a setter
// that points the run at a local server and a test signer, with a short wait
// between attempts.
#include <windows.h>

#include "desktop/xp_installer/run_installer.h"

namespace {

xp_installer::InstallerConfig& Config() {
  static xp_installer::InstallerConfig config =
      xp_installer::ProductionConfig();
  return config;
}

}  // namespace

extern "C" __declspec(dllexport) int __stdcall RunInstaller() {
  return xp_installer::RunInstallerWith(Config());
}

#if defined(XP_INSTALLER_TEST_SEAMS)
extern "C" __declspec(dllexport) void __stdcall SetTestOverridesForTesting(
    const wchar_t* download_url, const wchar_t* expected_signer) {
  Config().download_url = download_url;
  Config().expected_signer = expected_signer;
  // Attempts without new bytes follow each other without the long wait.
  Config().download_limits.transfer.retry_delay =
      std::chrono::milliseconds(100);
}
#endif
