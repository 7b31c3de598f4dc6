// Test helper: turns a feature on or off for the whole test process.

#ifndef TESTING_FEATURE_STATE_FOR_TESTING_H_
#define TESTING_FEATURE_STATE_FOR_TESTING_H_

#include <string>
#include <vector>

#include "base/features/feature_list.h"

namespace base {
namespace test {

// Registers |name| (off by default, overridable) unless it is registered
// already, then adds an override with |enabled|, which decides from now on.
inline void SetFeatureForTesting(const std::string& name, bool enabled) {
  class Reader : public FeatureReader {
   public:
    Reader(const std::string& name, bool enabled)
        : name_(name), enabled_(enabled) {}
    void Read(std::vector<FeatureState>* states) const override {
      states->push_back({name_, enabled_});
    }

   private:
    std::string name_;
    bool enabled_;
  };
  FeatureList* features = FeatureList::GetInstance();
  bool registered = false;
  for (const auto& feature : features->registered_features())
    registered |= feature.name == name;
  if (!registered)
    features->RegisterFeature(name, false, true);
  features->ApplyReader(Reader(name, enabled));
}

}  // namespace test
}  // namespace base

#endif  // TESTING_FEATURE_STATE_FOR_TESTING_H_
