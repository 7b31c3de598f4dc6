// Reads feature overrides from the switches "with-feature:<name>" of a
// command line: the value "on" or no value enables the feature, "off"
// disables it, and any other value is logged and ignored.

#ifndef BASE_FEATURES_COMMAND_LINE_FEATURE_READER_H_
#define BASE_FEATURES_COMMAND_LINE_FEATURE_READER_H_

#include <vector>

#include "base/command_line.h"
#include "base/features/feature_list.h"

namespace base {

class CommandLineFeatureReader : public FeatureReader {
 public:
  explicit CommandLineFeatureReader(const CommandLine& command_line);
  ~CommandLineFeatureReader() override;

  // Appends one state per feature switch, in switch-name order. Switch names
  // are lower case, so the feature names read here are too.
  void Read(std::vector<FeatureState>* states) const override;

 private:
  const CommandLine command_line_;
};

}  // namespace base

#endif  // BASE_FEATURES_COMMAND_LINE_FEATURE_READER_H_
