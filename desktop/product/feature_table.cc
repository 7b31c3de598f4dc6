/*
 * Holds the built-in channel and feature rows and the FeatureFlagTable that evaluates them for one
 * build. Construction picks the first channel row whose stream and user-agent name match and
 * copies its two masks. Every later query ANDs those masks with a feature row's bits, so a feature
 * is on, or overridable, when it shares at least one bit with the build's mask. The features form
 * one array whose trailing installer_feature_count_ rows belong to the installer. Find searches
 * only the leading browser rows, while GetInstallerFeatures and RegisterInstallerFeatures use only
 * the trailing ones. Get builds a single table on its first call.
 */
#include "desktop/product/feature_table.h"

#include <iterator>

#include "base/features/feature_list.h"
#include "base/logging.h"
#include "desktop/product/branding_info.h"
#include "desktop/product/product_info.h"

namespace brivo {

namespace {

// Channel bits: 0x1 the product's stream 2 only, 0x2 the product in every
// stream, 0x4 the white-label build.
const FeatureChannel kChannels[] = {
    {"Brivo", 2, 0x3, 0x3},
    {"Brivo", 3, 0x2, 0x2},
    {"Brivo", 4, 0x2, 0x2},
    {"Kestrel", 2, 0x4, 0x4},
    {"Kestrel", 3, 0x4, 0x4},
    {"Kestrel", 4, 0x4, 0x4},
};

// Row bits use the channel bits above. 0xfffb has every low bit except 0x4, so such a feature is
// on in every product build and off in the white-label build; overridable 0x3 leaves it
// overridable only in product builds. An enabled value of 0x0 is off in every build. For example,
// alternative-crash-logging {0x0, 0x3} is always off but product builds may override it. Browser
// rows must precede the installer rows.
const FeatureFlag kFeatures[] = {
    // Browser features.
    {"tab-hibernation", 0xfffb, 0x3},
    {"speed-dial-thumbnails", 0xffff, 0x0},
    {"speed-dial-suggestions", 0xfffb, 0x3},
    {"tab-cycler", 0xfffb, 0x3},
    {"tab-preview-tooltips", 0xfffb, 0x3},
    {"tab-stacking", 0xfffb, 0x3},
    {"visual-tab-groups", 0xfffb, 0x3},
    {"sidebar-panels", 0xfffb, 0x3},
    {"sidebar-messengers", 0xfffb, 0x3},
    {"sidebar-music-player", 0xfffb, 0x3},
    {"built-in-ad-blocker", 0xfffb, 0x3},
    {"tracker-blocker", 0xfffb, 0x3},
    {"cookie-dialog-blocker", 0xfffb, 0x3},
    {"crypto-wallet", 0x0, 0x3},
    {"built-in-vpn", 0x2, 0x3},
    {"battery-saver", 0xfffb, 0x3},
    {"video-popout", 0xfffb, 0x3},
    {"video-popout-controls", 0xfffb, 0x3},
    {"snapshot-tool", 0xfffb, 0x3},
    {"snapshot-full-page", 0xfffb, 0x3},
    {"flow-sync", 0xfffb, 0x0},
    {"flow-qr-pairing", 0xfffb, 0x1},
    {"reader-mode", 0xfffb, 0x3},
    {"reader-mode-fonts", 0xfffb, 0x3},
    {"instant-search", 0xfffb, 0x3},
    {"search-pictograms", 0xfffb, 0x3},
    {"address-bar-suggestions", 0xfffb, 0x3},
    {"address-bar-translate", 0xfffb, 0x3},
    {"currency-converter", 0xfffb, 0x3},
    {"unit-converter", 0xfffb, 0x3},
    {"time-zone-converter", 0xfffb, 0x3},
    {"page-translation", 0xfffb, 0x3},
    {"news-feed", 0xfffb, 0x3},
    {"news-feed-personalization", 0x1, 0x3},
    {"pinboards", 0xfffb, 0x3},
    {"easy-files", 0xfffb, 0x3},
    {"easy-setup", 0xfffb, 0x3},
    {"workspaces", 0xfffb, 0x3},
    {"workspace-icons", 0xfffb, 0x3},
    {"tab-islands", 0xfffb, 0x3},
    {"tab-islands-auto", 0x1, 0x3},
    {"split-screen", 0x3, 0x3},
    {"lucid-mode", 0x1, 0x1},
    {"dark-web-pages", 0xfffb, 0x3},
    {"wallpaper-gallery", 0xfffb, 0x3},
    {"animated-wallpapers", 0x1, 0x3},
    {"themes-store", 0xfffb, 0x3},
    {"theme-accent-from-wallpaper", 0xfffb, 0x3},
    {"keyboard-shortcuts-editor", 0xfffb, 0x3},
    {"mouse-gestures", 0xfffb, 0x3},
    {"rocker-gestures", 0xfffb, 0x3},
    {"search-in-tabs", 0xfffb, 0x3},
    {"recently-closed-panel", 0xfffb, 0x3},
    {"bookmarks-bar-folders", 0xfffb, 0x3},
    {"bookmark-sync", 0xfffb, 0x3},
    {"history-search", 0xfffb, 0x3},
    {"download-manager-panel", 0xfffb, 0x3},
    {"download-resume", 0xfffb, 0x3},
    {"password-manager", 0xfffb, 0x3},
    {"password-breach-check", 0xfffb, 0x3},
    {"autofill-addresses", 0xfffb, 0x3},
    {"autofill-cards", 0xfffb, 0x3},
    {"private-window-search", 0xfffb, 0x3},
    {"private-window-vpn", 0xfffb, 0x3},
    {"fraud-protection", 0xffff, 0x0},
    {"malware-protection", 0xffff, 0x0},
    {"https-upgrade", 0x7, 0x7},
    {"dns-over-https", 0x0, 0x7},
    {"startup-boost", 0x0, 0x3},
    {"memory-saver", 0x7, 0x7},
    {"background-tab-throttling", 0xfffb, 0x3},
    {"gpu-rasterization", 0xffff, 0x3},
    {"hardware-video-decoding", 0xffff, 0x3},
    {"smooth-scrolling", 0xffff, 0x7},
    {"pdf-annotations", 0xfffb, 0x3},
    {"pdf-dark-mode", 0x1, 0x3},
    {"spell-check-suggestions", 0xfffb, 0x3},
    {"grammar-check", 0x0, 0x3},
    {"text-to-speech", 0xfffb, 0x3},
    {"live-captions", 0x1, 0x3},
    {"image-search", 0xfffb, 0x3},
    {"context-menu-search", 0xfffb, 0x3},
    {"quick-notes", 0xfffb, 0x3},
    {"clipboard-history", 0x0, 0x3},
    {"screen-recorder", 0x0, 0x3},
    {"gaming-corner", 0x0, 0x3},
    {"price-tracker", 0x0, 0x3},
    {"coupon-finder", 0x0, 0x1},
    {"shopping-assistant", 0x0, 0x3},
    {"ai-assistant", 0x1, 0x3},
    {"ai-page-summary", 0x0, 0x1},
    {"welcome-tour", 0x3, 0x3},
    {"default-browser-prompt", 0x3, 0x3},
    {"rate-us-prompt", 0x3, 0x0},
    {"survey-invitations", 0x1, 0x1},
    {"usage-statistics-upload", 0xffff, 0x0},
    {"crash-upload-consent", 0xffff, 0x0},
    {"update-notifications", 0x7, 0x7},
    {"silent-updates", 0x4, 0x0},
    {"extension-store-link", 0xfffb, 0x3},
    {"extension-toolbar-menu", 0xfffb, 0x3},
    {"partner-speed-dials", 0x7, 0x3},
    {"partner-bookmarks", 0x7, 0x3},
    {"partner-search-engine", 0x4, 0x4},
    {"white-label-start-page", 0x4, 0x0},
    {"white-label-sync", 0x4, 0x0},
    {"legacy-ui-fallback", 0x0, 0x7},
    {"experimental-web-platform", 0x0, 0x1},
    {"alternative-crash-logging", 0x0, 0x3},
    // Installer features.
    {"installer-experiment-test", 0x0, 0x7},
    {"installer-ui-stats", 0x3, 0x7},
    {"installer-hide-from-program-and-features", 0x0, 0x7},
    {"installer-pref-default-overrides-support", 0x3, 0x7},
};

// The split between browser and installer rows is by position only, so this must equal the number
// of rows after the "Installer features." marker.
const size_t kInstallerFeatureCount = 4;

// Adding or removing a row without updating this total fails to compile. The unit test separately
// expects 109 browser rows.
static_assert(std::size(kFeatures) == 113, "109 browser and 4 installer rows");

}  // namespace

// Delegates to the general constructor with the built-in arrays, which have static storage and so
// outlive any table.
FeatureFlagTable::FeatureFlagTable(base::StringPiece user_agent_name,
                                   int stream)
    : FeatureFlagTable(kChannels,
                       std::size(kChannels),
                       kFeatures,
                       std::size(kFeatures),
                       kInstallerFeatureCount,
                       user_agent_name,
                       stream) {}

// installer_feature_count is clamped to feature_count so that browser_feature_count(), an unsigned
// subtraction, cannot wrap. For example, 5 installer rows over 3 features becomes 3, leaving 0
// browser rows. Both masks start at 0 and stay 0 when no channel matches.
FeatureFlagTable::FeatureFlagTable(const FeatureChannel* channels,
                                   size_t channel_count,
                                   const FeatureFlag* features,
                                   size_t feature_count,
                                   size_t installer_feature_count,
                                   base::StringPiece user_agent_name,
                                   int stream)
    : channels_(channels),
      channel_count_(channel_count),
      features_(features),
      feature_count_(feature_count),
      installer_feature_count_(installer_feature_count <= feature_count
                                   ? installer_feature_count
                                   : feature_count),
      enabled_mask_(0),
      overridable_mask_(0) {
  // The channel is looked up once, here; the masks are never re-derived afterwards.
  int channel = FindChannel(user_agent_name, stream);
  if (channel < 0) {
    LOG(WARNING) << "No feature channel for user-agent name \""
                 << user_agent_name << "\" and stream " << stream
                 << "; every feature is off and none can be overridden";
    // With both masks still 0, IsEnabledByDefault and IsOverridable return false for every row.
    return;
  }
  enabled_mask_ = channels_[channel].enabled_mask;
  overridable_mask_ = channels_[channel].overridable_mask;
}

FeatureFlagTable::~FeatureFlagTable() = default;

// static
const FeatureFlagTable& FeatureFlagTable::Get() {
  // Built once, on the first call, from the branding name and the product stream, then shared by
  // all callers. A missing-channel warning is logged only at that first call.
  static const FeatureFlagTable table(branding::GetUserAgentName(),
                                      product::GetStreamId());
  return table;
}

int FeatureFlagTable::FindChannel(base::StringPiece user_agent_name,
                                  int stream) const {
  // Linear scan in array order. The first row with an equal stream and an exactly equal,
  // case-sensitive name wins, so a later duplicate row is never used.
  for (size_t i = 0; i < channel_count_; ++i) {
    if (channels_[i].stream == stream &&
        user_agent_name == channels_[i].user_agent_name) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void FeatureFlagTable::GetChannelMasks(uint32_t* enabled_mask,
                                       uint32_t* overridable_mask) const {
  *enabled_mask = enabled_mask_;
  *overridable_mask = overridable_mask_;
}

const FeatureFlag* FeatureFlagTable::Find(base::StringPiece name) const {
  // Only indexes below browser_feature_count() are scanned, so installer names return null. Names
  // must match exactly, including case and trailing spaces.
  for (size_t i = 0; i < browser_feature_count(); ++i) {
    if (name == features_[i].name)
      return &features_[i];
  }
  return nullptr;
}

const FeatureFlag* FeatureFlagTable::GetInstallerFeatures(
    size_t* count) const {
  *count = installer_feature_count_;
  // The installer rows start right after the browser rows. When the count is 0 this points one
  // past the last row and must not be dereferenced.
  return features_ + browser_feature_count();
}

bool FeatureFlagTable::IsEnabledByDefault(const FeatureFlag& feature) const {
  // Any shared bit is enough. With the product stream-4 mask 0x2, bits 0xfffb give 0x2, so the
  // feature is on; bits 0x1 give 0, so it is off.
  return (enabled_mask_ & feature.enabled_bits) != 0;
}

// For example, the white-label overridable mask 0x4 against bits 0x3 gives 0, so the feature is
// locked.
bool FeatureFlagTable::IsOverridable(const FeatureFlag& feature) const {
  return (overridable_mask_ & feature.overridable_bits) != 0;
}

void FeatureFlagTable::RegisterInstallerFeatures(
    base::FeatureList* feature_list) const {
  size_t count = 0;
  const FeatureFlag* features = GetInstallerFeatures(&count);
  // Registration follows table order, and each call gets this build's default and overridability
  // for that row.
  for (size_t i = 0; i < count; ++i) {
    feature_list->RegisterFeature(features[i].name,
                                  IsEnabledByDefault(features[i]),
                                  IsOverridable(features[i]));
  }
}

}  // namespace brivo
