// The library's export. A test build (XP_INSTALLER_TEST_SEAMS) adds setters
// that point the run at a local server and a test signer, with a short wait
// between attempts, and that shorten the answer's bound and the retries.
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

extern "C" __declspec(dllexport) void __stdcall SetTestBoundsForTesting(
    DWORD answer_timeout_ms, int max_retries) {
  Config().download_limits.answer_timeout =
      std::chrono::milliseconds(answer_timeout_ms);
  Config().download_limits.max_retries = max_retries;
}
#endif
