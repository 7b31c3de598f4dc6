/*
 * Implements PackageFetcher, which names the package from the local time and wraps the delegate
 * and UI handler in a proxy bound to the creating thread's task runner. The constructor starts a
 * worker thread and posts it the creation of the ThreadedFetcher, and Start and the destructor
 * post their work to the same worker. Because the worker runs posted tasks in order, the
 * ThreadedFetcher is made, started and deleted only there, and always made before any start. The
 * destructor clears the proxy first, then posts the deletion and stops the worker.
 */
#include "desktop/launcher/installer/package_fetcher/package_fetcher.h"

#include "base/bind.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/thread_task_runner_handle.h"
#include "desktop/launcher/installer/package_fetcher/package_fetcher_delegate_proxy.h"
#include "desktop/launcher/installer/package_fetcher/threaded_fetcher.h"
#include "desktop/product/branding_info.h"

namespace brivo {
namespace installer {

namespace {

const char kWorkerName[] = "Package fetcher worker";

// Reads the local time once, so the name depends on the second the fetcher is made.
base::FilePath MakePackagePathNow(const base::FilePath& working_folder) {
  base::Time::Exploded now;
  base::Time::Now().LocalExplode(&now);
  return PackageFetcher::MakePackagePath(working_folder, now);
}

}  // namespace

// static
const char* PackageFetcher::GetResultName(int status) {
  switch (status) {
    case STATUS_PACKAGE_READY:
      return "package_ready";
    case STATUS_INITIALIZATION_FAILED:
      return "initialization_failed";
    case STATUS_DOWNLOAD_FAILED:
      return "download_failed";
    case STATUS_UNPACKING_FAILED:
      return "unpacking_failed";
    default:
      return "invalid";
  }
}

// static
base::FilePath PackageFetcher::MakePackagePath(
    const base::FilePath& working_folder,
    const base::Time::Exploded& local_time) {
  // year % 100 keeps two digits, and every field is zero-padded to two, so a month of 3 prints as
  // 03 and the stamp always has twelve digits.
  const std::string name =
      base::ToLowerASCII(branding::GetFileNameBase()) +
      base::StringPrintf("_installer_%02d%02d%02d%02d%02d%02d.exe",
                         local_time.year % 100, local_time.month,
                         local_time.day_of_month, local_time.hour,
                         local_time.minute, local_time.second);
  // FilePath holds wide strings on Windows, hence the conversion.
  return working_folder.Append(base::UTF8ToWide(name));
}

PackageFetcher::PackageFetcher(const base::FilePath& working_folder,
                               StatsSender* stats,
                               PackageFetcherDelegate* delegate,
                               PackageFetcherUICallbackHandler* ui_handler)
    : package_path_(MakePackagePathNow(working_folder)),
      proxy_(
          new PackageFetcherDelegateProxy(base::ThreadTaskRunnerHandle::Get(),
                                          delegate,
                                          ui_handler)),
      worker_(kWorkerName) {
  // Checked only after the proxy has been made with the handler. A null handler stops the process
  // here.
  CHECK(ui_handler) << "The package fetcher needs a UI-callback handler";
  CHECK(worker_.Start()) << "Could not start the package fetcher's worker";
  // The folder is copied into the bound task. |stats| is passed as a raw pointer, which is why it
  // must outlive the fetcher.
  worker_.task_runner()->PostTask(
      FROM_HERE_WITH_EXPLICIT_FUNCTION(
          "brivo::installer::PackageFetcher::PackageFetcher"),
      base::Bind(&PackageFetcher::CreateThreadedFetcher, this, working_folder,
                 stats));
}

PackageFetcher::~PackageFetcher() {
  // The proxy is cleared on this thread before the worker stops, while the worker may still be
  // posting to it.
  proxy_->Clear();
  worker_.task_runner()->PostTask(
      FROM_HERE_WITH_EXPLICIT_FUNCTION(
          "brivo::installer::PackageFetcher::~PackageFetcher"),
      base::Bind(&PackageFetcher::DeleteThreadedFetcher, this));
  // The deletion was posted before the stop, so it is queued ahead of the worker's shutdown.
  worker_.Stop();
}

void PackageFetcher::Start() {
  worker_.task_runner()->PostTask(
      FROM_HERE_WITH_EXPLICIT_FUNCTION(
          "brivo::installer::PackageFetcher::Start"),
      base::Bind(&PackageFetcher::StartOnWorker, this));
}

base::FilePath PackageFetcher::unpack_folder() const {
  // For example, a package named ..._installer_<stamp>.exe unpacks into a folder of the same name
  // without ".exe".
  return package_path_.RemoveExtension();
}

void PackageFetcher::CreateThreadedFetcher(const base::FilePath& working_folder,
                                           StatsSender* stats) {
  threaded_fetcher_.reset(
      new ThreadedFetcher(proxy_, working_folder, package_path_, stats));
}

void PackageFetcher::StartOnWorker() {
  // Needs CreateThreadedFetcher to have run, which the constructor's earlier post ensures.
  threaded_fetcher_->Start();
}

void PackageFetcher::DeleteThreadedFetcher() {
  threaded_fetcher_.reset();
}

}  // namespace installer
}  // namespace brivo
