// A UI-callback handler for code that runs without a user interface (tests,
// benchmarks): it refuses every request the way the silent front end does,
// by posting the reply with 0 without running the UI callback.

#ifndef DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_REFUSING_UI_CALLBACK_HANDLER_H_
#define DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_REFUSING_UI_CALLBACK_HANDLER_H_

#include "base/bind.h"
#include "base/location.h"
#include "base/thread_task_runner_handle.h"
#include "desktop/launcher/installer/package_fetcher/package_fetcher_delegate.h"

namespace brivo {
namespace installer {

class RefusingUICallbackHandler : public PackageFetcherUICallbackHandler {
 public:
  int requests() const { return requests_; }

  void RunUICallbackAndPostReply(
      const base::Callback<int(HWND)>& ui_callback,
      const base::Callback<void(int)>& reply) override {
    ++requests_;
    base::ThreadTaskRunnerHandle::Get()->PostTask(FROM_HERE,
                                                  base::Bind(reply, 0));
  }

 private:
  int requests_ = 0;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_REFUSING_UI_CALLBACK_HANDLER_H_
