/*
 * Turns the feature switches of a command line into override states for FeatureList. Each switch
 * whose name starts with the feature prefix yields the rest of its name and a state decided by its
 * value. A switch with any other value, or with nothing after the prefix, is logged and skipped.
 */
#include "base/features/command_line_feature_reader.h"

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"

namespace base {

CommandLineFeatureReader::CommandLineFeatureReader(
    const CommandLine& command_line)
    : command_line_(command_line) {}

CommandLineFeatureReader::~CommandLineFeatureReader() = default;

void CommandLineFeatureReader::Read(std::vector<FeatureState>* states) const {
  const size_t prefix_length = StringPiece(kFeatureSwitchPrefix).size();
  for (const auto& entry : command_line_.GetSwitches()) {
    const std::string& switch_name = entry.first;
    if (!StartsWith(switch_name, kFeatureSwitchPrefix, CompareCase::SENSITIVE))
      continue;
    // For example, "with-feature:tab-groups" gives "tab-groups", and "with-feature:" gives an
    // empty name, which is checked below.
    std::string name = switch_name.substr(prefix_length);
    // A value that is not ASCII is neither "on" nor "off" (and must not be
    // mistaken for an empty value).
    const string16& native_value = entry.second;
    std::string value = IsStringASCII(native_value)
                            ? UTF16ToASCII(native_value)
                            : UTF16ToUTF8(native_value);
    bool enabled;
    if (value == "off") {
      enabled = false;
    } else if (value == "on" || value.empty()) {
      enabled = true;
    } else {
      LOG(WARNING) << switch_name << " has unhandled value: \"" << value
                   << "\" did you mean \"on\" or \"off\"? "
                   << "Using default setting.";
      continue;
    }
    // The value is checked before the name, so "with-feature:=maybe" is logged for its value
    // rather than for its missing name.
    if (name.empty()) {
      LOG(WARNING) << switch_name << " names no feature; ignored";
      continue;
    }
    states->push_back({name, enabled});
  }
}

}  // namespace base
