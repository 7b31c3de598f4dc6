// Pins and unpins shortcuts on the taskbar. The system's pin verbs run
// asynchronously in the shell (and do not exist under Wine): tests replace
// them.

#ifndef DESKTOP_LAUNCHER_INSTALLER_STEPS_TASKBAR_PINNER_H_
#define DESKTOP_LAUNCHER_INSTALLER_STEPS_TASKBAR_PINNER_H_

#include "base/files/file_path.h"

namespace brivo {
namespace installer {

class TaskbarPinner {
 public:
  virtual ~TaskbarPinner();

  // Windows 7, 8 and 8.1: the versions that pin through the shell's verbs.
  virtual bool CanPin();
  virtual bool Pin(const base::FilePath& shortcut);
  virtual bool Unpin(const base::FilePath& shortcut);
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_STEPS_TASKBAR_PINNER_H_
