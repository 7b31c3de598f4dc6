/*
 * Holds the registered features and the override states that readers append, and resolves a
 * feature name against both. Registration and readers only append to two vectors. Lookups scan
 * them linearly: the registrations from the front, so the first of a name counts, and the
 * overrides from the back, so the latest counts. The same override vector is written back out as
 * switches for a child process.
 */
#include "base/features/feature_list.h"

#include "base/command_line.h"
#include "base/lazy_instance.h"
#include "base/logging.h"

namespace base {

const char kFeatureSwitchPrefix[] = "with-feature:";

namespace {

// Created on the first call to GetInstance and shared by the free functions below.
LazyInstance<FeatureList> g_feature_list = LAZY_INSTANCE_INITIALIZER;

}  // namespace

FeatureList::FeatureList() : reader_applied_(false) {}

FeatureList::~FeatureList() = default;

// static
FeatureList* FeatureList::GetInstance() {
  return g_feature_list.Pointer();
}

void FeatureList::RegisterFeature(const std::string& name,
                                  bool enabled_by_default,
                                  bool overridable) {
  registered_features_.push_back({name, enabled_by_default, overridable});
}

void FeatureList::ApplyReader(const FeatureReader& reader) {
  reader_applied_ = true;
  // Only the states this reader appends are checked, so overrides from earlier readers are not
  // warned about again.
  const size_t first_new = override_states_.size();
  reader.Read(&override_states_);
  for (size_t i = first_new; i < override_states_.size(); ++i) {
    const FeatureState& state = override_states_[i];
    const RegisteredFeature* feature = FindRegistered(state.name);
    if (!feature) {
      LOG(WARNING) << "Override of unregistered feature \"" << state.name
                   << "\" has no effect";
    } else if (!feature->overridable) {
      LOG(WARNING) << "Feature \"" << state.name
                   << "\" cannot be overridden; keeping its default";
    }
  }
}

bool FeatureList::IsEnabled(StringPiece name) const {
  const RegisteredFeature* feature = FindRegistered(name);
  if (!feature) {
    LOG(WARNING) << "Feature \"" << name
                 << "\" is not registered; treating it as disabled";
    return false;
  }
  if (!feature->overridable)
    return feature->enabled_by_default;
  // Scanned from the back: after the tokens "x@1" and then "x@2", the first match found is the
  // disabled one.
  for (auto it = override_states_.rbegin(); it != override_states_.rend();
       ++it) {
    if (it->name == name)
      return it->enabled;
  }
  return feature->enabled_by_default;
}

void FeatureList::AppendFeatureSwitches(CommandLine* command_line) const {
  // Every state is written in the order it was added, including states IsEnabled ignores and
  // repeats of a name.
  for (const FeatureState& state : override_states_) {
    command_line->AppendSwitchASCII(MakeFeatureSwitchName(state.name),
                                    state.enabled ? "on" : "off");
  }
}

const FeatureList::RegisteredFeature* FeatureList::FindRegistered(
    StringPiece name) const {
  for (const RegisteredFeature& feature : registered_features_) {
    if (feature.name == name)
      return &feature;
  }
  return nullptr;
}

bool IsFeatureEnabled(StringPiece name) {
  return FeatureList::GetInstance()->IsEnabled(name);
}

std::string MakeFeatureSwitchName(StringPiece name) {
  std::string switch_name(kFeatureSwitchPrefix);
  switch_name.append(name.data(), name.size());
  return switch_name;
}

void AppendFeatureSwitches(CommandLine* command_line) {
  FeatureList::GetInstance()->AppendFeatureSwitches(command_line);
}

}  // namespace base
