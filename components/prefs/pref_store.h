#ifndef COMPONENTS_PREFS_PREF_STORE_H_
#define COMPONENTS_PREFS_PREF_STORE_H_

#include <string>

#include "base/memory/ref_counted.h"

namespace base {
class Value;
}

// A read-only set of preferences addressed by dotted keys ("a.b.c").
class PrefStore : public base::RefCountedThreadSafe<PrefStore> {
 public:
  class Observer {
   public:
    virtual void OnPrefValueChanged(const std::string& key) = 0;
    // The store finished its initial read; |succeeded| is false when it
    // could not be read at all.
    virtual void OnInitializationCompleted(bool succeeded) = 0;

   protected:
    virtual ~Observer() {}
  };

  PrefStore() {}
  PrefStore(const PrefStore&) = delete;
  PrefStore& operator=(const PrefStore&) = delete;

  virtual void AddObserver(Observer* observer) {}
  virtual void RemoveObserver(Observer* observer) {}
  virtual bool HasObservers() const;
  // Whether the values are available; true unless a store says otherwise.
  virtual bool IsInitializationComplete() const;
  // Finds |key|; |result| (may be null) receives the value, which the store
  // keeps owning.
  virtual bool GetValue(const std::string& key,
                        const base::Value** result) const = 0;

 protected:
  friend class base::RefCountedThreadSafe<PrefStore>;
  virtual ~PrefStore() {}
};

#endif  // COMPONENTS_PREFS_PREF_STORE_H_
