// "k.bat", the uninstall's last resort: written into the install folder, it
// waits until the processes of the uninstall have ended, then deletes the
// files and folders the uninstall could not, and itself.
//
// The batch deletes exactly what it lists. cmd reads a batch file in the
// console's code page, so the file is written in the OEM code page and
// switches the console to it first; a path that code page cannot hold is
// written by its short name, and a path neither form holds exactly is left
// out (logged). "%" is doubled, every path is quoted, a listed file is
// deleted only when it is not a folder, and folders are removed children
// first, each only when empty.

#ifndef DESKTOP_LAUNCHER_INSTALLER_STEPS_UNINSTALL_BATCH_FILE_H_
#define DESKTOP_LAUNCHER_INSTALLER_STEPS_UNINSTALL_BATCH_FILE_H_

#include <windows.h>

#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/win/scoped_handle.h"

namespace brivo {
namespace installer {

extern const wchar_t kUninstallBatchFileName[];  // "k.bat"

struct UninstallBatch {
  UninstallBatch();
  UninstallBatch(const UninstallBatch& other);
  ~UninstallBatch();

  // The processes to wait for, in order (this process first).
  std::vector<DWORD> pids;
  std::vector<base::FilePath> files;
  // In any order; removed children first.
  std::vector<base::FilePath> folders;
  // Removed last when empty; none when empty.
  base::FilePath install_folder;
};

// The text of the batch file, in |code_page|, lines ended by "\r\n".
std::string MakeUninstallBatch(const UninstallBatch& batch, UINT code_page);

// Writes |text| as "k.bat" in |folder|, replacing one that is there. On
// failure no part of the file is left, and |error| (when given) is the
// system's error of the write.
bool WriteUninstallBatch(const base::FilePath& folder,
                         const std::string& text,
                         DWORD* error = nullptr);

// Starts "k.bat" of |folder| without a window and without waiting. cmd runs
// in |folder|, which the batch file relies on, and is given only the file's
// name, so no path passes through its command-line parsing. The process,
// when |process| is given.
bool StartUninstallBatch(const base::FilePath& folder,
                         base::win::ScopedHandle* process);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_STEPS_UNINSTALL_BATCH_FILE_H_
