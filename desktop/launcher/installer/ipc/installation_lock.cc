/*
 * Keeps the installation's named mutex owned by this process from a thread of its own. Start opens
 * or creates the mutex and a manual-reset stop event, then hands both handles to a Holder thread.
 * The Holder waits on both handles. Once it owns the mutex, it waits on the stop event alone and
 * releases the mutex from the same thread that took it. The destructor signals the stop event and
 * joins the thread, so the mutex is released, or the queueing abandoned, before the lock is gone.
 */
#include "desktop/launcher/installer/ipc/installation_lock.h"

#include <windows.h>

#include <utility>

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "base/threading/simple_thread.h"
#include "desktop/launcher/installer/service/utils.h"

namespace brivo {
namespace installer {

base::string16 GetInstallerMutexName(const base::string16& installation_id) {
  return GetKernelObjectName(installation_id, L"Brivo/Installer", true);
}

// Queues for the mutex, then holds it until told to stop. A mutex can only
// be let go of by the thread that took it.
class InstallationLock::Holder : public base::SimpleThread {
 public:
  Holder(base::win::ScopedHandle mutex, base::win::ScopedHandle stop)
      : base::SimpleThread("Installation lock"),
        mutex_(std::move(mutex)),
        stop_(std::move(stop)) {}

  void Stop() { ::SetEvent(stop_.Get()); }

  void Run() override {
    // The stop event comes first. When both handles are signalled at once, the wait reports index
    // 0 and leaves the mutex untaken.
    const HANDLE handles[] = {stop_.Get(), mutex_.Get()};
    const DWORD wait = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (wait == WAIT_OBJECT_0)
      return;
    // WAIT_ABANDONED_0 + 1 means the previous owner ended without releasing the mutex. This thread
    // still owns it then, which is how it passes on from a killed process.
    if (wait != WAIT_OBJECT_0 + 1 && wait != WAIT_ABANDONED_0 + 1) {
      PLOG(ERROR) << "Cannot wait for the installation's mutex";
      return;
    }
    VLOG(1) << "Holding the installation's mutex";
    ::WaitForSingleObject(stop_.Get(), INFINITE);
    ::ReleaseMutex(mutex_.Get());
  }

 private:
  const base::win::ScopedHandle mutex_;
  const base::win::ScopedHandle stop_;
};

InstallationLock::InstallationLock() = default;

InstallationLock::~InstallationLock() {
  // Null when Start was never called or failed, so there is no thread to stop.
  if (holder_) {
    holder_->Stop();
    holder_->Join();
  }
}

bool InstallationLock::Start(const base::string16& installation_id) {
  // Start may succeed only once per lock.
  DCHECK(!holder_);
  const base::string16 name = GetInstallerMutexName(installation_id);
  // Opens the front end's mutex; makes it when the front end is gone.
  base::win::ScopedHandle mutex(::CreateMutexW(nullptr, FALSE, name.c_str()));
  // Manual reset, so a Stop made before either of Run's waits stays signalled and still ends that
  // wait.
  base::win::ScopedHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!mutex.IsValid() || !stop.IsValid()) {
    PLOG(ERROR) << "Cannot open the installation's mutex "
                << base::UTF16ToUTF8(name);
    return false;
  }
  std::unique_ptr<Holder> holder(
      new Holder(std::move(mutex), std::move(stop)));
  // On failure, holder is destroyed here and its handles close without the mutex ever being waited
  // on.
  if (!holder->Start()) {
    LOG(ERROR) << "Cannot start queueing for the installation's mutex";
    return false;
  }
  holder_ = std::move(holder);
  return true;
}

}  // namespace installer
}  // namespace brivo
