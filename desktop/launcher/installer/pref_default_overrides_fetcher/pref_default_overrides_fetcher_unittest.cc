#include "desktop/launcher/installer/pref_default_overrides_fetcher/pref_default_overrides_fetcher.h"

#include <memory>
#include <string>

#include "base/bind.h"
#include "base/command_line.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/strings/utf_string_conversions.h"
#include "base/values.h"
#include "desktop/launcher/installer/package_fetcher/package_fetcher_delegate.h"
#include "desktop/launcher/installer/package_fetcher/refusing_ui_callback_handler.h"
#include "desktop/product/product_info.h"
#include "gtest/gtest.h"
#include "test_fixtures/autoupdate_server/autoupdate_server_client.h"
#include "testing/feature_state_for_testing.h"

namespace brivo {
namespace installer {
namespace {

using test::AutoupdateServerClient;

const char kFeature[] = "installer-pref-default-overrides-support";
const char kSwitch[] = "local-pref-default-overrides-server";

base::CommandLine* CurrentCommandLine() {
  if (!base::CommandLine::InitializedForCurrentProcess())
    base::CommandLine::Init(0, nullptr);
  return base::CommandLine::ForCurrentProcess();
}

class PrefDefaultOverridesFetcherTest : public testing::Test,
                                        public PackageFetcherDelegate {
 public:
  void OnDone() {
    ++done_count_;
    if (run_loop_)
      run_loop_->Quit();
  }

  // PackageFetcherDelegate: whether the target file was there while the
  // download still ran.
  void SetTotalProgress(int total) override {}
  void SetCurrentProgress(int current) override {
    ++progress_reports_;
    if (base::PathExists(fetcher_->target_path()))
      ++target_seen_in_progress_;
  }
  void NotifyStalled() override {}
  void NotifyStatusChanged(int status) override {}
  void NotifyTrackingDataObtained(const std::string& data) override {}

 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    ASSERT_TRUE(server_.ok());
    base::test::SetFeatureForTesting(kFeature, true);
    fetcher_ = std::make_unique<PrefDefaultOverridesFetcher>(
        temp_.GetPath(), &ui_handler_, this);
  }

  // Fetches from |url| (given through the switch) until done has run.
  void Fetch(const std::wstring& url, const std::string& tracking_data) {
    CurrentCommandLine()->AppendSwitchNative(kSwitch, url);
    run_loop_ = std::make_unique<base::RunLoop>();
    int before = done_count_;
    fetcher_->Fetch(tracking_data,
                    base::Bind(&PrefDefaultOverridesFetcherTest::OnDone, this));
    if (done_count_ == before)
      run_loop_->Run();
    run_loop_.reset();
  }

  // The fetcher's own bounds at 1/20 of their length: a stall window of
  // 1 s, the whole fetch 3 s.
  ScopedWininetTimeScaleForTesting time_scale_{20};
  base::MessageLoop loop_;
  base::ScopedTempDir temp_;
  AutoupdateServerClient server_;
  RefusingUICallbackHandler ui_handler_;
  std::unique_ptr<PrefDefaultOverridesFetcher> fetcher_;
  std::unique_ptr<base::RunLoop> run_loop_;
  int done_count_ = 0;
  int progress_reports_ = 0;
  int target_seen_in_progress_ = 0;
};

TEST_F(PrefDefaultOverridesFetcherTest, FeatureOffTouchesNothing) {
  base::test::SetFeatureForTesting(kFeature, false);
  fetcher_->Fetch("tracking",
                  base::Bind(&PrefDefaultOverridesFetcherTest::OnDone, this));
  EXPECT_EQ(1, done_count_);  // Before Fetch returned.
  EXPECT_FALSE(base::PathExists(fetcher_->target_path()));
  EXPECT_EQ(0u, server_.Log()->GetSize());
}

TEST_F(PrefDefaultOverridesFetcherTest, PostsTrackingDataAndKeepsTheAnswer) {
  ASSERT_TRUE(server_.SetSettings(
      R"({"overrides": "{\"browser\": {\"show_home_button\": true}}"})"));
  Fetch(server_.Url("/api/prefs/?product=Brivo&version=1"), "partner=7");
  EXPECT_EQ(1, done_count_);
  EXPECT_EQ(base::FilePath(L"pref_default_overrides"),
            fetcher_->target_path().BaseName());
  std::string content;
  ASSERT_TRUE(base::ReadFileToString(fetcher_->target_path(), &content));
  EXPECT_EQ(R"({"browser": {"show_home_button": true}})", content);
  // The answer was written aside and put in place only once whole: a
  // browser that starts meanwhile, or a run killed meanwhile, never finds
  // a part of it.
  EXPECT_LT(0, progress_reports_);
  EXPECT_EQ(0, target_seen_in_progress_);

  std::unique_ptr<base::ListValue> log = server_.Log();
  ASSERT_EQ(1u, log->GetSize());
  EXPECT_EQ("POST", AutoupdateServerClient::LogString(*log, 0, "method"));
  EXPECT_EQ("/api/prefs/?product=Brivo&version=1",
            AutoupdateServerClient::LogString(*log, 0, "path"));
  EXPECT_EQ("partner=7", AutoupdateServerClient::LogString(*log, 0, "body"));
}

// Each failure ends the fetch with its cause and leaves no file behind,
// not even the part that arrived (an earlier run's file goes too). The
// fetch ends within its own bound, however the answer comes.
TEST_F(PrefDefaultOverridesFetcherTest, AFailedDownloadLeavesNoFile) {
  const size_t kTooLarge = PrefDefaultOverridesFetcher::kMaxSize + 1;
  const struct {
    std::string faults;
    size_t size;
    size_t requests;
    const char* failure;
  } kCases[] = {
      // Part of the answer arrives: the POST is not sent again.
      {R"({"kind": "drop", "bytes": 1000})", 5000, 1, "POST is not sent"},
      // The headers arrive, then nothing, or a byte a second.
      {R"({"kind": "stall", "bytes": 0, "seconds": 20, "count": -1})", 5000,
       1, "reply to the POST stalled"},
      {R"({"kind": "trickle", "bytes": 100, "interval": 1, "count": -1})",
       5000, 1, "reply to the POST stalled"},
      // A busy server gets the one retry that a maximum of 0 allows.
      {R"({"kind": "status", "status": 503, "count": -1})", 5000, 2,
       "HTTP status 503"},
      // 3,000 bytes a second: never stalled, never whole before the bound.
      {R"({"kind": "trickle", "bytes": 0, "step": 300, "interval": 0.1,
           "count": -1})", 60000, 1, "did not end within 3000 ms"},
      // Longer than any overrides.
      {"[]", kTooLarge, 1, "more than the body's bound of 1048576 bytes"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.faults);
    ASSERT_EQ(2, base::WriteFile(fetcher_->target_path(), "{}", 2));
    AutoupdateServerClient server;
    ASSERT_TRUE(server.SetSettings(
        "{\"overrides\": \"" + std::string(c.size, 'x') + "\"}"));
    ASSERT_TRUE(server.SetFaults(c.faults));
    const int before = done_count_;
    Fetch(server.Url("/api/prefs/"), "t");
    EXPECT_EQ(before + 1, done_count_);
    Wininet* downloader = fetcher_->downloader_for_testing();
    EXPECT_EQ(Wininet::STATE_FAILED, downloader->state());
    EXPECT_NE(std::string::npos, downloader->failure().find(c.failure))
        << downloader->failure();
    EXPECT_FALSE(base::PathExists(fetcher_->target_path()));
    EXPECT_TRUE(base::IsDirectoryEmpty(temp_.GetPath()));
    EXPECT_EQ(c.requests, server.Log()->GetSize());
  }
}

TEST_F(PrefDefaultOverridesFetcherTest, ARequestThatCannotStartRunsDone) {
  Fetch(L"http://evil.example/api/prefs/", "t");
  EXPECT_EQ(1, done_count_);
  EXPECT_FALSE(base::PathExists(fetcher_->target_path()));
}

TEST_F(PrefDefaultOverridesFetcherTest, OverridesUrl) {
  base::CommandLine* command_line = CurrentCommandLine();
  base::CommandLine saved = *command_line;
  *command_line = base::CommandLine(base::CommandLine::NO_PROGRAM);
  EXPECT_EQ(L"https://autoupdate.brivo.com/api/prefs/?product=Brivo&version=" +
                base::UTF8ToWide(product::GetVersion()),
            PrefDefaultOverridesFetcher::GetOverridesUrl());
  command_line->AppendSwitch(kSwitch);
  EXPECT_EQ(L"http://localhost:3001",
            PrefDefaultOverridesFetcher::GetOverridesUrl());
  command_line->AppendSwitchASCII(kSwitch, "http://127.0.0.1:9/x?a=%2B");
  EXPECT_EQ(L"http://127.0.0.1:9/x?a=%2B",
            PrefDefaultOverridesFetcher::GetOverridesUrl());
  *command_line = saved;
}

}  // namespace
}  // namespace installer
}  // namespace brivo
