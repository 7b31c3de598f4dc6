#include "desktop/xp_installer/downloader.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "desktop/xp_installer/progress_sink.h"
#include "desktop/xp_installer/xp_test_support.h"
#include "gtest/gtest.h"

namespace xp_installer {
namespace {

using std::chrono::milliseconds;

class RecordingSink : public ProgressSink {
 public:
  void SetTotal(int total) override { total_ = total; }
  void SetCurrent(int position) override {
    // Reads always add bytes: 0 means the file was started again.
    if (position == 0)
      ++restarts_;
    current_ = position;
    positions_.push_back(position);
  }
  void NotifyStalled() override {
    // Ends a download that would otherwise go on for ever.
    if (++stalled_ == 100)
      ::PostQuitMessage(2);
  }

  int total_ = -1;
  int current_ = -1;
  int stalled_ = 0;
  int restarts_ = 0;
  std::vector<int> positions_;
};

// Bounds that keep failing cases short.
DownloadLimits QuickLimits() {
  DownloadLimits limits;
  limits.transfer.retry_delay = milliseconds(1);
  limits.transfer.connect_timeout = milliseconds(10000);
  limits.transfer.receive_timeout = milliseconds(10000);
  return limits;
}

SIZE_T PagefileUsage() {
  PROCESS_MEMORY_COUNTERS counters = {sizeof(counters)};
  EXPECT_TRUE(::GetProcessMemoryInfo(::GetCurrentProcess(), &counters,
                                     sizeof(counters)));
  return counters.PagefileUsage;
}

// The most the process's memory grew above what it used at the start,
// sampled until Growth() is asked for.
class PeakMemory {
 public:
  PeakMemory() : start_(PagefileUsage()), peak_(start_) {
    sampler_ = std::thread([this] {
      while (!stop_) {
        peak_ = std::max(peak_, PagefileUsage());
        ::Sleep(5);
      }
    });
  }
  ~PeakMemory() { Growth(); }

  SIZE_T Growth() {
    if (sampler_.joinable()) {
      stop_ = true;
      sampler_.join();
    }
    return peak_ - start_;
  }

 private:
  const SIZE_T start_;
  SIZE_T peak_;
  std::atomic<bool> stop_{false};
  std::thread sampler_;
};

std::wstring Wide(const char* text) {
  return std::wstring(text, text + strlen(text));
}

// `text` with each `placeholder` replaced by `value`.
std::wstring Replaced(std::wstring text,
                      const std::wstring& placeholder,
                      const std::wstring& value) {
  for (size_t at = 0; (at = text.find(placeholder, at)) != std::wstring::npos;
       at += value.size()) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

// `pattern` with each "%s" replaced by `token`.
std::wstring WithToken(const char* pattern, const std::wstring& token) {
  return Replaced(Wide(pattern), L"%s", token);
}

// A cause that names the served file's offsets: "{size}" is its size,
// "{half}" the end of the half that the server sends first, "{half-100}"
// the start of a part that the server misplaces by 100 bytes. The file's
// size changes with the build, so no offset is written as a number.
std::wstring WithOffsets(const char* fault, size_t size) {
  std::wstring text = Replaced(Wide(fault), L"{size}", std::to_wstring(size));
  text = Replaced(text, L"{half-100}", std::to_wstring(size / 2 - 100));
  return Replaced(text, L"{half}", std::to_wstring(size / 2));
}

// Ends the loop of a download that has not ended by itself: its tasks are
// dropped from then on.
class Watchdog : public TaskTarget {
 public:
  Watchdog(TaskPoster* poster, TaskTarget* download)
      : poster_(poster), download_(download) {}
  void OnTask() override {
    fired_ = true;
    poster_->RemoveTarget(download_);
    ::PostQuitMessage(3);
  }
  bool fired() const { return fired_; }

 private:
  TaskPoster* poster_;
  TaskTarget* download_;
  bool fired_ = false;
};

class DownloaderTest : public testing::Test {
 protected:
  // Downloads `path` of the test server; true when the loop ended well.
  bool Download(const std::wstring& path,
                const DownloadLimits& limits = QuickLimits()) {
    return DownloadUrl(test::ServerBase() + path, {L"127.0.0.1"}, limits);
  }

  // A download that has not ended after `watchdog_ms_` is stopped and fails
  // the test, unless the test expects that (`watchdog_expected_`).
  bool DownloadUrl(const std::wstring& url,
                   std::vector<std::wstring> allowed = {L"127.0.0.1"},
                   const DownloadLimits& limits = QuickLimits()) {
    sink_ = RecordingSink();
    bool result = false;
    {
      // A poster of its own: no timer outlives the download.
      TaskPoster poster;
      Downloader downloader(&poster, &sink_, nullptr, std::move(allowed),
                            limits);
      if (!downloader.Start(url, file_))
        return false;
      Watchdog watchdog(&poster, &downloader);
      poster.AddTarget(&watchdog);
      poster.PostTask(watchdog_ms_, &watchdog);
      result = poster.RunLoop();
      poster.RemoveTarget(&watchdog);
      EXPECT_EQ(result, downloader.state() == Downloader::State::kDone);
      EXPECT_EQ(watchdog_expected_, watchdog.fired())
          << "the download did not end within " << watchdog_ms_ << " ms";
      fault_ = downloader.fault();
    }
    // Tasks that a timer posted as the loop ended.
    MSG message;
    while (::PeekMessageW(&message, nullptr, kTaskMessage, kTaskMessage,
                          PM_REMOVE)) {
    }
    return result;
  }

  std::string Downloaded() { return test::ReadFile(file_); }

  test::ScopedTempFolder temp_;
  std::wstring file_ = temp_.path() + L"download.exe";
  TaskPoster poster_;
  RecordingSink sink_;
  std::wstring fault_;
  DWORD watchdog_ms_ = 60000;
  bool watchdog_expected_ = false;
  std::string good_ = test::ReadFile(test::SignedInstaller("good.exe"));
  // The server's second version of the file: inverted from a quarter on.
  std::string changed_ = [this] {
    std::string changed = good_;
    for (size_t i = changed.size() / 4; i < changed.size(); ++i)
      changed[i] = static_cast<char>(~changed[i]);
    return changed;
  }();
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

// The first answer ends early: half of the file and a close, or chunks
// without the last one. The second request resumes only with a validator
// that proves the version (If-Range), and only a part of that version that
// starts at the bytes written continues the file; anything else starts it
// again from byte 0, so the file never joins two versions. A body of
// unknown length is whole only when the server says nothing follows it.
TEST_F(DownloaderTest, ContinuesAFileOnlyWithTheRestOfTheSameVersion) {
  enum Second { kFromHalf, kFromStart, kFrom3000, kFromEnd };
  enum Result { kGood, kChanged, kFails };
  const struct {
    const char* path;
    Second second;            // What the second request asks for.
    const char* if_range;     // Its If-Range, "" when none.
    const char* fault;        // In the last attempt's cause.
    size_t requests;
    Result result;
  } kCases[] = {
      // Resumes that the server honours.
      {"/resume/%s/good.exe", kFromHalf, "\"", "ended at byte {half} of", 2,
       kGood},
      {"/resume/%s/good.exe?v=lastmodified", kFromHalf,
       "Sat, 01 Aug 2026 10:00:00 GMT", "ended at byte {half} of", 2, kGood},
      // The file changed between the first answer and the resume.
      {"/resume/%s/good.exe?change=1", kFromHalf, "\"", "ended at byte", 2,
       kChanged},
      {"/resume/%s/good.exe?change=1&ignoreifrange=1", kFromHalf, "\"",
       "another ETag", 3, kChanged},
      {"/resume/%s/good.exe?v=lastmodified&change=1&ignoreifrange=1",
       kFromHalf, "Sat, 01 Aug 2026 10:00:00 GMT", "another Last-Modified",
       3, kChanged},
      {"/resume/%s/good.exe?v=weak&change=1", kFromStart, "", "ended at byte",
       2, kChanged},
      {"/resume/%s/good.exe?v=none&change=1", kFromStart, "", "ended at byte",
       2, kChanged},
      // A part that cannot continue the file.
      {"/resume/%s/good.exe?bad=nocontentrange", kFromHalf, "\"",
       "without Content-Range", 3, kGood},
      {"/resume/%s/good.exe?bad=wrongstart", kFromHalf, "\"",
       "starts at byte {half-100} instead of {half}", 3, kGood},
      {"/resume/%s/good.exe?bad=otherversion", kFromHalf, "\"",
       "another ETag", 3, kGood},
      {"/resume/%s/good.exe?bad=otherlastmodified", kFromHalf, "\"",
       "another Last-Modified", 3, kGood},
      {"/resume/%s/good.exe?bad=othertotal", kFromHalf, "\"", "total of", 3,
       kGood},
      {"/resume/%s/good.exe?bad=overlong", kFromHalf, "\"", "more bytes than",
       3, kGood},
      // Chunked bodies, whole and cut after their third chunk.
      {"/chunked/%s/good.exe", kFromEnd, "\"", "unknown length ended at byte",
       2, kGood},
      {"/chunked/%s/good.exe?cut=3", kFrom3000, "\"",
       "unknown length ended at byte 3000;", 2, kGood},
      {"/chunked/%s/good.exe?cut=3&v=weak", kFromStart, "",
       "cannot be proven whole", 1, kFails},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    std::wstring token = test::UniqueToken("resume");
    EXPECT_EQ(c.result != kFails, Download(WithToken(c.path, token)));
    EXPECT_NE(std::wstring::npos,
              fault_.find(WithOffsets(c.fault, good_.size())))
        << fault_.c_str();
    if (c.result != kFails) {
      EXPECT_TRUE((c.result == kGood ? good_ : changed_) == Downloaded())
          << Downloaded().size() << " bytes";
    }
    std::vector<std::string> requests = test::ServerRecord(token);
    EXPECT_EQ(c.requests, requests.size());
    if (requests.size() != c.requests || c.requests < 2)
      continue;
    const std::string range[] = {
        "range=bytes=" + std::to_string(good_.size() / 2) + "-",
        "range=-", "range=bytes=3000-",
        "range=bytes=" + std::to_string(good_.size()) + "-"};
    EXPECT_NE(std::string::npos, requests[1].find(range[c.second]))
        << requests[1];
    EXPECT_EQ(*c.if_range == 0,
              requests[1].find(std::string("if-range=") + c.if_range) ==
                  std::string::npos)
        << requests[1];
    // A refused part starts the file again with a request for all of it.
    if (c.requests == 3) {
      EXPECT_NE(std::string::npos, requests[2].find(" range=-"))
          << requests[2];
    }
  }
}

// Whatever the server answers, the download ends after a bounded number of
// attempts in a row that bring no new bytes. The server answers 404 after
// its 100th request, so that a download which would not end still does.
TEST_F(DownloaderTest, EndsAfterBoundedAttemptsWithoutNewBytes) {
  DownloadLimits limits = QuickLimits();
  limits.max_retries = 4;
  const struct {
    const char* path;
    const char* fault;
    // The halves bring new bytes once; then 5 requests in a row (the first
    // and 4 retries) bring none.
    size_t requests;
  } kCases[] = {
      {"/halves/%s/good.exe", "ended at byte {half} of {size}", 6},
      {"/status/503/%s", "HTTP 503", 5},
      {"/drop/%s", "ended at byte 0 of 100", 5},
      {"/resume/%s/good.exe?bad=wrongstart&every=1", "starts at byte", 6},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    std::wstring token = test::UniqueToken("bounded");
    EXPECT_FALSE(Download(WithToken(c.path, token), limits));
    EXPECT_EQ(c.requests, test::ServerRecord(token).size());
    EXPECT_NE(std::wstring::npos,
              fault_.find(WithOffsets(c.fault, good_.size())))
        << fault_.c_str();
    EXPECT_NE(std::wstring::npos, fault_.find(L"5 attempts in a row"))
        << fault_.c_str();
    EXPECT_GT(sink_.stalled_, 0);
  }
}

// An attempt that brought no new bytes is followed only after the retry
// delay: a server that is always busy gets at most one request per delay
// until the test's own watchdog ends the download.
TEST_F(DownloaderTest, WaitsBeforeAnAttemptThatFollowsOneWithoutNewBytes) {
  DownloadLimits limits = QuickLimits();
  limits.transfer.retry_delay = milliseconds(250);
  limits.max_retries = 1000;
  watchdog_ms_ = 1000;
  watchdog_expected_ = true;
  std::wstring token = test::UniqueToken("delay");
  EXPECT_FALSE(Download(L"/status/503/" + token + L"?max=100000", limits));
  const size_t requests = test::ServerRecord(token).size();
  EXPECT_GE(requests, 2u);
  EXPECT_LE(requests, 1u + 1000 / 250);
}

// After 1000 bytes at once, the server sends 1 byte every 50 ms for as long
// as the client reads: each byte reaches the progress as it arrives, and the
// body counts as stalled (fewer than 256 bytes in 200 ms). The later
// attempts bring no more than the trickle, so the download ends long before
// the test's watchdog would end it.
TEST_F(DownloaderTest, ATrickleShowsProgressThenEndsOnTheStallBound) {
  DownloadLimits limits = QuickLimits();
  limits.max_retries = 2;
  limits.transfer.stall_window = milliseconds(200);
  limits.transfer.stall_bytes = 256;
  watchdog_ms_ = 15000;
  std::wstring token = test::UniqueToken("trickle");
  EXPECT_FALSE(Download(
      L"/trickle/" + token +
          L"/good.exe?fast=1000&count=1000000&every_ms=50&max=8",
      limits));
  EXPECT_NE(std::wstring::npos, fault_.find(L"stalled")) << fault_.c_str();
  EXPECT_NE(std::wstring::npos, fault_.find(L"3 attempts in a row"))
      << fault_.c_str();
  EXPECT_EQ(4u, test::ServerRecord(token).size());
  bool partial_read_shown = false;
  for (int position : sink_.positions_)
    partial_read_shown |= position > 1000 && position < 1024;
  EXPECT_TRUE(partial_read_shown);
  EXPECT_GT(sink_.stalled_, 0);
}

// The shipped bound: at most 10 retries in a row.
TEST_F(DownloaderTest, RetriesServerBusyTenTimesThenFails) {
  ASSERT_EQ(10, DownloadLimits().max_retries);
  std::wstring token = test::UniqueToken("busy");
  EXPECT_FALSE(Download(L"/status/503/" + token));
  EXPECT_EQ(11u, test::ServerRecord(token).size());  // 1 + 10 retries.
  EXPECT_NE(std::wstring::npos, fault_.find(L"(11 attempts in a row"))
      << fault_.c_str();
  EXPECT_GT(sink_.stalled_, 0);
}

// A server that cannot be reached is retried like a busy one: 10 retries,
// stalled from the third attempt on, then "Download failed".
TEST_F(DownloaderTest, RetriesRefusedAndSilentServers) {
  EXPECT_FALSE(DownloadUrl(L"http://127.0.0.1:1/file/x/good.exe"));
  EXPECT_EQ(9, sink_.stalled_);
  EXPECT_EQ(0u, fault_.find(L"the server could not be reached"))
      << fault_.c_str();

  // Each request times out; WinINet may send one again by itself.
  std::wstring token = test::UniqueToken("silent");
  DownloadLimits limits = QuickLimits();
  limits.transfer.receive_timeout = milliseconds(300);
  EXPECT_FALSE(DownloadUrl(test::ServerBase() + L"/silent/" + token,
                           {L"127.0.0.1"}, limits));
  EXPECT_GE(test::ServerRecord(token).size(), 11u);  // 1 + 10 retries.
  EXPECT_EQ(9, sink_.stalled_);
  EXPECT_EQ(0u, fault_.find(L"no answer within 300 ms")) << fault_.c_str();
}

// Each attempt brings a few new bytes, enough for the retries but far too
// few for the progress bound, which ends the download whatever retries are
// left (the server would answer 1000 requests).
TEST_F(DownloaderTest, FailsWhenTheFileDoesNotGrowEnoughInItsWindow) {
  DownloadLimits limits = QuickLimits();
  limits.transfer.stall_bytes = 10;
  limits.transfer.progress_window = milliseconds(300);
  std::wstring token = test::UniqueToken("creep");
  EXPECT_FALSE(
      Download(L"/creep/" + token + L"/good.exe?step=10&max=1000", limits));
  EXPECT_EQ(L"the file did not grow by 65536 bytes in 300 ms", fault_);
  const size_t requests = test::ServerRecord(token).size();
  EXPECT_GT(requests, 1u);
  EXPECT_LT(requests, 1000u);
}

// The headers of an answer do not end: they come as fast as they are
// taken, or one line every 50 ms, also on a connection kept alive from a
// busy answer. Each attempt ends at its bound of 1 s, which shuts its
// connection down: the server sees it end long before its lines are out,
// and WinINet lets go of what it read.
TEST_F(DownloaderTest, EndsAnAttemptWhoseHeadersDoNotEndWithinItsBound) {
  DownloadLimits limits = QuickLimits();
  limits.answer_timeout = milliseconds(1000);
  limits.max_retries = 1;
  const struct {
    const char* query;
    int lines;
    size_t padded_answers;  // The others are busy.
  } kCases[] = {
      {"lines=2000000", 2000000, 2},  // 200 MB.
      {"lines=200&every_ms=50", 200, 2},  // 10 s.
      {"lines=2000000&busy=1", 2000000, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.query);
    std::wstring token = test::UniqueToken("endless");
    PeakMemory memory;
    EXPECT_FALSE(Download(
        L"/headers/" + token + L"/good.exe?" + Wide(c.query), limits));
    const SIZE_T growth = memory.Growth();
    EXPECT_EQ(0u, fault_.find(L"no whole answer within 1000 ms"))
        << fault_.c_str();
    EXPECT_EQ(2u, test::ServerRecord(token).size());
    EXPECT_EQ("", Downloaded());
    const std::vector<std::string> ends =
        test::ServerRecordOnceItHolds(c.padded_answers, token, L".headers");
    ASSERT_EQ(c.padded_answers, ends.size());
    SIZE_T most_sent = 0;
    for (const std::string& end : ends) {
      EXPECT_LT(std::stoi(end), c.lines) << end;
      most_sent = std::max<SIZE_T>(most_sent, std::stoi(end) * 100);
    }
    // WinINet holds about twice the header bytes it read, of one attempt
    // at a time.
    EXPECT_LT(growth, 3 * most_sent + 16 * 1024 * 1024);
  }
}

TEST_F(DownloaderTest, RefusesAnAnswerWhoseHeadersPassTheirBound) {
  DownloadLimits limits = QuickLimits();
  limits.max_retries = 1;
  // Lines of 100 bytes: 60,000 bytes of headers pass, 100,000 do not.
  std::wstring token = test::UniqueToken("headers");
  EXPECT_TRUE(
      Download(L"/headers/" + token + L"/good.exe?lines=600", limits));
  EXPECT_EQ(good_, Downloaded());

  token = test::UniqueToken("manyheaders");
  EXPECT_FALSE(
      Download(L"/headers/" + token + L"/good.exe?lines=1000", limits));
  EXPECT_EQ(0u, fault_.find(L"an answer with more than 65536 bytes of "
                            L"headers"))
      << fault_.c_str();
  EXPECT_EQ(2u, test::ServerRecord(token).size());
  EXPECT_EQ("", Downloaded());
}

// Lengths past 32 bits are read whole, and the file never passes its
// largest allowed size, whatever the server announces or sends.
TEST_F(DownloaderTest, KeepsTheFileWithinItsLargestAllowedSize) {
  DownloadLimits limits = QuickLimits();
  limits.transfer.max_body_bytes = 1024 * 1024;
  limits.max_retries = 1;
  const struct {
    const char* path;
    const char* fault;
    size_t requests;
  } kCases[] = {
      {"/length/%s?value=107374182400&send=2000000",
       "the server announced 107374182400 bytes, more than the 1048576 "
       "allowed",
       1},
      {"/length/%s?value=4294968296&send=2000000",
       "the server announced 4294968296 bytes, more than the 1048576 "
       "allowed",
       1},
      {"/length/%s?send=2000000",
       "a body longer than the 1048576 bytes allowed", 1},
      {"/chunked/%s/good.exe?cut=3&bad=hugetotal",
       "the server announced 107374182400 bytes, more than the 1048576 "
       "allowed",
       2},
      {"/length/%s?value=-1&send=100",
       "an answer with a malformed Content-Length", 2},
      {"/length/%s?value=1000x&send=100",
       "an answer with a malformed Content-Length", 2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    std::wstring token = test::UniqueToken("length");
    EXPECT_FALSE(Download(WithToken(c.path, token), limits));
    EXPECT_EQ(0u, fault_.find(Wide(c.fault))) << fault_.c_str();
    EXPECT_EQ(c.requests, test::ServerRecord(token).size());
    EXPECT_LE(Downloaded().size(), limits.transfer.max_body_bytes);
  }
}

// The path and query reach the server as they are written, escapes and all.
TEST_F(DownloaderTest, SendsTheUrlAsGiven) {
  std::wstring token = test::UniqueToken("escapes");
  const std::wstring path = L"/file/" + token +
                            L"/a%2Bb%23c%3Fd%25e%26f/good.exe"
                            L"?t=a%2Bb&u=%2541&v=%23%3F%26";
  ASSERT_TRUE(Download(path));
  EXPECT_EQ(good_, Downloaded());
  const std::vector<std::string> requests = test::ServerRecord(token);
  ASSERT_EQ(1u, requests.size());
  EXPECT_EQ(std::string(path.begin(), path.end()) + " range=-", requests[0]);
}

TEST_F(DownloaderTest, FailsAtOnceOnOtherStatusCodes) {
  for (const wchar_t* status : {L"404", L"500", L"403"}) {
    std::wstring token = test::UniqueToken("status");
    EXPECT_FALSE(Download(L"/status/" + std::wstring(status) + L"/" + token))
        << status;
    EXPECT_EQ(1u, test::ServerRecord(token).size()) << status;
    EXPECT_EQ(L"the server answered HTTP " + std::wstring(status), fault_);
  }
}

TEST_F(DownloaderTest, RefusesHostsOutsideTheAllowList) {
  std::wstring token = test::UniqueToken("refused");
  const std::wstring url = test::ServerBase() + L"/file/" + token +
                          L"/good.exe";
  EXPECT_FALSE(DownloadUrl(url, {L".example.com"}));
  EXPECT_FALSE(DownloadUrl(url, {L"27.0.0.1"}));
  EXPECT_TRUE(test::ServerRecord(token).empty());

  Downloader downloader(&poster_, &sink_, nullptr, {});
  EXPECT_FALSE(downloader.Start(L"not a url", file_));
  // An escaped host would be judged by one name and reach another.
  EXPECT_FALSE(downloader.Start(
      L"http://evil.example%2e127.0.0.1/file/x/good.exe", file_));
}

TEST_F(DownloaderTest, FailsWhenARedirectLeavesTheAllowList) {
  std::wstring token = test::UniqueToken("redirect");
  std::wstring target = L"http://localhost:" +
                        test::ServerBase().substr(17) + L"/file/" + token +
                        L"-target/good.exe";
  EXPECT_FALSE(Download(L"/redirect/" + token + L"?to=" + target));
  EXPECT_EQ(L"a redirect to a host outside the allowed ones", fault_);
}

}  // namespace
}  // namespace xp_installer
