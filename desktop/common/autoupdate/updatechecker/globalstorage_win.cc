/*
 * Keeps the shared named strings in the product registry key under HKEY_CURRENT_USER or, when the
 * constructor's probe met access denied, in the "GS" dictionary of a JSON fallback file. SetValue
 * and GetValue check the name, take a named mutex without waiting (kBusy if it is held), call the
 * registry or file helper, and release the mutex. Every file operation reopens the file through
 * FallbackStore, so each instance sees the others' writes. Initialize sets the file path and,
 * while the registry is writable and this instance has not yet written it, copies the file's
 * string entries into the registry.
 */
#include "desktop/common/autoupdate/updatechecker/globalstorage_win.h"

#include <memory>
#include <utility>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/memory/scoped_refptr.h"
#include "base/threading/sequenced_worker_pool.h"
#include "base/values.h"
#include "components/prefs/json_pref_store.h"
#include "desktop/launcher/installer/service/utils.h"

namespace brivo {
namespace autoupdate {

const wchar_t kGlobalStorageMutexName[] = L"tvrk_registry_mutex";
const wchar_t kGlobalStorageFileName[] = L"au_global_storage";

namespace {

const char kLogPrefix[] = "[AU] GS: ";
// The only top-level key this code reads or replaces; other top-level entries of the file are left
// as they are.
const char kDictionaryKey[] = "GS";
const char kPoolName[] = "GsTaskPool";

// Owns one registry key handle and closes it on scope exit, so every early return in the registry
// helpers still closes the key; Receive gives the Reg*Ex calls the slot to fill.
class ScopedHKey {
 public:
  ScopedHKey() = default;
  ScopedHKey(const ScopedHKey&) = delete;
  ScopedHKey& operator=(const ScopedHKey&) = delete;
  ~ScopedHKey() {
    if (key_)
      ::RegCloseKey(key_);
  }
  HKEY get() const { return key_; }
  HKEY* Receive() { return &key_; }

 private:
  HKEY key_ = nullptr;
};

// The fallback file opened as a preference store on its own one-thread pool.
// The store is read on construction; the pool is shut down (finishing any
// write) when the object goes.
class FallbackStore {
 public:
  // The file is opened and read synchronously in each construction, so nothing is cached between
  // calls and writes from other instances are seen.
  explicit FallbackStore(const base::string16& path)
      : pool_(new base::SequencedWorkerPool(1, kPoolName)) {
    const base::FilePath file(path);
    store_ = new JsonPrefStore(
        file, JsonPrefStore::GetTaskRunnerForFile(file, pool_.get()), nullptr);
    read_error_ = store_->ReadPrefs();
  }
  FallbackStore(const FallbackStore&) = delete;
  FallbackStore& operator=(const FallbackStore&) = delete;
  ~FallbackStore() { Close(); }

  // Whether the file was read, or is missing (an empty store).
  bool readable() const {
    return read_error_ == PersistentPrefStore::PREF_READ_ERROR_NONE ||
           read_error_ == PersistentPrefStore::PREF_READ_ERROR_NO_FILE;
  }
  bool writable() const { return store_ && !store_->ReadOnly(); }

  // The "GS" dictionary: kSuccess with null when absent, kFailure when the
  // entry is not a dictionary.
  int GetDictionary(const base::DictionaryValue** dictionary) const {
    *dictionary = nullptr;
    const base::Value* value = nullptr;
    // A file without "GS", including a missing file, gives success with a null dictionary, which
    // callers treat as having no entries.
    if (!store_->GetValue(kDictionaryKey, &value))
      return GlobalStorage::kSuccess;
    if (!value->IsType(base::Value::TYPE_DICTIONARY)) {
      LOG(ERROR) << kLogPrefix << "The fallback storage holds no dictionary";
      return GlobalStorage::kFailure;
    }
    *dictionary = static_cast<const base::DictionaryValue*>(value);
    return GlobalStorage::kSuccess;
  }

  void SetDictionary(std::unique_ptr<base::DictionaryValue> dictionary) {
    store_->SetValue(kDictionaryKey, std::move(dictionary),
                     WriteablePrefStore::DEFAULT_PREF_WRITE_FLAGS);
  }

  // Writes what is pending and waits until it is done.
  void Close() {
    // A null pool means Close already ran, so the destructor's call after an explicit Close does
    // nothing.
    if (!pool_)
      return;
    store_->CommitPendingWrite();
    store_ = nullptr;
    pool_->Shutdown(0);
    pool_ = nullptr;
  }

 private:
  scoped_refptr<base::SequencedWorkerPool> pool_;
  scoped_refptr<JsonPrefStore> store_;
  PersistentPrefStore::PrefReadError read_error_;
};

// Reads the string |name| of the "GS" dictionary of |store|; absent gives an
// empty |value|.
int ReadFallbackEntry(const FallbackStore& store,
                      const std::string& name,
                      std::string* value) {
  value->clear();
  const base::DictionaryValue* dictionary = nullptr;
  int result = store.GetDictionary(&dictionary);
  if (result != GlobalStorage::kSuccess || !dictionary)
    return result;
  const base::Value* entry = nullptr;
  // Without path expansion, a dotted name such as "b.c" is a single key, not a path into nested
  // dictionaries.
  if (!dictionary->GetWithoutPathExpansion(name, &entry))
    return GlobalStorage::kSuccess;
  // A non-string entry, e.g. {"name": 5}, fails the read; SetFallbackValue can still overwrite it.
  if (!entry->GetAsString(value)) {
    LOG(ERROR) << kLogPrefix << "The value " << name << " is not a string";
    return GlobalStorage::kFailure;
  }
  return GlobalStorage::kSuccess;
}

}  // namespace

// static
GlobalStorage* GlobalStorage::GetInstance() {
  // A function-local static: it is built on the first call, thread-safely under C++11, and
  // destroyed at exit, so the registry probe runs once per process.
  static GlobalStorageWin instance(installer::GetProductRegistryKey(),
                                   kGlobalStorageMutexName);
  return &instance;
}

GlobalStorageWin::GlobalStorageWin(const base::string16& registry_key,
                                   const base::string16& mutex_name)
    : registry_key_(registry_key),
      mutex_name_(mutex_name),
      migrating_(false),
      registry_denied_(false),
      registry_written_(false) {
  ScopedHKey key;
  const LONG result = ::RegOpenKeyExW(
      HKEY_CURRENT_USER, registry_key_.c_str(), 0,
      KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, key.Receive());
  // Because write rights are requested, a key that can be read but not written counts as denied.
  // Only access denied switches to the file; a key that does not exist yet gives
  // ERROR_FILE_NOT_FOUND and leaves the registry in use, because SetRegistryValue creates the key.
  registry_denied_ = result == ERROR_ACCESS_DENIED;
}

GlobalStorageWin::~GlobalStorageWin() = default;

int GlobalStorageWin::AcquireMutex(bool log_errors) {
  HANDLE mutex = nullptr;
  {
    // The handle is created once and then cached; the lock stops two threads from both creating
    // it.
    base::AutoLock lock(mutex_handle_lock_);
    if (!access_mutex_.IsValid()) {
      HANDLE created = ::CreateMutexW(nullptr, FALSE, mutex_name_.c_str());
      // When the mutex already exists with a descriptor that refuses full access, it is opened
      // with wait rights only.
      if (!created && ::GetLastError() == ERROR_ACCESS_DENIED)
        created = ::OpenMutexW(SYNCHRONIZE, FALSE, mutex_name_.c_str());
      access_mutex_.Set(created);
    }
    mutex = access_mutex_.Get();
  }
  if (!mutex) {
    if (log_errors)
      LOG(ERROR) << kLogPrefix << "Couldn't create an access mutex";
    return kFailure;
  }
  switch (::WaitForSingleObject(mutex, 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // Its last holder died: it is ours now.
      return kSuccess;
    case WAIT_TIMEOUT:
      if (log_errors)
        LOG(ERROR) << kLogPrefix << "Couldn't get hold on an access mutex";
      return kBusy;
    default:
      if (log_errors)
        LOG(ERROR) << kLogPrefix << "Waiting for the access mutex failed";
      return kFailure;
  }
}

void GlobalStorageWin::ReleaseMutex() {
  base::AutoLock lock(mutex_handle_lock_);
  ::ReleaseMutex(access_mutex_.Get());
}

void GlobalStorageWin::Initialize(const base::string16& folder) {
  fallback_path_ =
      base::FilePath(folder).Append(kGlobalStorageFileName).value();
  // Migration is skipped when the registry is denied (the file is then the store), when this
  // instance has already written the registry (its values are newer), or when no file exists.
  if (registry_denied_ || registry_written_ ||
      !base::PathExists(base::FilePath(fallback_path_))) {
    return;
  }

  // Copy the entries first: SetValue must not meet an open store.
  std::vector<std::pair<std::string, std::string>> entries;
  {
    FallbackStore store(fallback_path_);
    const base::DictionaryValue* dictionary = nullptr;
    if (!store.readable() ||
        store.GetDictionary(&dictionary) != kSuccess || !dictionary) {
      return;
    }
    for (base::DictionaryValue::Iterator it(*dictionary); !it.IsAtEnd();
         it.Advance()) {
      std::string value;
      // Only string entries move; e.g. from {"a": "1", "n": 5} only "a" reaches the registry.
      if (it.value().GetAsString(&value))
        entries.emplace_back(it.key(), value);
    }
  }

  // With migrating_ set, SetValue writes only to the registry and does not write the same values
  // back into the file.
  migrating_ = true;
  for (const auto& entry : entries)
    SetValue(entry.first, entry.second);
  migrating_ = false;
}

int GlobalStorageWin::SetValue(const std::string& name,
                               const std::string& value) {
  // The registry takes the name as a C string, so "a\0b" would be cut to "a"; such names are
  // refused.
  if (name.empty() || name.find('\0') != std::string::npos)
    return kInvalidArgument;
  int result = AcquireMutex(true);
  if (result != kSuccess)
    return result;

  // The file is written when the registry is denied, or, outside migration, whenever Initialize
  // has set a path and the file exists. The registry is written as well unless it is denied.
  const bool use_fallback =
      registry_denied_ ||
      (!migrating_ && !fallback_path_.empty() &&
       base::PathExists(base::FilePath(fallback_path_)));
  if (use_fallback) {
    result = SetFallbackValue(name, value);
    if (result != kSuccess)
      LOG(ERROR) << kLogPrefix << "Writing to a fallback storage failed";
    if (registry_denied_) {
      ReleaseMutex();
      return result;
    }
  }

  const int registry_result = SetRegistryValue(name, value);
  // A registry failure replaces the result. A file failure is kept even when the registry write
  // succeeds, so kSuccess means that every target was written.
  if (registry_result != kSuccess)
    result = registry_result;
  // A success stops later Initialize calls from migrating file values over newer registry values;
  // a failure clears the flag again.
  registry_written_ = result == kSuccess;
  ReleaseMutex();
  return result;
}

int GlobalStorageWin::GetValue(const std::string& name, std::string* value) {
  if (!value)
    return kInvalidArgument;
  value->clear();
  if (name.empty() || name.find('\0') != std::string::npos)
    return kInvalidArgument;
  // Reads pass false, so a busy or failed mutex is not logged.
  int result = AcquireMutex(false);
  if (result != kSuccess)
    return result;
  // The source depends only on the constructor's probe: with a writable registry the file is never
  // read here, even when it exists.
  result = registry_denied_ ? GetFallbackValue(name, value)
                            : GetRegistryValue(name, value);
  ReleaseMutex();
  return result;
}

int GlobalStorageWin::SetFallbackValue(const std::string& name,
                                       const std::string& value) {
  if (fallback_path_.empty())
    return kFailure;
  {
    FallbackStore store(fallback_path_);
    // A file that could not be read is kept as it is rather than replaced;
    // corrupt JSON was already moved aside by the store.
    if (!store.writable())
      return kFailure;
    const base::DictionaryValue* old_dictionary = nullptr;
    if (store.GetDictionary(&old_dictionary) != kSuccess)
      return kFailure;
    // The store's dictionary is const and owned by the store, so a deep copy is changed and then
    // set back whole.
    std::unique_ptr<base::DictionaryValue> dictionary(
        old_dictionary ? old_dictionary->CreateDeepCopy()
                       : std::unique_ptr<base::DictionaryValue>(
                             new base::DictionaryValue));
    if (value.empty()) {
      dictionary->RemoveWithoutPathExpansion(name, nullptr);
    } else {
      dictionary->SetWithoutPathExpansion(
          name, std::unique_ptr<base::Value>(new base::StringValue(value)));
    }
    store.SetDictionary(std::move(dictionary));
    // Close commits and waits, so the file is complete before it is read back below.
    store.Close();
  }
  // The store does not report write errors: read the file back.
  FallbackStore check(fallback_path_);
  std::string stored;
  if (!check.readable() ||
      ReadFallbackEntry(check, name, &stored) != kSuccess || stored != value) {
    return kFailure;
  }
  return kSuccess;
}

int GlobalStorageWin::GetFallbackValue(const std::string& name,
                                       std::string* value) {
  if (fallback_path_.empty())
    return kFailure;
  FallbackStore store(fallback_path_);
  // Any read error other than a missing file gives kFailure. A missing file is an empty store and
  // gives success with an empty value.
  if (!store.readable()) {
    LOG(ERROR) << kLogPrefix << "Reading the fallback storage failed";
    return kFailure;
  }
  return ReadFallbackEntry(store, name, value);
}

int GlobalStorageWin::SetRegistryValue(const std::string& name,
                                       const std::string& value) {
  // An empty value deletes the name. A key that cannot be opened has nothing to delete, so that
  // also counts as success.
  if (value.empty()) {
    ScopedHKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, registry_key_.c_str(), 0,
                        KEY_WRITE, key.Receive()) != ERROR_SUCCESS) {
      return kSuccess;
    }
    const LONG error = ::RegDeleteValueA(key.get(), name.c_str());
    if (error != ERROR_SUCCESS && error != ERROR_FILE_NOT_FOUND) {
      LOG(ERROR) << kLogPrefix << "Deleting reg value failed with: "
                 << logging::SystemErrorCodeToString(error);
      return kFailure;
    }
    return kSuccess;
  }

  ScopedHKey key;
  // RegCreateKeyExW opens the key or creates it, so the first write needs no prior setup.
  LONG error = ::RegCreateKeyExW(HKEY_CURRENT_USER, registry_key_.c_str(), 0,
                                 nullptr, 0, KEY_WRITE, nullptr, key.Receive(),
                                 nullptr);
  if (error != ERROR_SUCCESS) {
    LOG(ERROR) << kLogPrefix << "Creating reg key failed with: "
               << logging::SystemErrorCodeToString(error);
    return kFailure;
  }
  // The length leaves out the terminating NUL; GetRegistryValue strips any NUL that a writer did
  // store.
  error = ::RegSetValueExA(key.get(), name.c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(value.data()),
                           static_cast<DWORD>(value.size()));
  if (error != ERROR_SUCCESS) {
    LOG(ERROR) << kLogPrefix << "Setting reg value failed with: "
               << logging::SystemErrorCodeToString(error);
    return kFailure;
  }
  return kSuccess;
}

int GlobalStorageWin::GetRegistryValue(const std::string& name,
                                       std::string* value) {
  ScopedHKey key;
  LONG error = ::RegOpenKeyExW(HKEY_CURRENT_USER, registry_key_.c_str(), 0,
                               KEY_QUERY_VALUE, key.Receive());
  // A missing key means nothing has been stored yet: success with an empty value.
  if (error == ERROR_FILE_NOT_FOUND)
    return kSuccess;
  if (error != ERROR_SUCCESS)
    return kFailure;

  // The value may grow between the size query and the read: retry then.
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD type = REG_NONE;
    DWORD size = 0;
    // This first query passes no buffer and returns only the type and the byte size.
    error = ::RegQueryValueExA(key.get(), name.c_str(), nullptr, &type,
                               nullptr, &size);
    if (error == ERROR_FILE_NOT_FOUND)
      return kSuccess;
    if (error != ERROR_SUCCESS)
      return kFailure;
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
      LOG(ERROR) << kLogPrefix << "The reg value " << name
                 << " is not a string";
      return kFailure;
    }
    // The extra zeroed byte keeps the buffer NUL-ended even when the data has no NUL.
    std::vector<char> buffer(size + 1, '\0');
    error = ::RegQueryValueExA(key.get(), name.c_str(), nullptr, &type,
                               reinterpret_cast<BYTE*>(buffer.data()), &size);
    // The value grew between the two queries, so its size is asked again; after three attempts in
    // all the result is kFailure.
    if (error == ERROR_MORE_DATA)
      continue;
    if (error != ERROR_SUCCESS)
      return kFailure;
    if (type != REG_SZ && type != REG_EXPAND_SZ)
      return kFailure;
    // Writers other than this one may store the terminating NUL.
    while (size > 0 && buffer[size - 1] == '\0')
      --size;
    // E.g. a wide writer's "wide text" stored with its NUL arrives as 10 bytes and is trimmed to
    // the 9 text bytes.
    value->assign(buffer.data(), size);
    return kSuccess;
  }
  return kFailure;
}

}  // namespace autoupdate
}  // namespace brivo
