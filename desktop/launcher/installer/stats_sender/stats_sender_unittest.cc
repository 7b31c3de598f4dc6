/*
 * Tests StatsSender: the base keys and the feature gate on the command line, the download summary
 * over nested fetch and chunk lists, a real POST to a local autoupdate test server, uploads that
 * fail in many ways, refused uploads, and the choice of upload URL. The fixture's message loop
 * lets Send's callbacks and RunLoop run on the test thread, and its UI handler fills the sender's
 * required argument. Upload tests point the sender at the test server through
 * SetAutoupdateUrlForTesting, run a loop until |done| quits it, then read the server's log of
 * requests.
 */
#include "desktop/launcher/installer/stats_sender/stats_sender.h"

#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/command_line.h"
#include "base/features/feature_list.h"
#include "base/json/json_reader.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/strings/utf_string_conversions.h"
#include "base/thread_task_runner_handle.h"
#include "base/win/windows_version.h"
#include "desktop/launcher/installer/package_fetcher/refusing_ui_callback_handler.h"
#include "desktop/product/product_info.h"
#include "gtest/gtest.h"
#include "testing/feature_state_for_testing.h"
#include "test_fixtures/autoupdate_server/autoupdate_server_client.h"

namespace brivo {
namespace installer {
namespace {

// Features are process-wide, so each test that depends on this one sets it itself.
void SetUiStatsFeature(bool enabled) {
  base::test::SetFeatureForTesting("installer-ui-stats", enabled);
}

class StatsSenderTest : public testing::Test {
 public:
  // Bound as |done| to count how often it runs, and to show that it runs before Send returns.
  void CountDone() { ++done_count_; }

 protected:
  base::MessageLoop loop_;
  RefusingUICallbackHandler ui_handler_;
  int done_count_ = 0;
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
  // The constructor has just run, so much less than 10 s has passed since the start time.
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
  // Absent because the feature was off when the sender was built.
  EXPECT_FALSE(stats->HasKey("command_line_args"));
}

TEST_F(StatsSenderTest, CommandLineOnlyWithUiStatsFeature) {
  SetUiStatsFeature(true);
  StatsSender sender(&ui_handler_, nullptr);
  // Turned off after construction to show that the value was captured when the sender was built.
  SetUiStatsFeature(false);
  std::string args;
  ASSERT_TRUE(sender.GetStats().CopyDictionary()->GetString(
      "command_line_args", &args));
  // The process command line holds this test binary's name.
  EXPECT_NE(std::string::npos, args.find("installer_stats_unittests"));
}

TEST_F(StatsSenderTest, SummaryCountsChunksAndCollectsAddresses) {
  StatsSender sender(&ui_handler_, nullptr);
  Stats stats = sender.GetStats();
  // Without a "fetches" list, the summary writes neither key.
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
  // An integer "ip" counts as a chunk but adds no address.
  second.AppendDictionary("download_chunks").SetInteger("ip", 7);
  sender.WriteDownloadSummary();

  std::unique_ptr<base::DictionaryValue> copy = stats.CopyDictionary();
  int retries = 0;
  std::string ips;
  ASSERT_TRUE(copy->GetInteger("wininet_retries", &retries));
  // 3 chunks in the first fetch, none in the second and 2 in the third give 5.
  EXPECT_EQ(5, retries);
  ASSERT_TRUE(copy->GetString("download_ips", &ips));
  // Addresses follow fetch order, then chunk order, and duplicates are kept.
  EXPECT_EQ("10.0.0.1; 10.0.0.2; 10.0.0.1", ips);
}

TEST_F(StatsSenderTest, SendPostsTheDocumentAsJson) {
  test::AutoupdateServerClient server;
  ASSERT_TRUE(server.ok());
  StatsSender sender(&ui_handler_, nullptr);
  // The server's URL ends in "/", so the request path becomes "/netinstaller/feedback".
  // "localhost" is the loopback host the sender allows.
  sender.SetAutoupdateUrlForTesting(
      base::WideToUTF8(server.UrlWithHost("localhost", "/")));
  Stats fetch = sender.GetStats().AppendDictionary("fetches");
  fetch.AppendDictionary("download_chunks").SetString("ip", "127.0.0.1");
  fetch.AppendDictionary("download_chunks").SetString("ip", "127.0.0.2");

  base::RunLoop run_loop;
  ASSERT_TRUE(sender.Send(true, run_loop.QuitClosure()));
  // Runs until the upload ends and |done| quits the loop.
  run_loop.Run();
  EXPECT_EQ(Wininet::STATE_COMPLETED,
            sender.downloader_for_testing()->state());

  std::unique_ptr<base::ListValue> log = server.Log();
  ASSERT_TRUE(log);
  ASSERT_EQ(1u, log->GetSize());
  using Client = test::AutoupdateServerClient;
  EXPECT_EQ("POST", Client::LogString(*log, 0, "method"));
  EXPECT_EQ("/netinstaller/feedback", Client::LogString(*log, 0, "path"));
  std::unique_ptr<base::Value> body =
      base::JSONReader::Read(Client::LogString(*log, 0, "body"));
  base::DictionaryValue* document = nullptr;
  ASSERT_TRUE(body && body->GetAsDictionary(&document));
  int retries = 0;
  std::string text;
  EXPECT_TRUE(document->GetInteger("wininet_retries", &retries));
  // Send wrote the summary itself: two chunks from the one fetch.
  EXPECT_EQ(2, retries);
  EXPECT_TRUE(document->GetString("download_ips", &text));
  EXPECT_EQ("127.0.0.1; 127.0.0.2", text);
  EXPECT_TRUE(document->GetString("os.name", &text));
  EXPECT_EQ("windows", text);
}

// Whatever the server does, the upload ends within its own bounds, here at
// 1/20 of their length (a stall window of 1 s, the whole upload 6 s), and
// with it every connection it made: nothing is read after the end. A busy
// server gets three retries unless the upload waits for the network; a POST
// that reached the server is never sent again, whether its answer never
// comes, trickles in its headers, stops or trickles in its body; a reply
// that keeps coming fast enough ends at the upload's bound, and one longer
// than the few bytes the server answers ends at once.
TEST_F(StatsSenderTest, AFailingUploadEndsWithinItsBounds) {
  // Each case gives the server's fault settings as JSON, whether the upload waits for the network,
  // how many requests the server should log, and a part of the downloader's failure text. The 503
  // case without waiting expects 4 requests: the first and three retries. Every other case waits
  // for the network and expects the POST only once. In the fast trickle case, 60000 bytes at 300
  // bytes every 0.1 s need 20 s, past the scaled bound.
  const struct {
    const char* faults;
    bool wait_for_network;
    size_t requests;
    const char* failure;
  } kCases[] = {
      {R"({"kind": "status", "status": 503, "count": -1})", false, 4,
       "HTTP status 503"},
      {R"({"kind": "silent", "seconds": 20, "count": -1})", true, 1,
       "the POST is not sent again"},
      {R"({"kind": "endless_headers", "interval": 0.2, "step": 10,
           "count": -1})", true, 1, "the POST is not sent again"},
      {R"({"kind": "stall", "bytes": 0, "seconds": 20, "count": -1})", true,
       1, "the POST is not sent again"},
      {R"({"kind": "trickle", "body_size": 60000, "bytes": 0,
           "interval": 1, "count": -1})", true, 1,
       "reply to the POST stalled"},
      // 3,000 bytes a second: never stalled, never whole before the bound.
      {R"({"kind": "trickle", "body_size": 60000, "bytes": 0, "step": 300,
           "interval": 0.1, "count": -1})", true, 1,
       "did not end within 6000 ms"},
      {R"({"kind": "endless", "count": -1})", true, 1,
       "longer than its bound of 65536 bytes"},
      {R"({"kind": "endless", "length": 107374182400, "count": -1})", true,
       1, "announces 107374182400 bytes"},
  };
  // Scaling by 20 turns the 120 s whole-upload bound into the 6000 ms named in a failure text. The
  // 65536-byte reply bound is not scaled.
  ScopedWininetTimeScaleForTesting time_scale(20);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.faults);
    test::AutoupdateServerClient server;
    ASSERT_TRUE(server.SetFaults(c.faults));
    StatsSender sender(&ui_handler_, nullptr);
    sender.SetAutoupdateUrlForTesting(
        base::WideToUTF8(server.UrlWithHost("localhost", "/")));
    base::RunLoop run_loop;
    ASSERT_TRUE(sender.Send(c.wait_for_network, run_loop.QuitClosure()));
    // Bounds this test's own run if the upload did not end.
    base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
        FROM_HERE, run_loop.QuitClosure(), base::TimeDelta::FromMinutes(1));
    // Ends at |done| or at the one-minute guard. If only the guard ended it, the state check below
    // fails instead of the test hanging.
    run_loop.Run();
    EXPECT_EQ(Wininet::STATE_FAILED,
              sender.downloader_for_testing()->state());
    EXPECT_NE(std::string::npos,
              sender.downloader_for_testing()->failure().find(c.failure))
        << sender.downloader_for_testing()->failure();
    // The log is read per case, so each count covers only this sender's requests.
    std::unique_ptr<base::ListValue> log = server.LogWhenAnswersEnd();
    ASSERT_TRUE(log);
    EXPECT_EQ(c.requests, log->GetSize());
    for (size_t i = 0; i < log->GetSize(); ++i) {
      // An answer not marked "ended" means a connection was still being read after the upload
      // ended.
      EXPECT_TRUE(test::AutoupdateServerClient::LogBool(*log, i, "ended"))
          << "answer " << i << " is still being read";
    }
  }
}

// Only the maker's domains, the local machine by name and the product's
// domain are allowed; a refused upload runs |done| at once.
TEST_F(StatsSenderTest, AnUploadThatCannotStartRunsDoneAtOnce) {
  StatsSender sender(&ui_handler_, nullptr);
  sender.SetAutoupdateUrlForTesting("http://127.0.0.1:1/");
  EXPECT_FALSE(sender.Send(
      true, base::Bind(&StatsSenderTest::CountDone, this)));
  // |done| already ran inside Send, with no run loop needed.
  EXPECT_EQ(1, done_count_);
  sender.SetAutoupdateUrlForTesting("http://evilbrivo.com/");
  EXPECT_FALSE(sender.Send(
      true, base::Bind(&StatsSenderTest::CountDone, this)));
  EXPECT_EQ(2, done_count_);
}

TEST_F(StatsSenderTest, UploadUrl) {
  StatsSender sender(&ui_handler_, nullptr);
  EXPECT_EQ(L"https://autoupdate.brivo.com/netinstaller/feedback",
            sender.GetUploadUrl());
  // Initializes the command line only when the test binary has not, so ForCurrentProcess is
  // non-null.
  if (!base::CommandLine::InitializedForCurrentProcess())
    base::CommandLine::Init(0, nullptr);
  // On the same sender, the switch now takes precedence over the branding URL.
  base::CommandLine::ForCurrentProcess()->AppendSwitch("local-stats-server");
  EXPECT_EQ(L"http://localhost:3000", sender.GetUploadUrl());
}

}  // namespace
}  // namespace installer
}  // namespace brivo
