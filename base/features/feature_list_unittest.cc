/*
 * Tests FeatureList together with its two readers. The tests cover which overrides take effect and
 * which are logged, precedence between overrides and between registrations, the switch round trip
 * to a child process, and the parsing rules for switches and "name@state" tokens. Log output is
 * captured through a message handler so that tests can count and inspect the warnings.
 */
#include "base/features/feature_list.h"

#include <memory>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/features/command_line_feature_reader.h"
#include "base/features/list_value_feature_reader.h"
#include "base/logging.h"
#include "base/values.h"
#include "gtest/gtest.h"

namespace base {
namespace {

struct LoggedLine {
  int severity;
  std::string file;
  int line;
  std::string message;
};
std::vector<LoggedLine>* g_logged = nullptr;

// Installed as the log handler. message_start marks where the message text begins after the log
// header, and the trailing newline is dropped so tests compare bare text. With no capture active,
// it returns false and leaves the line to normal logging.
bool CaptureLine(int severity,
                 const char* file,
                 int line,
                 size_t message_start,
                 const std::string& str) {
  if (!g_logged)
    return false;
  std::string message = str.substr(message_start);
  if (!message.empty() && message.back() == '\n')
    message.pop_back();
  g_logged->push_back({severity, file, line, message});
  return true;
}

// Collects the log lines written while it exists, instead of writing them.
class ScopedLogCapture {
 public:
  // The pointer is set before the handler is installed, and the destructor removes the handler
  // before clearing the pointer, so every captured line lands in this vector.
  ScopedLogCapture() {
    g_logged = &lines_;
    logging::SetLogMessageHandler(&CaptureLine);
  }
  ~ScopedLogCapture() {
    logging::SetLogMessageHandler(nullptr);
    g_logged = nullptr;
  }
  const std::vector<LoggedLine>& lines() const { return lines_; }

 private:
  std::vector<LoggedLine> lines_;
};

// Prepends a program name so that ParseFromString takes the first token as the program and the
// given arguments as switches.
CommandLine MakeCommandLine(const wchar_t* arguments) {
  CommandLine command_line(CommandLine::NO_PROGRAM);
  command_line.ParseFromString(std::wstring(L"installer.exe ") + arguments);
  return command_line;
}

std::unique_ptr<ListValue> MakeTokens(const std::vector<std::string>& tokens) {
  auto list = std::make_unique<ListValue>();
  for (const std::string& token : tokens)
    list->AppendString(token);
  return list;
}

class FeatureListTest : public testing::Test {
 protected:
  void ApplyTokens(const std::vector<std::string>& tokens) {
    features_.ApplyReader(ListValueFeatureReader(*MakeTokens(tokens)));
  }
  void ApplySwitches(const wchar_t* arguments) {
    features_.ApplyReader(CommandLineFeatureReader(MakeCommandLine(arguments)));
  }

  // Declared before features_, so capture covers everything the list logs during a test.
  ScopedLogCapture log_;
  FeatureList features_;
};

TEST_F(FeatureListTest, OverridesApplyOnlyToRegisteredOverridableFeatures) {
  features_.RegisterFeature("locked-on", true, false);
  features_.RegisterFeature("locked-off", false, false);
  features_.RegisterFeature("open-off", false, true);
  features_.RegisterFeature("open-on", true, true);
  features_.RegisterFeature("untouched", true, true);
  EXPECT_FALSE(features_.reader_applied());

  // Expected results: locked-on stays on and locked-off stays off despite their switches, since
  // neither is overridable. open-off has no value and so turns on, open-on is switched off, and
  // untouched keeps its default.
  ApplySwitches(
      L"--with-feature:locked-on=off --with-feature:locked-off=on "
      L"--with-feature:open-off --with-feature:open-on=off "
      L"--with-feature:ghost=on");

  EXPECT_TRUE(features_.reader_applied());
  EXPECT_TRUE(features_.IsEnabled("locked-on"));
  EXPECT_FALSE(features_.IsEnabled("locked-off"));
  EXPECT_TRUE(features_.IsEnabled("open-off"));
  EXPECT_FALSE(features_.IsEnabled("open-on"));
  EXPECT_TRUE(features_.IsEnabled("untouched"));
  // An override exists for it, but it is not registered.
  EXPECT_FALSE(features_.IsEnabled("ghost"));
  EXPECT_FALSE(features_.IsEnabled(""));
  // Names compare exactly.
  EXPECT_FALSE(features_.IsEnabled("Open-Off"));
}

TEST_F(FeatureListTest, IneffectiveOverridesAndUnknownNamesAreLogged) {
  features_.RegisterFeature("locked", true, false);
  // locked@2 targets a feature that is not overridable and ghost@1 a name that is not registered,
  // so ApplyReader warns twice. The query for an unregistered name then warns a third time, in
  // that order.
  ApplyTokens({"locked@2", "ghost@1"});
  features_.IsEnabled("nothing-such");
  ASSERT_EQ(3u, log_.lines().size());
  for (const LoggedLine& line : log_.lines())
    EXPECT_EQ(logging::LOG_WARNING, line.severity);
  EXPECT_NE(std::string::npos, log_.lines()[0].message.find("\"locked\""));
  EXPECT_NE(std::string::npos, log_.lines()[1].message.find("\"ghost\""));
  EXPECT_NE(std::string::npos,
            log_.lines()[2].message.find("\"nothing-such\""));
}

TEST_F(FeatureListTest, MostRecentOverrideWins) {
  features_.RegisterFeature("x", false, true);
  // Overrides from all readers share one list. x@2 after x@1 disables the feature, the later
  // switch enables it, and a further token disables it again.
  ApplyTokens({"x@1", "x@2"});
  EXPECT_FALSE(features_.IsEnabled("x"));
  ApplySwitches(L"--with-feature:x=on");
  EXPECT_TRUE(features_.IsEnabled("x"));
  ApplyTokens({"x@2"});
  EXPECT_FALSE(features_.IsEnabled("x"));
}

TEST_F(FeatureListTest, FirstRegistrationOfANameDecides) {
  // The second registration is never found. The feature therefore stays overridable with a default
  // of off, and the override turns it on.
  features_.RegisterFeature("twice", false, true);
  features_.RegisterFeature("twice", true, false);
  EXPECT_FALSE(features_.IsEnabled("twice"));
  ApplyTokens({"twice@1"});
  EXPECT_TRUE(features_.IsEnabled("twice"));
}

TEST_F(FeatureListTest, SwitchesGiveChildProcessTheSameStates) {
  const char* const kNames[] = {"a", "b", "c", "d", "locked"};
  features_.RegisterFeature("a", false, true);
  features_.RegisterFeature("b", true, true);
  features_.RegisterFeature("c", false, true);
  features_.RegisterFeature("d", true, true);
  features_.RegisterFeature("locked", true, false);
  // c is overridden on and then off, locked is overridden although it is not overridable, and d is
  // switched off by a second reader.
  ApplyTokens({"a@1", "b@2", "c@1", "c@2", "locked@2"});
  ApplySwitches(L"--with-feature:d=off");

  CommandLine child = MakeCommandLine(L"--backend");
  features_.AppendFeatureSwitches(&child);
  EXPECT_EQ(L"on", child.GetSwitchValueNative("with-feature:a"));
  // c is appended twice, on and then off, and the expected value is the later one.
  EXPECT_EQ(L"off", child.GetSwitchValueNative("with-feature:c"));

  // The child parses the written command line afresh.
  CommandLine parsed = MakeCommandLine(L"");
  parsed.ParseFromString(child.GetCommandLineString());
  FeatureList child_features;
  // The child registers the same features, because overrides act only on registered names.
  for (const auto& feature : features_.registered_features()) {
    child_features.RegisterFeature(feature.name, feature.enabled_by_default,
                                   feature.overridable);
  }
  child_features.ApplyReader(CommandLineFeatureReader(parsed));
  for (const char* name : kNames)
    EXPECT_EQ(features_.IsEnabled(name), child_features.IsEnabled(name))
        << name;
}

TEST(FeatureSwitchTest, SwitchName) {
  EXPECT_EQ("with-feature:tab-groups", MakeFeatureSwitchName("tab-groups"));
  EXPECT_EQ("with-feature:", MakeFeatureSwitchName(""));
}

TEST(CommandLineFeatureReaderTest, ReadsOnOffAndEmptyValuesInNameOrder) {
  ScopedLogCapture log;
  std::vector<FeatureState> states;
  // Expected order is by switch name: alpha, late, mid, zeta. The slash form of mid counts as a
  // switch. without-feature and feature do not start with the prefix, so they are skipped without
  // a log line.
  CommandLineFeatureReader(
      MakeCommandLine(L"--with-feature:zeta=off --with-feature:Alpha "
                      L"/with-feature:mid=on --without-feature:x=on "
                      L"--feature:y=on --with-feature:late=on"))
      .Read(&states);
  ASSERT_EQ(4u, states.size());
  EXPECT_EQ("alpha", states[0].name);  // Switch names are lower case.
  EXPECT_TRUE(states[0].enabled);
  EXPECT_EQ("late", states[1].name);
  EXPECT_TRUE(states[1].enabled);
  EXPECT_EQ("mid", states[2].name);
  EXPECT_TRUE(states[2].enabled);
  EXPECT_EQ("zeta", states[3].name);
  EXPECT_FALSE(states[3].enabled);
  EXPECT_TRUE(log.lines().empty());
}

TEST(CommandLineFeatureReaderTest, OtherValuesAreLoggedAndIgnored) {
  ScopedLogCapture log;
  std::vector<FeatureState> states;
  // Four rejects: an unknown word, "On" in the wrong case, a value that is not ASCII, and an empty
  // name.
  CommandLineFeatureReader(
      MakeCommandLine(L"--with-feature:x=maybe --with-feature:y=On "
                      L"--with-feature:z=\x00F6n --with-feature:=on"))
      .Read(&states);
  EXPECT_TRUE(states.empty());
  ASSERT_EQ(4u, log.lines().size());
  // The empty name sorts first.
  EXPECT_EQ("with-feature: names no feature; ignored",
            log.lines()[0].message);
  EXPECT_EQ(
      "with-feature:x has unhandled value: \"maybe\" did you mean \"on\" or "
      "\"off\"? Using default setting.",
      log.lines()[1].message);
  EXPECT_EQ(logging::LOG_WARNING, log.lines()[1].severity);
  EXPECT_NE(std::string::npos,
            log.lines()[1].file.find("command_line_feature_reader"));
  EXPECT_EQ(34, log.lines()[1].line);
  EXPECT_NE(std::string::npos, log.lines()[2].message.find("\"On\""));
  // Not ASCII: neither on nor off, and not taken for an empty value.
  EXPECT_NE(std::string::npos,
            log.lines()[3].message.find("\"\xC3\xB6n\""));
}

TEST(ListValueFeatureReaderTest, Tokens) {
  struct Case {
    const char* token;
    bool valid;
    const char* name;
    bool enabled;
  };
  // Whitespace around both parts is trimmed. The invalid tokens are states other than 1 and 2, a
  // missing or extra "@", an empty name or state, a state with trailing characters, and the empty
  // token.
  const Case kCases[] = {
      {"x@1", true, "x", true},
      {"x@2", true, "x", false},
      {" spaced-name @ 2 ", true, "spaced-name", false},
      {"x@3", false},
      {"x@0", false},
      {"x", false},
      {"x@1@2", false},
      {"x@", false},
      {"@1", false},
      {"x@one", false},
      {"x@1a", false},
      {"", false},
  };
  for (const Case& c : kCases) {
    FeatureState state{"unchanged", true};
    EXPECT_EQ(c.valid, ListValueFeatureReader::ParseToken(c.token, &state))
        << c.token;
    if (c.valid) {
      EXPECT_EQ(c.name, state.name) << c.token;
      EXPECT_EQ(c.enabled, state.enabled) << c.token;
    } else {
      EXPECT_EQ("unchanged", state.name) << c.token;
    }
  }
}

TEST(ListValueFeatureReaderTest, ReadKeepsOrderAndSkipsBadItems) {
  ScopedLogCapture log;
  // The list holds b@2, x@3, the integer 1, a@1 and b@1. The invalid token and the integer each
  // log once and are skipped, and both b states are kept in list order.
  std::unique_ptr<ListValue> tokens = MakeTokens({"b@2", "x@3"});
  tokens->AppendInteger(1);
  tokens->AppendString("a@1");
  tokens->AppendString("b@1");
  std::vector<FeatureState> states;
  ListValueFeatureReader(*tokens).Read(&states);
  ASSERT_EQ(3u, states.size());
  EXPECT_EQ("b", states[0].name);
  EXPECT_FALSE(states[0].enabled);
  EXPECT_EQ("a", states[1].name);
  EXPECT_EQ("b", states[2].name);
  EXPECT_TRUE(states[2].enabled);
  EXPECT_EQ(2u, log.lines().size());
}

TEST(ListValueFeatureReaderTest, MakeTokenRoundTrips) {
  FeatureState state;
  ASSERT_TRUE(ListValueFeatureReader::ParseToken(
      ListValueFeatureReader::MakeToken("installer-ui-stats", false), &state));
  EXPECT_EQ("installer-ui-stats", state.name);
  EXPECT_FALSE(state.enabled);
  EXPECT_EQ("y@1", ListValueFeatureReader::MakeToken("y", true));
}

TEST(FeatureListInstanceTest, ProcessWideListServesTheFreeFunctions) {
  FeatureList* features = FeatureList::GetInstance();
  ASSERT_TRUE(features);
  EXPECT_EQ(features, FeatureList::GetInstance());
  // The list is process-wide, so this test uses a feature name of its own.
  features->RegisterFeature("instance-test-feature", false, true);
  EXPECT_FALSE(IsFeatureEnabled("instance-test-feature"));
  features->ApplyReader(ListValueFeatureReader(
      *MakeTokens({"instance-test-feature@1"})));
  EXPECT_TRUE(IsFeatureEnabled("instance-test-feature"));

  CommandLine child(CommandLine::NO_PROGRAM);
  // The free function writes the process-wide list's overrides, so the child's switch reads "on".
  AppendFeatureSwitches(&child);
  EXPECT_EQ(L"on", child.GetSwitchValueNative(
                       MakeFeatureSwitchName("instance-test-feature")));
}

}  // namespace
}  // namespace base
