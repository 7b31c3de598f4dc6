/*
 * Thin wrappers that let the installer dialogs set localized control text, read and show controls,
 * and destroy a dialog after detaching its owner pointer.
 */
#include "desktop/launcher/installer/ui/dialog_util.h"

#include "desktop/windows/rc_l10n_handler/rc_l10n_handler.h"

namespace brivo {
namespace installer {

base::string16 LocalizedString(int message_id) {
  return GetL10nHandler()->GetString(message_id);
}

void SetLocalizedText(HWND dialog, int control_id, int message_id) {
  ::SetDlgItemTextW(dialog, control_id, LocalizedString(message_id).c_str());
}

// DWLP_USER is cleared before DestroyWindow, so messages sent during destruction find a null owner
// through DialogOwnerForMessage and never reach the owner object.
void ReleaseDialog(HWND dialog) {
  if (!dialog)
    return;
  ::SetWindowLongPtrW(dialog, DWLP_USER, 0);
  ::DestroyWindow(dialog);
}

base::string16 GetControlText(HWND control) {
  const int length = ::GetWindowTextLengthW(control);
  // Zero or a failure both give an empty string.
  if (length <= 0)
    return base::string16();
  // One extra character leaves room for the terminator that GetWindowTextW writes; the resize then
  // trims to the count it actually copied, which can be shorter than |length|.
  base::string16 text(static_cast<size_t>(length) + 1, L'\0');
  text.resize(static_cast<size_t>(
      ::GetWindowTextW(control, &text[0], length + 1)));
  return text;
}

void ShowControl(HWND dialog, int control_id, bool show) {
  if (HWND control = ::GetDlgItem(dialog, control_id))
    ::ShowWindow(control, show ? SW_SHOW : SW_HIDE);
}

}  // namespace installer
}  // namespace brivo
