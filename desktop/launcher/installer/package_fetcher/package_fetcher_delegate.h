// The two interfaces that a front-end controller implements for package
// fetching: progress and status reports, and running work on its UI thread.
// The downloader and the statistics sender are given the same objects.

#ifndef DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_PACKAGE_FETCHER_DELEGATE_H_
#define DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_PACKAGE_FETCHER_DELEGATE_H_

#include <windows.h>

#include <string>

#include "base/callback.h"

namespace brivo {
namespace installer {

// Called on the controller's (UI) thread.
class PackageFetcherDelegate {
 public:
  virtual ~PackageFetcherDelegate() = default;
  // A download learned its Content-Length.
  virtual void SetTotalProgress(int total) = 0;
  // After each block written.
  virtual void SetCurrentProgress(int current) = 0;
  // A download is on its second or later retry.
  virtual void NotifyStalled() = 0;
  virtual void NotifyStatusChanged(int status) = 0;
  virtual void NotifyTrackingDataObtained(const std::string& tracking_data) = 0;
};

class PackageFetcherUICallbackHandler {
 public:
  virtual ~PackageFetcherUICallbackHandler() = default;
  // Called on a thread with a task runner: runs |ui_callback| with the
  // front end's window on the UI thread and posts |reply| with its result
  // back to the calling thread. A handler without a UI refuses: it posts
  // |reply| with 0 without running |ui_callback|.
  virtual void RunUICallbackAndPostReply(
      const base::Callback<int(HWND)>& ui_callback,
      const base::Callback<void(int)>& reply) = 0;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_PACKAGE_FETCHER_DELEGATE_H_
