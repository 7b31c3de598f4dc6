/*
 * Serves fixed build constants and derives the product's version numbers from them and a branding
 * record. The major version is a base of 38 plus the record's delta. The four-part version joins
 * that major, a minor that is either 0 or the major part of kChromiumVersion, and the two internal
 * numbers. The overloads without arguments read BrandingInfo::Get(), and the three name functions
 * pass the branding values straight through.
 */
#include "desktop/product/product_info.h"

#include "base/strings/string_number_conversions.h"
#include "base/strings/string_piece.h"
#include "base/strings/stringprintf.h"
#include "desktop/product/branding_info.h"

namespace brivo {
namespace product {

namespace {

const char kChromiumVersion[] = "51.0.2704.106";
const char kBuildRequestTime[] = "20160829_081744";
const int kStreamId = 4;
const char kChannelName[] = "Stable";
const int kBaseMajorVersion = 38;
const int kInternalMajor = 2220;
const int kInternalMinor = 62;
const int kBuildNumber = 707725;
const int kBuildsetId = 254045;

}  // namespace

int GetChromiumMajorVersion() {
  base::StringPiece version(kChromiumVersion);
  int major = 0;
  // The major part is the text before the first dot, so "51.0.2704.106" gives "51" and then 51.
  // With no dot, find gives npos and the whole string is parsed.
  base::StringToInt(version.substr(0, version.find('.')), &major);
  return major;
}

std::string GetBuildRequestTime() {
  return kBuildRequestTime;
}

int GetStreamId() {
  return kStreamId;
}

std::string GetChannelName() {
  return kChannelName;
}

std::string GetInternalVersion() {
  return base::StringPrintf("%d.%d", kInternalMajor, kInternalMinor);
}

int GetBuildNumber() {
  return kBuildNumber;
}

int GetBuildsetId() {
  return kBuildsetId;
}

int GetMajorVersion() {
  return GetMajorVersion(branding::BrandingInfo::Get());
}

int GetMajorVersion(const branding::BrandingInfo& branding) {
  return kBaseMajorVersion + branding.GetMajorDelta();
}

std::string GetVersion() {
  return GetVersion(branding::BrandingInfo::Get());
}

std::string GetVersion(const branding::BrandingInfo& branding) {
  // With delta 2 and the flag set, the result is "40.51.2220.62"; with the flag clear, it is
  // "40.0.2220.62".
  int minor = branding.UseChromiumMajorForMinor() ? GetChromiumMajorVersion()
                                                  : 0;
  return base::StringPrintf("%d.%d.%d.%d", GetMajorVersion(branding), minor,
                            kInternalMajor, kInternalMinor);
}

std::string GetCrashUserAgentSuffix() {
  return std::string();
}

std::string GetProductName() {
  return branding::GetProductName();
}

std::string GetVisibleProductName() {
  return branding::GetVisibleProductName();
}

std::string GetUserAgentName() {
  return branding::GetUserAgentName();
}

}  // namespace product
}  // namespace brivo
