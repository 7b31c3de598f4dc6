/*
 * Tests the build constants against their literal values. For a table of branding records given as
 * JSON, it checks that the major version and the four-part version follow the record's delta and
 * minor flag. Records with wrong value types, and text that is not JSON, are expected to give the
 * base values 38 and "38.0.2220.62".
 */
#include "desktop/product/product_info.h"

#include "desktop/product/branding_info.h"
#include "desktop/product/scoped_log_capture_for_testing.h"
#include "gtest/gtest.h"

namespace brivo {
namespace product {
namespace {

TEST(ProductInfoTest, BuildConstants) {
  EXPECT_EQ(51, GetChromiumMajorVersion());
  EXPECT_EQ("20160829_081744", GetBuildRequestTime());
  EXPECT_EQ(4, GetStreamId());
  EXPECT_EQ("Stable", GetChannelName());
  EXPECT_EQ("2220.62", GetInternalVersion());
  EXPECT_EQ(707725, GetBuildNumber());
  EXPECT_EQ(254045, GetBuildsetId());
  EXPECT_EQ("", GetCrashUserAgentSuffix());
}

TEST(ProductInfoTest, VersionFollowsTheBrandingRecord) {
  struct Case {
    const char* record;
    int major;
    const char* version;
  };
  const Case kCases[] = {
      {R"({"major_delta": 0, "use_chromium_major_for_minor": false})", 38,
       "38.0.2220.62"},
      {R"({"major_delta": 0, "use_chromium_major_for_minor": true})", 38,
       "38.51.2220.62"},
      {R"({"major_delta": 2})", 40, "40.0.2220.62"},
      {R"({"major_delta": -1, "use_chromium_major_for_minor": true})", 37,
       "37.51.2220.62"},
      // Wrong types and no record at all read as 0 and false.
      {R"({"major_delta": "2", "use_chromium_major_for_minor": "true"})", 38,
       "38.0.2220.62"},
      {"not json", 38, "38.0.2220.62"},
  };
  // Any log lines written while the records are parsed are collected here instead of being written
  // out; the test does not inspect them.
  ScopedLogCaptureForTesting log;
  for (const Case& c : kCases) {
    branding::BrandingInfo branding =
        branding::BrandingInfo::FromJson(c.record);
    EXPECT_EQ(c.major, GetMajorVersion(branding)) << c.record;
    EXPECT_EQ(c.version, GetVersion(branding)) << c.record;
  }
}

}  // namespace
}  // namespace product
}  // namespace brivo
