#include "desktop/xp_installer/downloader.h"

#include <cstring>

#include "desktop/xp_installer/progress_sink.h"
#include "desktop/xp_installer/xp_test_support.h"
#include "gtest/gtest.h"

namespace xp_installer {
namespace {

class RecordingSink : public ProgressSink {
 public:
  void SetTotal(int total) override { total_ = total; }
  void SetCurrent(int position) override {
    // Reads always add bytes: 0 means the file was started again.
    if (position == 0)
      ++restarts_;
    current_ = position;
  }
  void NotifyStalled() override { ++stalled_; }

  int total_ = -1;
  int current_ = -1;
  int stalled_ = 0;
  int restarts_ = 0;
};

class DownloaderTest : public testing::Test {
 protected:
  // Downloads `path` of the test server; true when the loop ended well.
  bool Download(const std::wstring& path,
                std::vector<std::wstring> allowed = {L"127.0.0.1"}) {
    return DownloadUrl(test::ServerBase() + path, std::move(allowed));
  }

  bool DownloadUrl(const std::wstring& url,
                   std::vector<std::wstring> allowed = {L"127.0.0.1"},
                   DWORD timeout_ms = 10000) {
    Downloader downloader(&poster_, &sink_, nullptr, std::move(allowed),
                          /*retry_delay_ms=*/1, timeout_ms);
    if (!downloader.Start(url, file_))
      return false;
    bool result = poster_.RunLoop();
    EXPECT_EQ(result, downloader.state() == Downloader::State::kDone);
    server_fault_ = downloader.server_fault();
    return result;
  }

  std::string Downloaded() { return test::ReadFile(file_); }

  test::ScopedTempFolder temp_;
  std::wstring file_ = temp_.path() + L"download.exe";
  TaskPoster poster_;
  RecordingSink sink_;
  std::wstring server_fault_;
  std::string good_ = test::ReadFile(test::SignedInstaller("good.exe"));
};

TEST_F(DownloaderTest, DownloadsTheWholeFileWithProgress) {
  std::wstring token = test::UniqueToken("plain");
  ASSERT_TRUE(Download(L"/file/" + token + L"/good.exe"));
  EXPECT_EQ(good_, Downloaded());
  EXPECT_EQ(static_cast<int>(good_.size()), sink_.total_);
  EXPECT_EQ(static_cast<int>(good_.size()), sink_.current_);
  ASSERT_EQ(1u, test::ServerRecord(token).size());
  EXPECT_NE(std::string::npos, test::ServerRecord(token)[0].find("range=-"));
}

TEST_F(DownloaderTest, ResumesAfterAResetWithARangeFromTheBytesWritten) {
  std::wstring token = test::UniqueToken("reset");
  ASSERT_TRUE(Download(L"/reset/" + token + L"/good.exe"));
  EXPECT_EQ(good_, Downloaded());
  // The first request asks for everything; every later one resumes after
  // the whole chunks that arrived before the reset.
  std::vector<std::string> requests = test::ServerRecord(token);
  ASSERT_GE(requests.size(), 2u);
  EXPECT_NE(std::string::npos, requests[0].find("range=-"));
  for (size_t i = 1; i < requests.size(); ++i) {
    size_t at = requests[i].find("range=bytes=");
    ASSERT_NE(std::string::npos, at) << requests[i];
    long offset = std::stol(requests[i].substr(at + 12));
    EXPECT_GT(offset, 0);
    EXPECT_LE(offset, static_cast<long>(good_.size() / 2));
    EXPECT_EQ('-', requests[i].back());
  }
}

TEST_F(DownloaderTest, AFullAnswerToARangeRequestStartsTheFileAgain) {
  std::wstring token = test::UniqueToken("norange");
  ASSERT_TRUE(Download(L"/norange/" + token + L"/good.exe"));
  EXPECT_EQ(good_, Downloaded());
  EXPECT_EQ(2u, test::ServerRecord(token).size());
}

// The first response sends half of the file and closes; the resume names the
// version in If-Range, and only a 206 of that version starting at the byte
// asked for continues the file. Anything else starts it again from byte 0.
TEST_F(DownloaderTest, ResumesOnlyWithAPartThatContinuesTheFile) {
  const struct {
    const char* fault;
    const char* if_range;       // What the resume sends.
    const wchar_t* complaint;   // In the refusal; null for honest answers.
  } kCases[] = {
      {"none", "if-range=\"", nullptr},
      {"lastmodified", "if-range=Sat, 01 Aug 2026 10:00:00 GMT", nullptr},
      {"nocontentrange", "if-range=\"", L"without Content-Range"},
      {"wrongstart", "if-range=\"", L"starts at byte"},
      {"otherversion", "if-range=\"", L"another ETag"},
      {"othertotal", "if-range=\"", L"total of"},
      {"overlong", "if-range=\"", L"more bytes than"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.fault);
    sink_ = RecordingSink();
    std::wstring token = test::UniqueToken(c.fault);
    EXPECT_TRUE(Download(L"/resume/" + token + L"/good.exe?bad=" +
                         std::wstring(c.fault, c.fault + strlen(c.fault))));
    EXPECT_TRUE(good_ == Downloaded()) << Downloaded().size() << " bytes";
    std::vector<std::string> requests = test::ServerRecord(token);
    EXPECT_EQ(c.complaint ? 3u : 2u, requests.size());
    if (requests.size() < (c.complaint ? 3u : 2u))
      continue;
    EXPECT_NE(std::string::npos, requests[1].find(c.if_range))
        << requests[1];
    EXPECT_NE(std::string::npos,
              requests[1].find("range=bytes=" +
                               std::to_string(good_.size() / 2) + "-"))
        << requests[1];
    if (c.complaint) {
      EXPECT_NE(std::wstring::npos, server_fault_.find(c.complaint))
          << server_fault_.c_str();
      EXPECT_EQ(std::string::npos, requests[2].find("if-range"));
      EXPECT_NE(std::string::npos, requests[2].find("range=-"));
      EXPECT_EQ(1, sink_.restarts_);
    } else {
      EXPECT_EQ(L"", server_fault_);
      EXPECT_EQ(0, sink_.restarts_);  // The server honoured If-Range.
    }
  }
}

TEST_F(DownloaderTest, FailsWhenEveryResumeIsRefused) {
  std::wstring token = test::UniqueToken("bad-resumes");
  EXPECT_FALSE(
      Download(L"/resume/" + token + L"/good.exe?bad=wrongstart&every=1"));
  // Each round: the file's first half, then a refused part.
  EXPECT_EQ(2u * (Downloader::kMaxRetries + 1),
            test::ServerRecord(token).size());
  EXPECT_NE(std::wstring::npos, server_fault_.find(L"starts at byte"));
}

TEST_F(DownloaderTest, RetriesServerBusyElevenTimesThenFails) {
  std::wstring token = test::UniqueToken("busy");
  EXPECT_FALSE(Download(L"/status/503/" + token));
  EXPECT_EQ(12u, test::ServerRecord(token).size());  // 1 + 11 retries.
  EXPECT_GT(sink_.stalled_, 0);
}

// A server that cannot be reached is retried like a busy one: 11 retries,
// stalled from the second on, then "Download failed".
TEST_F(DownloaderTest, RetriesRefusedAndSilentServers) {
  EXPECT_FALSE(DownloadUrl(L"http://127.0.0.1:1/file/x/good.exe"));
  EXPECT_EQ(10, sink_.stalled_);

  // Each request times out; WinINet may send one again by itself.
  sink_.stalled_ = 0;
  std::wstring token = test::UniqueToken("silent");
  EXPECT_FALSE(DownloadUrl(test::ServerBase() + L"/silent/" + token,
                           {L"127.0.0.1"}, /*timeout_ms=*/300));
  EXPECT_GE(test::ServerRecord(token).size(), 12u);  // 1 + 11 retries.
  EXPECT_EQ(10, sink_.stalled_);
}

TEST_F(DownloaderTest, FailsAtOnceOnOtherStatusCodes) {
  for (const wchar_t* status : {L"404", L"500", L"403"}) {
    std::wstring token = test::UniqueToken("status");
    EXPECT_FALSE(Download(L"/status/" + std::wstring(status) + L"/" + token))
        << status;
    EXPECT_EQ(1u, test::ServerRecord(token).size()) << status;
  }
}

TEST_F(DownloaderTest, EndsWhenResumesBringNoData) {
  std::wstring token = test::UniqueToken("drop");
  EXPECT_FALSE(Download(L"/drop/" + token));
  EXPECT_LE(test::ServerRecord(token).size(), 12u);
}

TEST_F(DownloaderTest, RefusesHostsOutsideTheAllowList) {
  std::wstring token = test::UniqueToken("refused");
  EXPECT_FALSE(Download(L"/file/" + token + L"/good.exe", {L".example.com"}));
  EXPECT_FALSE(Download(L"/file/" + token + L"/good.exe", {L"27.0.0.1"}));
  EXPECT_TRUE(test::ServerRecord(token).empty());

  Downloader downloader(&poster_, &sink_, nullptr, {});
  EXPECT_FALSE(downloader.Start(L"not a url", file_));
}

TEST_F(DownloaderTest, FailsWhenARedirectLeavesTheAllowList) {
  std::wstring token = test::UniqueToken("redirect");
  std::wstring target = L"http://localhost:" +
                        test::ServerBase().substr(17) + L"/file/" + token +
                        L"-target/good.exe";
  EXPECT_FALSE(Download(L"/redirect/" + token + L"?to=" + target));
}

TEST(HostAllowListTest, MatchesWholeLabelsIgnoringCase) {
  const std::vector<std::wstring> list = {L".brivo.com", L"brivo.net",
                                          L"localhost"};
  const struct {
    const wchar_t* host;
    bool allowed;
  } kCases[] = {
      {L"download.brivo.com", true},
      {L"download.BRIVO.com", true},
      {L"brivo.com", false},  // A leading dot wants a subdomain.
      {L"brivo.net", true},
      {L"get.Brivo.NET", true},
      {L"evilbrivo.net", false},
      {L"evil-brivo.net", false},
      {L"brivo.com.evil.net", false},
      {L"LOCALHOST", true},
      {L"notlocalhost", false},
      {L"", false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.allowed, IsHostAllowed(c.host, list)) << c.host;
  EXPECT_TRUE(IsHostAllowed(L"anything", {}));
}

}  // namespace
}  // namespace xp_installer
