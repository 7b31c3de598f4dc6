/*
 * Tests the environment wrapper against the real environment of the test process: set, get and
 * unset round trips, UTF-8 names and values, lookups in the other letter case, absent and empty
 * variables, and a long value. Every variable a test sets is removed again in TearDown, so tests
 * do not see each other's values.
 */
#include "base/environment.h"

#include <memory>
#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

class EnvironmentTest : public testing::Test {
 protected:
  void TearDown() override {
    for (const char* name : {"BRIVO_ENV_TEST", "brivo_env_lower",
                             "BRIVO_ENV_\xC3\x9C" "NI", "BRIVO_ENV_EMPTY",
                             "BRIVO_ENV_LONG"}) {
      env_->UnSetVar(name);
    }
  }

  std::unique_ptr<Environment> env_ = Environment::Create();
};

TEST_F(EnvironmentTest, SetGetUnset) {
  EXPECT_FALSE(env_->HasVar("BRIVO_ENV_TEST"));
  ASSERT_TRUE(env_->SetVar("BRIVO_ENV_TEST", "a value"));
  std::string value;
  EXPECT_TRUE(env_->GetVar("BRIVO_ENV_TEST", &value));
  EXPECT_EQ("a value", value);
  EXPECT_TRUE(env_->HasVar("BRIVO_ENV_TEST"));

  EXPECT_TRUE(env_->UnSetVar("BRIVO_ENV_TEST"));
  value = "unchanged";
  EXPECT_FALSE(env_->GetVar("BRIVO_ENV_TEST", &value));
  EXPECT_EQ("unchanged", value);
}

TEST_F(EnvironmentTest, NamesAndValuesAreUTF8) {
  const char kName[] = "BRIVO_ENV_\xC3\x9C" "NI";
  const std::string kValue = "gr\xC3\xBC\xC3\x9F \xE2\x98\x83";
  ASSERT_TRUE(env_->SetVar(kName, kValue));
  std::string value;
  EXPECT_TRUE(env_->GetVar(kName, &value));
  EXPECT_EQ(kValue, value);
}

TEST_F(EnvironmentTest, EitherLetterCaseFindsTheVariable) {
  ASSERT_TRUE(env_->SetVar("BRIVO_ENV_TEST", "upper"));
  ASSERT_TRUE(env_->SetVar("brivo_env_lower", "lower"));
  std::string path;
  ASSERT_TRUE(env_->GetVar("PATH", &path));

  struct Case {
    const char* name;
    const char* value;
  };
  // PATH is read first under its usual name so that the lookup of "path" can be compared with that
  // value.
  const Case kCases[] = {
      {"brivo_env_test", "upper"}, {"Brivo_Env_Test", "upper"},
      {"BRIVO_ENV_LOWER", "lower"}, {"bRIVO_ENV_LOWER", "lower"},
      {"path", path.c_str()},
  };
  for (const Case& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    std::string value;
    EXPECT_TRUE(env_->GetVar(test_case.name, &value));
    EXPECT_EQ(test_case.value, value);
  }
}

TEST_F(EnvironmentTest, AbsentOrEmpty) {
  ASSERT_TRUE(env_->SetVar("BRIVO_ENV_EMPTY", ""));
  // An empty value reads as absent. "1brivo..." and "_brivo..." start with no ASCII letter, so
  // they get no second lookup, and neither does the empty name.
  for (const char* name :
       {"BRIVO_ENV_EMPTY", "BRIVO_ENV_MISSING", "1brivo_env_missing",
        "_brivo_env_missing", ""}) {
    SCOPED_TRACE(name);
    std::string value = "unchanged";
    EXPECT_FALSE(env_->GetVar(name, &value));
    EXPECT_EQ("unchanged", value);
    EXPECT_FALSE(env_->HasVar(name));
  }
  EXPECT_FALSE(env_->SetVar("", "value"));
}

TEST_F(EnvironmentTest, LongValue) {
  // A 20003-character value that ends in a marker, so a read that stops early shows up in the
  // comparison.
  std::string long_value(20000, 'x');
  long_value += "end";
  ASSERT_TRUE(env_->SetVar("BRIVO_ENV_LONG", long_value));
  std::string value;
  EXPECT_TRUE(env_->GetVar("BRIVO_ENV_LONG", &value));
  EXPECT_EQ(long_value, value);
}

}  // namespace
}  // namespace base
