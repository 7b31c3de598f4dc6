// Obtains the installation package for a front end: the full package
// appended to the installer's own executable when there is one, otherwise
// the package that the autoupdate server names (itself an installer
// executable carrying the full package), downloaded, checked (checksum,
// signer, internal version, stream) and unpacked into the working folder,
// with the server's partner content beside it.
//
//   PackageFetcher fetcher(working_folder, &stats, this, this);
//   InstallerRunner runner(fetcher.unpack_folder());
//   fetcher.Start();
//   ...   // NotifyStatusChanged(...) until STATUS_PACKAGE_READY or a
//         // failure; Start() again to retry after a failure.
//
// All work runs on the "Package fetcher worker" thread; every report is
// posted to the thread that made the fetcher, which needs a message loop.
// Nothing is reported after the fetcher is destroyed; its files (the
// downloaded package, the archive and the unpack folder) go with it.

#ifndef DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_PACKAGE_FETCHER_H_
#define DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_PACKAGE_FETCHER_H_

#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "base/memory/scoped_refptr.h"
#include "base/threading/thread.h"
#include "base/time/time.h"

namespace brivo {
namespace installer {

class PackageFetcherDelegate;
class PackageFetcherUICallbackHandler;
class StatsSender;

class PackageFetcher {
 public:
  // Values of PackageFetcherDelegate::NotifyStatusChanged. The last four
  // end an attempt (the fetch results).
  enum Status {
    STATUS_STARTED = 0,
    STATUS_PATHS_READY = 1,
    STATUS_FETCHING_DOWNLOAD_URL = 2,
    STATUS_DOWNLOADING = 3,
    STATUS_EXTRACTING = 4,
    STATUS_DOWNLOADING_PARTNER_CONTENT = 5,
    STATUS_PACKAGE_READY = 6,
    STATUS_INITIALIZATION_FAILED = 7,
    STATUS_DOWNLOAD_FAILED = 8,
    STATUS_UNPACKING_FAILED = 9,
  };

  // "package_ready", "initialization_failed", "download_failed",
  // "unpacking_failed", or "invalid" for any other value.
  static const char* GetResultName(int status);

  // The package's file name in |working_folder| for |local_time|: the
  // lower-case file-name base + "_installer_YYMMDDhhmmss.exe".
  static base::FilePath MakePackagePath(const base::FilePath& working_folder,
                                        const base::Time::Exploded& local_time);

  // Starts the worker. |stats| must outlive the fetcher; |delegate| may be
  // null; |ui_handler| is required. Both are called on this thread only, and
  // never after the destructor began.
  PackageFetcher(const base::FilePath& working_folder,
                 StatsSender* stats,
                 PackageFetcherDelegate* delegate,
                 PackageFetcherUICallbackHandler* ui_handler);
  // Stops a download in flight, deletes the fetcher's files and joins the
  // worker.
  ~PackageFetcher();
  PackageFetcher(const PackageFetcher&) = delete;
  PackageFetcher& operator=(const PackageFetcher&) = delete;

  // Starts an attempt; after a failed one, starts again from scratch.
  void Start();

  // Where the downloaded package goes.
  const base::FilePath& package_path() const { return package_path_; }
  // Where the package is unpacked: the package path without its extension.
  base::FilePath unpack_folder() const;

 private:
  class PackageFetcherDelegateProxy;
  class ThreadedFetcher;

  // On the worker.
  void CreateThreadedFetcher(const base::FilePath& working_folder,
                             StatsSender* stats);
  void StartOnWorker();
  void DeleteThreadedFetcher();

  const base::FilePath package_path_;
  scoped_refptr<PackageFetcherDelegateProxy> proxy_;
  base::Thread worker_;
  // Made, used and destroyed on the worker only.
  std::unique_ptr<ThreadedFetcher> threaded_fetcher_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_PACKAGE_FETCHER_H_
