#ifndef COMPONENTS_PREFS_WRITEABLE_PREF_STORE_H_
#define COMPONENTS_PREFS_WRITEABLE_PREF_STORE_H_

#include <stdint.h>

#include <memory>
#include <string>

#include "components/prefs/pref_store.h"

namespace base {
class Value;
}

// A preference store that can be changed.
class WriteablePrefStore : public PrefStore {
 public:
  // Bits of the |flags| of the changing operations.
  enum PrefWriteFlags : uint32_t {
    DEFAULT_PREF_WRITE_FLAGS = 0,
    // The change alone schedules no write: it goes out with the next
    // ordinary write or when pending writes are committed.
    LOSSY_PREF_WRITE_FLAG = 1 << 1,
  };

  WriteablePrefStore() {}

  // Stores |value| (not null) at |key| and tells the observers, unless an
  // equal value is already there.
  virtual void SetValue(const std::string& key,
                        std::unique_ptr<base::Value> value,
                        uint32_t flags) = 0;
  virtual void RemoveValue(const std::string& key, uint32_t flags) = 0;
  // The stored value, to be changed in place; call ReportValueChanged after.
  virtual bool GetMutableValue(const std::string& key,
                               base::Value** result) = 0;
  virtual void ReportValueChanged(const std::string& key, uint32_t flags) = 0;
  // As SetValue, without telling the observers.
  virtual void SetValueSilently(const std::string& key,
                                std::unique_ptr<base::Value> value,
                                uint32_t flags) = 0;

 protected:
  ~WriteablePrefStore() override {}
};

#endif  // COMPONENTS_PREFS_WRITEABLE_PREF_STORE_H_
