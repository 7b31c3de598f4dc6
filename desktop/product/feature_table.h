// The product's built-in table of named features: for each, the builds in
// which it is on by default and the builds in which a feature switch may
// override it. A build is a channel row (user-agent name and stream number)
// whose masks are matched against each feature's bit sets.
//
// The first rows are the browser's features, the last ones the installer's;
// the installer registers its own with the feature list at start-up:
//
//   brivo::FeatureFlagTable::Get().RegisterInstallerFeatures(
//       base::FeatureList::GetInstance());

#ifndef DESKTOP_PRODUCT_FEATURE_TABLE_H_
#define DESKTOP_PRODUCT_FEATURE_TABLE_H_

#include <stddef.h>
#include <stdint.h>

#include "base/strings/string_piece.h"

namespace base {
class FeatureList;
}

namespace brivo {

struct FeatureChannel {
  const char* user_agent_name;
  int stream;
  uint32_t enabled_mask;
  uint32_t overridable_mask;
};

struct FeatureFlag {
  const char* name;
  uint32_t enabled_bits;
  uint32_t overridable_bits;
};

class FeatureFlagTable {
 public:
  // The built-in rows, for the build |user_agent_name| / |stream|.
  FeatureFlagTable(base::StringPiece user_agent_name, int stream);
  // Caller-owned rows that outlive the table; the last
  // |installer_feature_count| of |features| are the installer's.
  FeatureFlagTable(const FeatureChannel* channels,
                   size_t channel_count,
                   const FeatureFlag* features,
                   size_t feature_count,
                   size_t installer_feature_count,
                   base::StringPiece user_agent_name,
                   int stream);
  FeatureFlagTable(const FeatureFlagTable&) = delete;
  FeatureFlagTable& operator=(const FeatureFlagTable&) = delete;
  ~FeatureFlagTable();

  // The built-in table for this build: the branding "user_agent_name" and
  // the product's stream. Created on first use.
  static const FeatureFlagTable& Get();

  // Index of the first channel row with that name and stream; -1 when none.
  int FindChannel(base::StringPiece user_agent_name, int stream) const;

  // The masks of this build's channel row; both 0 when the build has none,
  // so every feature is off and none can be overridden.
  void GetChannelMasks(uint32_t* enabled_mask,
                       uint32_t* overridable_mask) const;

  // The first browser feature row named exactly |name|; null when none. The
  // installer rows are not searched.
  const FeatureFlag* Find(base::StringPiece name) const;

  // The installer feature rows, in table order.
  const FeatureFlag* GetInstallerFeatures(size_t* count) const;

  bool IsEnabledByDefault(const FeatureFlag& feature) const;
  bool IsOverridable(const FeatureFlag& feature) const;

  // Registers each installer feature, in table order, with its default and
  // overridability in this build.
  void RegisterInstallerFeatures(base::FeatureList* feature_list) const;

  size_t browser_feature_count() const {
    return feature_count_ - installer_feature_count_;
  }

 private:
  const FeatureChannel* const channels_;
  const size_t channel_count_;
  const FeatureFlag* const features_;
  const size_t feature_count_;
  const size_t installer_feature_count_;
  uint32_t enabled_mask_;
  uint32_t overridable_mask_;
};

}  // namespace brivo

#endif  // DESKTOP_PRODUCT_FEATURE_TABLE_H_
