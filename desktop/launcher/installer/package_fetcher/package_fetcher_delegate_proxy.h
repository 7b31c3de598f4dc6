// The fetcher's view of its front end from the worker thread: every call is
// posted to the thread that made the fetcher and reaches the front end only
// while it is still set.

#ifndef DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_PACKAGE_FETCHER_DELEGATE_PROXY_H_
#define DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_PACKAGE_FETCHER_DELEGATE_PROXY_H_

#include <string>

#include "base/memory/ref_counted.h"
#include "base/single_thread_task_runner.h"
#include "base/synchronization/lock.h"
#include "desktop/launcher/installer/package_fetcher/package_fetcher.h"
#include "desktop/launcher/installer/package_fetcher/package_fetcher_delegate.h"

namespace brivo {
namespace installer {

class PackageFetcher::PackageFetcherDelegateProxy
    : public base::RefCountedThreadSafe<PackageFetcherDelegateProxy>,
      public PackageFetcherDelegate,
      public PackageFetcherUICallbackHandler {
 public:
  PackageFetcherDelegateProxy(
      scoped_refptr<base::SingleThreadTaskRunner> origin,
      PackageFetcherDelegate* delegate,
      PackageFetcherUICallbackHandler* ui_handler);

  // From any thread: later reports are dropped.
  void Clear();

  // PackageFetcherDelegate, from any thread.
  void SetTotalProgress(int total) override;
  void SetCurrentProgress(int current) override;
  void NotifyStalled() override;
  void NotifyStatusChanged(int status) override;
  void NotifyTrackingDataObtained(const std::string& tracking_data) override;

  // PackageFetcherUICallbackHandler, from a thread with a task runner: the
  // reply is posted back to that thread (never when the front end is gone).
  void RunUICallbackAndPostReply(
      const base::Callback<int(HWND)>& ui_callback,
      const base::Callback<void(int)>& reply) override;

 private:
  friend class base::RefCountedThreadSafe<PackageFetcherDelegateProxy>;
  ~PackageFetcherDelegateProxy() override;

  // On the origin thread.
  PackageFetcherDelegate* delegate();
  void DoSetTotalProgress(int total);
  void DoSetCurrentProgress(int current);
  void DoNotifyStalled();
  void DoNotifyStatusChanged(int status);
  void DoNotifyTrackingDataObtained(const std::string& tracking_data);
  void DoRunUICallbackAndPostReply(
      const base::Callback<int(HWND)>& ui_callback,
      const base::Callback<void(int)>& reply,
      scoped_refptr<base::SingleThreadTaskRunner> caller);

  const scoped_refptr<base::SingleThreadTaskRunner> origin_;
  base::Lock lock_;  // Guards the two pointers.
  PackageFetcherDelegate* delegate_;
  PackageFetcherUICallbackHandler* ui_handler_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_PACKAGE_FETCHER_DELEGATE_PROXY_H_
