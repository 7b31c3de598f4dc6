/*
 * Defaults for stores without observers whose values are ready at once.
 */
#include "components/prefs/pref_store.h"

bool PrefStore::HasObservers() const {
  return false;
}

bool PrefStore::IsInitializationComplete() const {
  return true;
}
