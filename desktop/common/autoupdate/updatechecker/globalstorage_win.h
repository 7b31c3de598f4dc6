// The Windows global storage: values of the product registry key under
// HKEY_CURRENT_USER, or, when this user may not write that key, the "GS"
// dictionary of the JSON file "au_global_storage". A named mutex, taken
// without waiting, serialises every access between threads and processes.

#ifndef DESKTOP_COMMON_AUTOUPDATE_UPDATECHECKER_GLOBALSTORAGE_WIN_H_
#define DESKTOP_COMMON_AUTOUPDATE_UPDATECHECKER_GLOBALSTORAGE_WIN_H_

#include <windows.h>

#include <atomic>
#include <string>

#include "base/strings/string16.h"
#include "base/synchronization/lock.h"
#include "base/win/scoped_handle.h"
#include "desktop/common/autoupdate/updatechecker/globalstorage.h"

namespace brivo {
namespace autoupdate {

extern const wchar_t kGlobalStorageMutexName[];
extern const wchar_t kGlobalStorageFileName[];

class GlobalStorageWin : public GlobalStorage {
 public:
  // |registry_key| under HKEY_CURRENT_USER; probes at once whether this user
  // may write it.
  GlobalStorageWin(const base::string16& registry_key,
                   const base::string16& mutex_name);
  GlobalStorageWin(const GlobalStorageWin&) = delete;
  GlobalStorageWin& operator=(const GlobalStorageWin&) = delete;
  ~GlobalStorageWin() override;

  // GlobalStorage:
  void Initialize(const base::string16& folder) override;
  int SetValue(const std::string& name, const std::string& value) override;
  int GetValue(const std::string& name, std::string* value) override;

  bool registry_denied() const { return registry_denied_; }
  const base::string16& fallback_path() const { return fallback_path_; }

 private:
  // Takes the access mutex without waiting: kSuccess when held.
  int AcquireMutex(bool log_errors);
  void ReleaseMutex();

  int SetFallbackValue(const std::string& name, const std::string& value);
  int GetFallbackValue(const std::string& name, std::string* value);
  int SetRegistryValue(const std::string& name, const std::string& value);
  int GetRegistryValue(const std::string& name, std::string* value);

  const base::string16 registry_key_;
  const base::string16 mutex_name_;

  base::Lock mutex_handle_lock_;
  base::win::ScopedHandle access_mutex_;  // Guarded by |mutex_handle_lock_|.
  base::string16 fallback_path_;
  std::atomic<bool> migrating_;
  bool registry_denied_;
  std::atomic<bool> registry_written_;
};

}  // namespace autoupdate
}  // namespace brivo

#endif  // DESKTOP_COMMON_AUTOUPDATE_UPDATECHECKER_GLOBALSTORAGE_WIN_H_
