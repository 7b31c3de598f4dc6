// A message box whose buttons carry texts of the caller's choice (the
// installer's own language rather than the system's): a CBT hook on the
// calling thread sets them when the box is activated.
//
//   int answer = ShowRelabelledMessageBox(
//       owner, text, caption, MB_YESNO | MB_ICONQUESTION,
//       {{IDYES, L"Ja"}, {IDNO, L"Nein"}});

#ifndef DESKTOP_LAUNCHER_INSTALLER_UI_RELABELLED_MESSAGE_BOX_H_
#define DESKTOP_LAUNCHER_INSTALLER_UI_RELABELLED_MESSAGE_BOX_H_

#include <windows.h>

#include <vector>

#include "base/strings/string16.h"

namespace brivo {
namespace installer {

struct ButtonLabel {
  int button_id;  // IDOK, IDYES, ...
  base::string16 text;
};

// MessageBoxW with |labels| on the buttons the box has; an empty text keeps
// the system's. Returns what MessageBoxW returns.
int ShowRelabelledMessageBox(HWND owner,
                             const base::string16& text,
                             const base::string16& caption,
                             UINT type,
                             const std::vector<ButtonLabel>& labels);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_UI_RELABELLED_MESSAGE_BOX_H_
