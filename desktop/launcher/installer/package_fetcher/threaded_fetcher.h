// The package fetcher's work, on its worker thread: one attempt is a chain
// of steps, each posted to the worker, ending in a fetch result.

#ifndef DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_THREADED_FETCHER_H_
#define DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_THREADED_FETCHER_H_

#include <stddef.h>

#include <memory>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/memory/scoped_refptr.h"
#include "base/memory/weak_ptr.h"
#include "base/values.h"
#include "desktop/launcher/installer/package_fetcher/lzma_util.h"
#include "desktop/launcher/installer/package_fetcher/package_fetcher.h"
#include "desktop/launcher/installer/stats_sender/stats.h"

namespace brivo {
namespace installer {

class PayloadReader;
class Wininet;

class PackageFetcher::ThreadedFetcher : public ExtractionProgressDelegate {
 public:
  ThreadedFetcher(scoped_refptr<PackageFetcherDelegateProxy> proxy,
                  const base::FilePath& working_folder,
                  const base::FilePath& package_path,
                  StatsSender* stats);
  // Stops a download in flight and deletes the package, the archive and the
  // unpack folder.
  ~ThreadedFetcher() override;
  ThreadedFetcher(const ThreadedFetcher&) = delete;
  ThreadedFetcher& operator=(const ThreadedFetcher&) = delete;

  void Start();

  // ExtractionProgressDelegate: the entries of the archive.
  void SetTotalProgress(int total) override;
  void SetCurrentProgress(int current) override;

 private:
  // The steps, in their order.
  void FetchDownloadUrl();
  void OnDownloadUrlFetched();
  void ExtractArchive(const std::string& checksum);
  void UnpackArchive(const base::FilePath& archive);
  void FinishUnpacking();
  void DownloadPartnerContent();
  void OnPartnerContentDownloaded(const std::string& checksum,
                                  const base::FilePath& target);
  void OnPackageReady();

  // The checks of the downloaded package before its payload is used; false
  // after Fail.
  bool CheckPackageVersion();
  bool CheckPackageStream();

  // Records |reason| as the failure, deletes what the attempt wrote and
  // ends it with |result|.
  void Fail(int result, const char* reason);
  void Finish(int result);
  void StopDownload();
  void DeleteFiles();
  void NotifyStatus(int status);
  template <typename Method, typename... Args>
  void PostStep(Method method, Args... args);

  void WriteWelcomeUrl();
  // Adds the partner files moved into the package so far to its
  // "files_list", so that they are installed with it.
  void ListPartnerFiles();
  void EndPartnerContent();
  std::vector<std::wstring> GetAllowedDomains() const;
  base::FilePath archive_path() const;
  base::FilePath unpack_folder() const;

  scoped_refptr<PackageFetcherDelegateProxy> proxy_;
  int fetch_counter_ = 0;
  const base::FilePath working_folder_;
  const base::FilePath package_path_;
  std::unique_ptr<PayloadReader> payload_reader_;
  std::unique_ptr<Wininet> downloader_;
  std::string download_url_reply_;
  std::unique_ptr<base::DictionaryValue> reply_;
  const base::ListValue* partner_content_ = nullptr;
  size_t partner_index_ = 0;
  std::vector<std::string> partner_files_;
  StatsSender* const stats_;
  Stats fetch_stats_;
  Stats partner_stats_;
  Stats partner_try_stats_;
  int partner_tries_ = 0;
  base::WeakPtrFactory<ThreadedFetcher> weak_factory_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_THREADED_FETCHER_H_
