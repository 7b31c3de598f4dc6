#ifndef COMPONENTS_PREFS_PREF_FILTER_H_
#define COMPONENTS_PREFS_PREF_FILTER_H_

#include <memory>
#include <string>

#include "base/callback.h"

namespace base {
class DictionaryValue;
}

// Optional hooks of a persistent store around loading, changing and
// serializing its values.
class PrefFilter {
 public:
  // Hands the filtered values back to the store; |schedule_write| asks it to
  // write them.
  using PostFilterOnLoadCallback =
      base::Callback<void(std::unique_ptr<base::DictionaryValue> prefs,
                          bool schedule_write)>;

  virtual ~PrefFilter() {}

  // Gets the values read from disk; must eventually run
  // |post_filter_on_load_callback| on the store's thread, at once or later.
  virtual void FilterOnLoad(
      const PostFilterOnLoadCallback& post_filter_on_load_callback,
      std::unique_ptr<base::DictionaryValue> pref_store_contents) = 0;
  // |path| changed.
  virtual void FilterUpdate(const std::string& path) = 0;
  // Sees the values just before they are serialized.
  virtual void FilterSerializeData(
      base::DictionaryValue* pref_store_contents) = 0;
};

#endif  // COMPONENTS_PREFS_PREF_FILTER_H_
