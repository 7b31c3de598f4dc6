// Gives the installer window's modeless dialogs their keyboard navigation:
// a UI run loop made with this dispatcher hands every message first to
// IsDialogMessageW for the selected dialog.
//
//   Win32DialogDispatcher* dispatcher = Win32DialogDispatcher::GetInstance();
//   base::RunLoop run_loop(dispatcher);
//   dispatcher->SelectDialog(page_dialog);
//   run_loop.Run();
//
// Used on the UI thread only.

#ifndef DESKTOP_LAUNCHER_INSTALLER_UI_WIN32_DIALOG_DISPATCHER_H_
#define DESKTOP_LAUNCHER_INSTALLER_UI_WIN32_DIALOG_DISPATCHER_H_

#include <windows.h>

#include <stdint.h>

#include "base/message_loop/message_pump_dispatcher.h"

namespace base {
template <typename Type>
struct DefaultLazyInstanceTraits;
}

namespace brivo {
namespace installer {

class Win32DialogDispatcher : public base::MessagePumpDispatcher {
 public:
  // The process-wide instance, made on first use (safe from any thread) and
  // deleted by the at-exit manager.
  static Win32DialogDispatcher* GetInstance();

  Win32DialogDispatcher(const Win32DialogDispatcher&) = delete;
  Win32DialogDispatcher& operator=(const Win32DialogDispatcher&) = delete;
  ~Win32DialogDispatcher() override;

  // POST_DISPATCH_NONE when the selected dialog took |message|, else
  // POST_DISPATCH_PERFORM_DEFAULT.
  uint32_t Dispatch(const MSG& message) override;

  void SelectDialog(HWND dialog);
  // Clears the selection when |dialog| is the selected one; keeps another.
  void UnselectDialog(HWND dialog);

  HWND selected_dialog() const { return selected_dialog_; }

 private:
  friend struct base::DefaultLazyInstanceTraits<Win32DialogDispatcher>;
  Win32DialogDispatcher();

  HWND selected_dialog_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_UI_WIN32_DIALOG_DISPATCHER_H_
