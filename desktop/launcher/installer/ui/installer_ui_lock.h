// One installer window per product and user: the first installer to take
// the lock keeps "installer.lck" in its working folder open (deleted when it
// closes), holding the id of its UI thread; a later one reads that id and
// brings the first one's window to the front instead of opening its own.
// A per-user mutex, "Local\<product>/Installer/UI_lock", makes taking the
// file and reading it one step.
//
//   InstallerUILock lock;
//   if (!lock.Acquire(working_folder, product_name)) {
//     InstallerUILock::SwitchToThreadWindow(lock.other_thread_id());
//     return false;
//   }
//
// Used on the installer's UI thread.

#ifndef DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLER_UI_LOCK_H_
#define DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLER_UI_LOCK_H_

#include <windows.h>

#include "base/files/file_path.h"
#include "base/strings/string16.h"
#include "base/win/scoped_handle.h"

namespace brivo {
namespace installer {

extern const wchar_t kInstallerUILockFileName[];  // "installer.lck"

class InstallerUILock {
 public:
  InstallerUILock();
  InstallerUILock(const InstallerUILock&) = delete;
  InstallerUILock& operator=(const InstallerUILock&) = delete;
  // Releases the lock.
  ~InstallerUILock();

  // "Local\<product>/Installer/UI_lock".
  static base::string16 GetMutexName(const base::string16& product_name);

  // Takes the lock in |working_folder|. False when another thread holds it:
  // other_thread_id() is then that thread's id. True also when the lock
  // could neither be taken nor read (the installer runs on without it).
  bool Acquire(const base::FilePath& working_folder,
               const base::string16& product_name);
  // Closes (and so deletes) the lock file.
  void Release();

  bool held() const { return file_.IsValid(); }
  DWORD other_thread_id() const { return other_thread_id_; }

  // Brings the first enabled, visible top-level window of |thread_id| to
  // the foreground. False when it has none.
  static bool SwitchToThreadWindow(DWORD thread_id);

 private:
  // With the mutex held: creates the file, or reads the holder's id.
  void TakeOrReadFile(const base::FilePath& path);

  base::win::ScopedHandle file_;
  DWORD other_thread_id_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_UI_INSTALLER_UI_LOCK_H_
