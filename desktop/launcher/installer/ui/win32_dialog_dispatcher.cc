/*
 * A lazily made single instance that remembers one selected dialog and offers each message to
 * IsDialogMessageW for it first. That gives the modeless pages their Tab and Return handling.
 * Anything the dialog does not take goes the run loop's usual translate-and-dispatch path.
 */
#include "desktop/launcher/installer/ui/win32_dialog_dispatcher.h"

#include "base/lazy_instance.h"
#include "base/logging.h"

namespace brivo {
namespace installer {

namespace {

base::LazyInstance<Win32DialogDispatcher> g_dispatcher =
    LAZY_INSTANCE_INITIALIZER;

}  // namespace

// static
Win32DialogDispatcher* Win32DialogDispatcher::GetInstance() {
  return g_dispatcher.Pointer();
}

Win32DialogDispatcher::Win32DialogDispatcher() : selected_dialog_(nullptr) {}

Win32DialogDispatcher::~Win32DialogDispatcher() = default;

uint32_t Win32DialogDispatcher::Dispatch(const MSG& message) {
  // With nothing selected, IsDialogMessageW is never called.
  if (selected_dialog_ &&
      ::IsDialogMessageW(selected_dialog_, const_cast<MSG*>(&message))) {
    return POST_DISPATCH_NONE;
  }
  return POST_DISPATCH_PERFORM_DEFAULT;
}

void Win32DialogDispatcher::SelectDialog(HWND dialog) {
  VLOG(2) << "Switching to hwnd " << dialog;
  selected_dialog_ = dialog;
}

void Win32DialogDispatcher::UnselectDialog(HWND dialog) {
  VLOG(2) << "Switching away from hwnd " << dialog;
  // Only the selected dialog clears the selection, so a page hidden after another was selected
  // leaves the new selection alone.
  if (dialog == selected_dialog_)
    selected_dialog_ = nullptr;
  else
    VLOG(2) << "Another hwnd was already selected";
}

}  // namespace installer
}  // namespace brivo
