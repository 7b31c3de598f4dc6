// The process-wide registry of named features.
//
// Each feature is registered with its default state and whether it may be
// overridden. Readers add override states (from the command line or from a
// list of "name@state" tokens); IsEnabled answers for a name:
//
//   base::FeatureList* features = base::FeatureList::GetInstance();
//   features->RegisterFeature("tab-groups", false, true);
//   base::CommandLineFeatureReader reader(*command_line);
//   features->ApplyReader(reader);
//   if (base::IsFeatureEnabled("tab-groups")) ...
//
// A feature switch is "--with-feature:<name>=on|off"; see
// command_line_feature_reader.h.

#ifndef BASE_FEATURES_FEATURE_LIST_H_
#define BASE_FEATURES_FEATURE_LIST_H_

#include <string>
#include <vector>

#include "base/strings/string_piece.h"

namespace base {

class CommandLine;

// The start of a feature switch's name: "with-feature:".
extern const char kFeatureSwitchPrefix[];

// One override: the feature's name and the state it asks for.
struct FeatureState {
  std::string name;
  bool enabled;
};

// A source of override states.
class FeatureReader {
 public:
  virtual ~FeatureReader() = default;
  // Appends the states this reader holds to |states|, in its own order.
  virtual void Read(std::vector<FeatureState>* states) const = 0;
};

class FeatureList {
 public:
  struct RegisteredFeature {
    std::string name;
    bool enabled_by_default;
    bool overridable;
  };

  FeatureList();
  FeatureList(const FeatureList&) = delete;
  FeatureList& operator=(const FeatureList&) = delete;
  ~FeatureList();

  // The process-wide list, created on first use (safe from any thread) and
  // destroyed by the at-exit manager when there is one.
  static FeatureList* GetInstance();

  // Appends a feature. IsEnabled uses the first registration of a name.
  void RegisterFeature(const std::string& name,
                       bool enabled_by_default,
                       bool overridable);

  // Lets |reader| append its override states. Overrides of names that are
  // not registered, or not overridable, are kept (they are handed on to
  // child processes) but logged, as they change nothing here.
  void ApplyReader(const FeatureReader& reader);

  // An unregistered name is disabled. A feature that is not overridable has
  // its default; otherwise the most recently added override decides, and
  // without one the default.
  bool IsEnabled(StringPiece name) const;

  // Appends "with-feature:<name>" with the value "on" or "off" to
  // |command_line| for every override state, in the order they were added,
  // so that a child process resolves every feature the same way.
  void AppendFeatureSwitches(CommandLine* command_line) const;

  bool reader_applied() const { return reader_applied_; }
  const std::vector<RegisteredFeature>& registered_features() const {
    return registered_features_;
  }
  const std::vector<FeatureState>& override_states() const {
    return override_states_;
  }

 private:
  const RegisteredFeature* FindRegistered(StringPiece name) const;

  std::vector<RegisteredFeature> registered_features_;
  std::vector<FeatureState> override_states_;
  bool reader_applied_;
};

// FeatureList::GetInstance()->IsEnabled(name).
bool IsFeatureEnabled(StringPiece name);

// "with-feature:" followed by |name|.
std::string MakeFeatureSwitchName(StringPiece name);

// The process-wide list's override states as feature switches.
void AppendFeatureSwitches(CommandLine* command_line);

}  // namespace base

#endif  // BASE_FEATURES_FEATURE_LIST_H_
