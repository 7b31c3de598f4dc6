/*
 * Keeps one installer UI per product and user by pairing a named mutex with a lock file in the
 * working folder. Acquire takes the mutex for at most ten seconds, then either creates the file
 * and writes this thread's id into it, or reads the id written by whoever already has it open. The
 * open handle in file_ is the lock, and closing it deletes the file. SwitchToThreadWindow later
 * uses the id that was read to bring that thread's window forward.
 */
#include "desktop/launcher/installer/ui/installer_ui_lock.h"

#include "base/logging.h"

namespace brivo {
namespace installer {

const wchar_t kInstallerUILockFileName[] = L"installer.lck";

namespace {

// 10000 ms (10 s). After a timeout Acquire goes on without the mutex.
const DWORD kMutexWaitMs = 10000;

struct ThreadWindowSearch {
  HWND found = nullptr;
};

// EnumThreadWindows callback: disabled or hidden windows are skipped by returning TRUE, which
// continues the enumeration.
BOOL CALLBACK SwitchToFirstWindow(HWND window, LPARAM lparam) {
  if (!::IsWindowEnabled(window) || !::IsWindowVisible(window))
    return TRUE;
  reinterpret_cast<ThreadWindowSearch*>(lparam)->found = window;
  ::SetForegroundWindow(window);
  // FALSE stops the enumeration at the first suitable window.
  return FALSE;
}

}  // namespace

InstallerUILock::InstallerUILock() : other_thread_id_(0) {}

InstallerUILock::~InstallerUILock() {
  Release();
}

// static
base::string16 InstallerUILock::GetMutexName(
    const base::string16& product_name) {
  return L"Local\\" + product_name + L"/Installer/UI_lock";
}

bool InstallerUILock::Acquire(const base::FilePath& working_folder,
                              const base::string16& product_name) {
  // Reset so that an id from an earlier call cannot make this call fail.
  other_thread_id_ = 0;
  LOG(INFO) << "Getting installer UI mutex";
  base::win::ScopedHandle mutex(
      ::CreateMutexW(nullptr, FALSE, GetMutexName(product_name).c_str()));
  if (!mutex.IsValid())
    PLOG(WARNING) << "Failed to create installer UI mutex.";
  // The mutex is held only around the lock file's check; should another
  // holder not let go, the file alone decides.
  const DWORD wait =
      mutex.IsValid() ? ::WaitForSingleObject(mutex.Get(), kMutexWaitMs)
                      : WAIT_FAILED;
  if (wait == WAIT_TIMEOUT)
    LOG(WARNING) << "The installer UI mutex was not let go";
  TakeOrReadFile(working_folder.Append(kInstallerUILockFileName));
  // WAIT_ABANDONED still gives this thread ownership, so the mutex is released in that case too;
  // after a timeout or failure it was never owned.
  if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED)
    ::ReleaseMutex(mutex.Get());
  // Zero means the file was created, or the existing one could not be read.
  return other_thread_id_ == 0 || other_thread_id_ == ::GetCurrentThreadId();
}

void InstallerUILock::TakeOrReadFile(const base::FilePath& path) {
  // Only one writer at a time. While another holder keeps the file open with read-only sharing,
  // this CREATE_ALWAYS open fails and the code below reads the file instead.
  file_.Set(::CreateFileW(path.value().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                          nullptr, CREATE_ALWAYS,
                          FILE_FLAG_DELETE_ON_CLOSE | FILE_ATTRIBUTE_NORMAL,
                          nullptr));
  if (file_.IsValid()) {
    const DWORD thread_id = ::GetCurrentThreadId();
    DWORD written = 0;
    if (!::WriteFile(file_.Get(), &thread_id, sizeof(thread_id), &written,
                     nullptr) ||
        written != sizeof(thread_id)) {
      PLOG(WARNING) << "Could not write the installer UI lock";
    }
    LOG(INFO) << "Obtained installer UI lock";
    return;
  }
  LOG(INFO) << "Didn't obtain installer UI lock";
  // The share mode has to allow the write and delete-on-close access the holder already has, or
  // this open fails too.
  base::win::ScopedHandle existing(::CreateFileW(
      path.value().c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD thread_id = 0;
  DWORD read = 0;
  // A file shorter than a DWORD, such as one created by a holder whose write failed, counts as
  // unreadable and leaves other_thread_id_ at 0.
  if (!existing.IsValid() ||
      !::ReadFile(existing.Get(), &thread_id, sizeof(thread_id), &read,
                  nullptr) ||
      read != sizeof(thread_id)) {
    LOG(WARNING) << "Existing installer UI lock file is invalid";
    return;
  }
  other_thread_id_ = thread_id;
}

void InstallerUILock::Release() {
  file_.Close();
}

// static
bool InstallerUILock::SwitchToThreadWindow(DWORD thread_id) {
  ThreadWindowSearch search;
  ::EnumThreadWindows(thread_id, &SwitchToFirstWindow,
                      reinterpret_cast<LPARAM>(&search));
  return search.found != nullptr;
}

}  // namespace installer
}  // namespace brivo
