#ifndef COMPONENTS_PREFS_PERSISTENT_PREF_STORE_H_
#define COMPONENTS_PREFS_PERSISTENT_PREF_STORE_H_

#include <memory>

#include "components/prefs/writeable_pref_store.h"

// A writeable preference store kept in a file.
class PersistentPrefStore : public WriteablePrefStore {
 public:
  // Results of reading the file.
  enum PrefReadError {
    PREF_READ_ERROR_NONE = 0,
    // Not JSON; the file was moved aside.
    PREF_READ_ERROR_JSON_PARSE = 1,
    // The JSON root is not a dictionary.
    PREF_READ_ERROR_JSON_TYPE = 2,
    PREF_READ_ERROR_ACCESS_DENIED = 3,
    PREF_READ_ERROR_FILE_OTHER = 4,
    PREF_READ_ERROR_FILE_LOCKED = 5,
    // No file yet (first run).
    PREF_READ_ERROR_NO_FILE = 6,
    // Not JSON again: a moved-aside file already existed.
    PREF_READ_ERROR_JSON_REPEAT = 7,
    PREF_READ_ERROR_FILE_NOT_SPECIFIED = 9,
    // A pref filter still works on the values read.
    PREF_READ_ERROR_ASYNCHRONOUS_TASK_INCOMPLETE = 10,
  };

  // Told about a read error once the store is initialised.
  class ReadErrorDelegate {
   public:
    virtual ~ReadErrorDelegate() {}
    virtual void OnError(PrefReadError read_error) = 0;
  };

  PersistentPrefStore() {}

  // Whether the store refuses to write its file (set by some read errors).
  virtual bool ReadOnly() const = 0;
  virtual PrefReadError GetReadError() const = 0;
  // Reads the file on the calling thread.
  virtual PrefReadError ReadPrefs() = 0;
  // Reads the file in the background; |error_delegate| may be null.
  virtual void ReadPrefsAsync(
      std::unique_ptr<ReadErrorDelegate> error_delegate) = 0;
  // Writes a pending change now.
  virtual void CommitPendingWrite() = 0;
  // Turns pending lossy changes into a scheduled write.
  virtual void SchedulePendingLossyWrites() = 0;
  virtual void ClearMutableValues() = 0;

 protected:
  ~PersistentPrefStore() override {}
};

#endif  // COMPONENTS_PREFS_PERSISTENT_PREF_STORE_H_
