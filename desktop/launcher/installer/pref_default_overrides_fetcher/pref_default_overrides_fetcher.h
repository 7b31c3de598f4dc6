// Downloads the preference defaults that the autoupdate server chooses for
// this product, version and tracking data into a file that the browser
// picks up on its first start. Does nothing unless the feature
// "installer-pref-default-overrides-support" is enabled.

#ifndef DESKTOP_LAUNCHER_INSTALLER_PREF_DEFAULT_OVERRIDES_FETCHER_PREF_DEFAULT_OVERRIDES_FETCHER_H_
#define DESKTOP_LAUNCHER_INSTALLER_PREF_DEFAULT_OVERRIDES_FETCHER_PREF_DEFAULT_OVERRIDES_FETCHER_H_

#include <string>

#include "base/callback.h"
#include "base/files/file_path.h"
#include "desktop/launcher/installer/wininet/wininet.h"

namespace brivo {
namespace installer {

class PackageFetcherDelegate;
class PackageFetcherUICallbackHandler;

class PrefDefaultOverridesFetcher {
 public:
  // The fetch, retries included, ends within this: the installation goes
  // on without the overrides.
  static constexpr int kFetchLimitSeconds = 60;
  // Far below what the browser's preference store reads (16 MiB).
  static constexpr uint64_t kMaxSize = 1024 * 1024;

  // The file is |folder| + "pref_default_overrides". |ui_handler| is
  // required, |delegate| may be null; both serve the downloader.
  PrefDefaultOverridesFetcher(const base::FilePath& folder,
                              PackageFetcherUICallbackHandler* ui_handler,
                              PackageFetcherDelegate* delegate);
  ~PrefDefaultOverridesFetcher();
  PrefDefaultOverridesFetcher(const PrefDefaultOverridesFetcher&) = delete;
  PrefDefaultOverridesFetcher& operator=(const PrefDefaultOverridesFetcher&) =
      delete;

  // Posts |tracking_data| to the overrides URL and writes the answer to the
  // target file. |done| runs exactly once on this thread: at once when the
  // feature is off or the request cannot start, else when the download
  // ends. The target file appears only with a whole answer: a failed
  // download leaves none behind.
  void Fetch(const std::string& tracking_data, const base::Closure& done);

  // The switch "local-pref-default-overrides-server" with a value is the
  // URL; without one it is port 3001 of the local machine; else the
  // autoupdate URL + "api/prefs/?product=<name>&version=<version>".
  static std::wstring GetOverridesUrl();

  const base::FilePath& target_path() const { return target_path_; }
  Wininet* downloader_for_testing() { return &downloader_; }

 private:
  void OnDownloaded();

  const base::FilePath target_path_;
  // Where the answer is written until it is whole.
  const base::FilePath partial_path_;
  Wininet downloader_;
  base::Closure pending_done_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_PREF_DEFAULT_OVERRIDES_FETCHER_PREF_DEFAULT_OVERRIDES_FETCHER_H_
