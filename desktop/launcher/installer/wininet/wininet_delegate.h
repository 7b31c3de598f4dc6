#ifndef DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_DELEGATE_H_
#define DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_DELEGATE_H_

#include <windows.h>
#include <stdint.h>

#include "base/memory/scoped_refptr.h"
#include "base/single_thread_task_runner.h"

namespace brivo {
namespace installer {

// Progress of a download; called on the thread that started it.
class WininetProgressDelegate {
 public:
  virtual ~WininetProgressDelegate() = default;
  virtual void SetTotalProgress(uint32_t total) = 0;
  virtual void SetCurrentProgress(uint32_t current) = 0;
  virtual void NotifyStalled() = 0;
};

// Gives the downloader the front end's UI thread for the proxy dialog.
class WininetUICallbackHandler {
 public:
  virtual ~WininetUICallbackHandler() = default;
  virtual scoped_refptr<base::SingleThreadTaskRunner> GetUITaskRunner() = 0;
  // The parent of the proxy-credentials dialog; called on the UI thread.
  virtual HWND GetDialogParentWindow() = 0;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_DELEGATE_H_
