/*
 * Forwards each call to the base::win shortcut helpers; the methods are virtual so that tests can
 * substitute a pinner that never touches the shell.
 */
#include "desktop/launcher/installer/steps/taskbar_pinner.h"

#include "base/win/shortcut.h"

namespace brivo {
namespace installer {

TaskbarPinner::~TaskbarPinner() = default;

bool TaskbarPinner::CanPin() {
  return base::win::CanPinShortcutToTaskbar();
}

bool TaskbarPinner::Pin(const base::FilePath& shortcut) {
  return base::win::TaskbarPinShortcutLink(shortcut);
}

bool TaskbarPinner::Unpin(const base::FilePath& shortcut) {
  return base::win::TaskbarUnpinShortcutLink(shortcut);
}

}  // namespace installer
}  // namespace brivo
