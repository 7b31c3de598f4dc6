/*
 * Downloads, checks and runs the Windows XP compatible installer. The flow first makes sure the
 * TLS 1.0 setting is on, relaunching the process when it had to write it. It then shows a progress
 * dialog and downloads the installer to a free name in the temporary folder, with a Downloader
 * driven by a TaskPoster message loop. The file is accepted only when its signature names the
 * expected signer and its version probe gives an accepted version. The installer then runs with
 * this process's command line and is waited for, and the downloaded file is deleted on every
 * return once its name is chosen.
 */
#include "desktop/xp_installer/run_installer.h"

#include <windows.h>
#include <commctrl.h>

#include "desktop/xp_installer/downloader.h"
#include "desktop/xp_installer/progress_dialog.h"
#include "desktop/xp_installer/signer_check.h"
#include "desktop/xp_installer/start_process.h"
#include "desktop/xp_installer/target_file.h"
#include "desktop/xp_installer/task_poster.h"
#include "desktop/xp_installer/tls_setting.h"
#include "desktop/xp_installer/version_check.h"

namespace xp_installer {

namespace {

constexpr wchar_t kFailureText[] = L"Download failed";
constexpr wchar_t kFailureCaption[] =
    L"Dowloading Windows XP compatible installer";
// Starts with a space so it can be appended straight after the process's own command line.
constexpr wchar_t kTrackingSwitch[] = L" --tracking-data-source-executable=";

// Deletes the downloaded file however the run ends.
class ScopedFileDeleter {
 public:
  explicit ScopedFileDeleter(std::wstring path) : path_(std::move(path)) {}
  // Runs on every return after the file name is chosen; when the download never created the file,
  // DeleteFileW simply fails.
  ~ScopedFileDeleter() { ::DeleteFileW(path_.c_str()); }
  ScopedFileDeleter(const ScopedFileDeleter&) = delete;
  ScopedFileDeleter& operator=(const ScopedFileDeleter&) = delete;

 private:
  std::wstring path_;
};

// GetModuleFileNameW returns the buffer size when the path was cut off, so only a shorter result
// is whole. Example: a 300-character path first returns 260, the buffer grows to 520, and the
// second call returns 300.
std::wstring HostExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(),
                                        static_cast<DWORD>(buffer.size()));
    if (length == 0)
      return std::wstring();
    if (length < buffer.size())
      return std::wstring(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

void ShowFailure(HWND owner) {
  ::MessageBoxW(owner, kFailureText, kFailureCaption, MB_OK);
}

// Runs the installer with the process's own command line and waits for it.
bool StartInstaller(const std::wstring& file, const std::wstring& host_path) {
  // The command line is the quoted installer path, this process's full command line and the
  // tracking switch with the quoted host path, e.g. "<temp>\host xp.exe" "<host>" --marker=e2e
  // --tracking-data-source-executable="<host>".
  const ScopedKernelHandle process =
      StartProcess(L"\"" + file + L"\" " + ::GetCommandLineW() +
                       kTrackingSwitch + L"\"" + host_path + L"\"",
                   /*inherit_handles=*/false);
  if (!process)
    return false;
  ::WaitForSingleObject(process.get(), INFINITE);
  // True once the installer has ended, whatever its exit code.
  return true;
}

}  // namespace

// download_limits keeps the default values of DownloadLimits.
InstallerConfig ProductionConfig() {
  InstallerConfig config;
  config.download_url = L"https://download.brivo.com/brivo/winxpvista/windows";
  config.allowed_host_suffixes = {L".brivo.com", L".brivo.corp", L"localhost",
                                  L"127.0.0.1"};
  config.expected_signer = L"Brivo Software AS";
  return config;
}

int RunInstallerWith(const InstallerConfig& config) {
  switch (EnsureTls10Enabled(HKEY_CURRENT_USER, kInternetSettingsKey)) {
    case TlsSettingResult::kUnchanged:
      break;
    // The first process only writes the setting and ends with 0; the relaunched copy does the
    // install.
    case TlsSettingResult::kWritten:
      // The new setting applies to processes started from now on.
      RelaunchCurrentProcess();
      return 0;
    case TlsSettingResult::kWriteFailed:
      return 0;
  }

  // The progress bar class must be registered before the dialog that uses it is created.
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  HMODULE host = ::GetModuleHandleW(nullptr);
  ProgressDialog dialog;
  // No dialog means a quiet exit: nothing is downloaded and no failure box is shown.
  if (!dialog.Create(host))
    return 0;
  dialog.Show(SW_SHOW);

  wchar_t temp_folder[261] = {};
  DWORD temp_length = ::GetTempPathW(ARRAYSIZE(temp_folder), temp_folder);
  std::wstring host_path = HostExecutablePath();
  // GetTempPathW returns the needed size when the buffer is too small, so a result of 261 or more
  // means the folder did not fit.
  if (temp_length == 0 || temp_length >= ARRAYSIZE(temp_folder) ||
      host_path.empty()) {
    return 0;
  }
  std::wstring file = ChooseTargetFile(temp_folder, host_path);
  // Declared only after the name is chosen, so a pre-existing file of another name is never
  // deleted.
  ScopedFileDeleter deleter(file);

  bool downloaded = false;
  {
    TaskPoster poster;
    Downloader downloader(&poster, &dialog, dialog.window(),
                          config.allowed_host_suffixes,
                          config.download_limits);
    if (!downloader.Start(config.download_url, file))
      return 0;
    // Success needs both a quit code of 0 from the loop and a downloader that reached kDone;
    // closing the dialog fails here.
    downloaded = poster.RunLoop() &&
                 downloader.state() == Downloader::State::kDone;
  }
  if (!downloaded || !IsSignedBy(file, config.expected_signer)) {
    ShowFailure(dialog.window());
    return 0;
  }

  std::string probe_output;
  // A failed probe ends quietly, without the failure box.
  if (!RunVersionProbe(VersionProbeCommandLine(file), &probe_output))
    return 0;
  std::vector<int32_t> version;
  if (!ParseVersion(probe_output, &version) || !IsAcceptedVersion(version)) {
    ShowFailure(dialog.window());
    return 0;
  }

  // Hidden before the installer starts, because StartInstaller blocks until the installer ends.
  dialog.Show(SW_HIDE);
  return StartInstaller(file, host_path) ? 1 : 0;
}

}  // namespace xp_installer
