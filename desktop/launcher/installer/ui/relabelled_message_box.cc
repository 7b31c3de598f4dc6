/*
 * Shows MessageBoxW with button texts of the caller's choice by hooking the calling thread's CBT
 * events for the length of the call. The three thread-locals hold the labels, owner and hook of
 * the innermost box. ShowRelabelledMessageBox saves the values already there, sets its own, and
 * puts the saved ones back once the box returns. A box shown from inside another box's message
 * loop on the same thread so relabels only its own buttons.
 */
#include "desktop/launcher/installer/ui/relabelled_message_box.h"

#include <string.h>

#include "base/logging.h"

namespace brivo {
namespace installer {

namespace {

// The labels of the box the calling thread shows; the hook only runs on
// that thread, during the box.
thread_local const std::vector<ButtonLabel>* g_labels = nullptr;
thread_local HWND g_owner = nullptr;
thread_local HHOOK g_hook = nullptr;

// Runs for every CBT event on the thread while the hook is set. Only the activation of a standard
// dialog-class window other than the owner relabels anything.
LRESULT CALLBACK RelabelHook(int code, WPARAM wparam, LPARAM lparam) {
  HWND box = reinterpret_cast<HWND>(wparam);
  wchar_t class_name[16] = {};
  // The owner is activated again when the box closes.
  if (code == HCBT_ACTIVATE && g_labels && box != g_owner &&
      ::GetClassNameW(box, class_name, 16) &&
      wcscmp(class_name, L"#32770") == 0) {
    // An id that this box type has no button for finds no item and is skipped.
    for (const ButtonLabel& label : *g_labels) {
      HWND button = ::GetDlgItem(box, label.button_id);
      if (button && !label.text.empty())
        ::SetWindowTextW(button, label.text.c_str());
    }
  }
  // Passed on in every case, so other hooks in the chain still see the event.
  return ::CallNextHookEx(g_hook, code, wparam, lparam);
}

}  // namespace

int ShowRelabelledMessageBox(HWND owner,
                             const base::string16& text,
                             const base::string16& caption,
                             UINT type,
                             const std::vector<ButtonLabel>& labels) {
  const std::vector<ButtonLabel>* outer_labels = g_labels;
  HWND outer_owner = g_owner;
  HHOOK outer_hook = g_hook;
  g_labels = &labels;
  g_owner = owner;
  // Set before MessageBoxW so that the box's first activation is seen. Only this thread's windows
  // are hooked.
  g_hook = ::SetWindowsHookExW(WH_CBT, &RelabelHook, nullptr,
                               ::GetCurrentThreadId());
  // Without the hook the box still shows, with the system's labels.
  if (!g_hook)
    PLOG(ERROR) << "Could not hook the message box";
  const int answer =
      ::MessageBoxW(owner, text.c_str(), caption.c_str(), type);
  if (g_hook)
    ::UnhookWindowsHookEx(g_hook);
  // Restored in reverse order, so an outer box still running sees its own labels, owner and hook
  // again.
  g_hook = outer_hook;
  g_owner = outer_owner;
  g_labels = outer_labels;
  return answer;
}

}  // namespace installer
}  // namespace brivo
