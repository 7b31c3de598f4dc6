#include "desktop/launcher/installer/stats_sender/stats_sender.h"

#include <memory>
#include <string>
#include <vector>

#include "base/features/feature_list.h"
#include "base/win/windows_version.h"
#include "desktop/launcher/installer/package_fetcher/package_fetcher_delegate.h"
#include "desktop/product/product_info.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

class NoUIHandler : public PackageFetcherUICallbackHandler {
 public:
  void RunUICallbackAndPostReply(
      const base::Callback<int(HWND)>& ui_callback,
      const base::Callback<void(int)>& reply) override {
    ADD_FAILURE() << "no UI expected";
  }
};

// Turns "installer-ui-stats" on or off for the process.
void SetUiStatsFeature(bool enabled) {
  class Reader : public base::FeatureReader {
   public:
    explicit Reader(bool enabled) : enabled_(enabled) {}
    void Read(std::vector<base::FeatureState>* states) const override {
      states->push_back({"installer-ui-stats", enabled_});
    }

   private:
    bool enabled_;
  };
  base::FeatureList* features = base::FeatureList::GetInstance();
  bool registered = false;
  for (const auto& feature : features->registered_features())
    registered |= feature.name == "installer-ui-stats";
  if (!registered)
    features->RegisterFeature("installer-ui-stats", false, true);
  features->ApplyReader(Reader(enabled));
}

class StatsSenderTest : public testing::Test {
 protected:
  NoUIHandler ui_handler_;
};

TEST_F(StatsSenderTest, WritesTheBaseKeys) {
  SetUiStatsFeature(false);
  StatsSender sender(&ui_handler_, nullptr);
  std::unique_ptr<base::DictionaryValue> stats =
      sender.GetStats().CopyDictionary();
  std::string text;
  int number = -1;
  EXPECT_TRUE(stats->GetString("installer_start_time.time", &text));
  ASSERT_TRUE(stats->GetInteger("installer_start_time.elapsed", &number));
  EXPECT_GE(number, 0);
  EXPECT_LT(number, 10000);
  EXPECT_TRUE(stats->GetString("installation_start_time", &text));
  EXPECT_TRUE(stats->GetString("version", &text));
  EXPECT_EQ(product::GetVersion(), text);
  EXPECT_TRUE(stats->GetString("stream", &text));
  EXPECT_EQ("Stable", text);
  EXPECT_TRUE(stats->GetString("product", &text));
  EXPECT_EQ("Brivo", text);
  EXPECT_TRUE(stats->GetString("os.name", &text));
  EXPECT_EQ("windows", text);
  base::win::OSInfo* os = base::win::OSInfo::GetInstance();
  const struct {
    const char* key;
    int expected;
  } kNumbers[] = {
      {"os.version.major", os->version_number().major},
      {"os.version.minor", os->version_number().minor},
      {"os.version.build", os->version_number().build},
      {"os.service_pack.major", os->service_pack().major},
      {"os.service_pack.minor", os->service_pack().minor},
  };
  for (const auto& entry : kNumbers) {
    ASSERT_TRUE(stats->GetInteger(entry.key, &number)) << entry.key;
    EXPECT_EQ(entry.expected, number) << entry.key;
  }
  EXPECT_FALSE(stats->HasKey("command_line_args"));
}

TEST_F(StatsSenderTest, CommandLineOnlyWithUiStatsFeature) {
  SetUiStatsFeature(true);
  StatsSender sender(&ui_handler_, nullptr);
  SetUiStatsFeature(false);
  std::string args;
  ASSERT_TRUE(sender.GetStats().CopyDictionary()->GetString(
      "command_line_args", &args));
  EXPECT_NE(std::string::npos, args.find("installer_stats_unittests"));
}

TEST_F(StatsSenderTest, SummaryCountsChunksAndCollectsAddresses) {
  StatsSender sender(&ui_handler_, nullptr);
  Stats stats = sender.GetStats();
  sender.WriteDownloadSummary();
  EXPECT_FALSE(stats.CopyDictionary()->HasKey("wininet_retries"));
  EXPECT_FALSE(stats.CopyDictionary()->HasKey("download_ips"));

  Stats first = stats.AppendDictionary("fetches");
  first.AppendDictionary("download_chunks").SetString("ip", "10.0.0.1");
  first.AppendDictionary("download_chunks");  // No address: counted only.
  first.AppendDictionary("download_chunks").SetString("ip", "10.0.0.2");
  stats.AppendDictionary("fetches");  // No chunks at all.
  Stats second = stats.AppendDictionary("fetches");
  second.AppendDictionary("download_chunks").SetString("ip", "10.0.0.1");
  second.AppendDictionary("download_chunks").SetInteger("ip", 7);
  sender.WriteDownloadSummary();

  std::unique_ptr<base::DictionaryValue> copy = stats.CopyDictionary();
  int retries = 0;
  std::string ips;
  ASSERT_TRUE(copy->GetInteger("wininet_retries", &retries));
  EXPECT_EQ(5, retries);
  ASSERT_TRUE(copy->GetString("download_ips", &ips));
  EXPECT_EQ("10.0.0.1; 10.0.0.2; 10.0.0.1", ips);
}

}  // namespace
}  // namespace installer
}  // namespace brivo
