// Build constants of the product: version numbers, build identifiers and
// channel, and the product names taken from the branding record.

#ifndef DESKTOP_PRODUCT_PRODUCT_INFO_H_
#define DESKTOP_PRODUCT_PRODUCT_INFO_H_

#include <string>

namespace brivo {

namespace branding {
class BrandingInfo;
}

namespace product {

// The major version of the browser engine: 51.
int GetChromiumMajorVersion();
// "20160829_081744".
std::string GetBuildRequestTime();
// 4.
int GetStreamId();
// "Stable".
std::string GetChannelName();
// "2220.62".
std::string GetInternalVersion();
int GetBuildNumber();
int GetBuildsetId();

// 38 + the branding "major_delta".
int GetMajorVersion();
int GetMajorVersion(const branding::BrandingInfo& branding);

// "<major>.<minor>.2220.62": the minor number is the engine's major version
// when the branding says "use_chromium_major_for_minor", else 0.
std::string GetVersion();
std::string GetVersion(const branding::BrandingInfo& branding);

// Empty.
std::string GetCrashUserAgentSuffix();

// The branding "product_name", "visible_product_name" and
// "user_agent_name".
std::string GetProductName();
std::string GetVisibleProductName();
std::string GetUserAgentName();

}  // namespace product
}  // namespace brivo

#endif  // DESKTOP_PRODUCT_PRODUCT_INFO_H_
