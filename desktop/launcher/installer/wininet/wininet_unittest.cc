#include "desktop/launcher/installer/wininet/wininet.h"

#include <psapi.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/bind.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/utf_string_conversions.h"
#include "base/synchronization/lock.h"
#include "base/thread_task_runner_handle.h"
#include "base/threading/platform_thread.h"
#include "base/values.h"
#include "desktop/launcher/installer/package_fetcher/package_fetcher_delegate.h"
#include "desktop/launcher/installer/stats_sender/stats.h"
#include "desktop/launcher/installer/wininet/wininet_stats_observers.h"
#include "desktop/product/product_info.h"
#include "gtest/gtest.h"
#include "test_fixtures/autoupdate_server/autoupdate_server_client.h"

namespace brivo {
namespace installer {
namespace {

using test::AutoupdateServerClient;

// Records the events that matter to the tests, from any thread.
class RecordingObserver : public WininetObserver {
 public:
  struct Record {
    base::Lock lock;
    std::vector<int> retries;
    std::vector<uint64_t> chunk_ends;
    std::vector<unsigned long> statuses;
    std::vector<std::wstring> redirects;
    std::wstring server;
  };
  explicit RecordingObserver(Record* record) : record_(record) {}
  void OnRetry(int count) override {
    base::AutoLock hold(record_->lock);
    record_->retries.push_back(count);
  }
  void OnHttpStatus(unsigned long status) override {
    base::AutoLock hold(record_->lock);
    record_->statuses.push_back(status);
  }
  void OnChunkEnd(uint64_t offset) override {
    base::AutoLock hold(record_->lock);
    record_->chunk_ends.push_back(offset);
  }
  void OnRedirect(const std::wstring& url) override {
    base::AutoLock hold(record_->lock);
    record_->redirects.push_back(url);
  }
  void OnHeader(const std::wstring& name, const std::wstring& value) override {
    base::AutoLock hold(record_->lock);
    if (name == L"Server")
      record_->server = value;
  }

 private:
  Record* record_;
};

// Accepts |limit| bytes, then refuses every write.
class FailingWriter : public WininetResponseWriter {
 public:
  explicit FailingWriter(size_t limit) : limit_(limit) {}
  bool Write(const char* data, size_t size) override {
    if (written_ + size > limit_)
      return false;
    written_ += size;
    return true;
  }

 private:
  size_t limit_;
  size_t written_ = 0;
};

// Plays Wine's part in a read whose byte count is lost: Wine clears the
// count after queuing a read, so a read that completes before
// InternetReadFile returns is reported as pending and then completes with a
// count of 0, its bytes in the buffer and gone from the stream. The read
// numbered |victim| (from 1) is lost that way; the others go to WinINet.
class LostCountReads {
 public:
  explicit LostCountReads(int victim) : victim_(victim) { current_ = this; }
  ~LostCountReads() {
    if (completion_.joinable())
      completion_.join();
    current_ = nullptr;
  }

  static BOOL WINAPI Read(HINTERNET request,
                          LPVOID buffer,
                          DWORD size,
                          LPDWORD read) {
    LostCountReads* self = current_;
    if (++self->reads_ != self->victim_) {
      const BOOL done = InternetReadFile(request, buffer, size, read);
      if (done && self->reads_ < self->victim_)
        self->before_ += *read;
      return done;
    }
    *read = 0;
    if (!InternetReadFile(request, buffer, size, &self->count_)) {
      // Really pending: its completion counts into count_ alone.
      self->lost_ = GetLastError() == ERROR_IO_PENDING;
      return FALSE;
    }
    if (self->count_ == 0)
      return TRUE;  // The body ended first: nothing to lose.
    self->lost_ = true;
    // Done at once: its completion comes from another thread, as from
    // WinINet's, and waits there until this call has returned.
    DWORD_PTR context = 0;
    DWORD length = sizeof(context);
    InternetQueryOptionW(request, INTERNET_OPTION_CONTEXT_VALUE, &context,
                         &length);
    INTERNET_STATUS_CALLBACK callback =
        InternetSetStatusCallbackW(request, nullptr);
    InternetSetStatusCallbackW(request, callback);
    self->completion_ = std::thread([request, context, callback] {
      INTERNET_ASYNC_RESULT result = {TRUE, ERROR_SUCCESS};
      callback(request, context, INTERNET_STATUS_REQUEST_COMPLETE, &result,
               sizeof(result));
    });
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
  }

  // Whether a read with bytes was lost.
  bool lost() const { return lost_; }
  // The bytes that reads before the lost one returned at once.
  DWORD before() const { return before_; }

 private:
  static LostCountReads* current_;
  const int victim_;
  int reads_ = 0;
  DWORD before_ = 0;
  DWORD count_ = 0;
  bool lost_ = false;
  std::thread completion_;
};

LostCountReads* LostCountReads::current_ = nullptr;

SIZE_T PagefileUsage() {
  PROCESS_MEMORY_COUNTERS counters = {sizeof(counters)};
  EXPECT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters,
                                   sizeof(counters)));
  return counters.PagefileUsage;
}

// The installer's limits with a short retry delay and, when given, short
// waits of WinINet's own.
Wininet::Limits QuickLimits(int receive_timeout_ms = 0) {
  Wininet::Limits limits;
  limits.retry_delay = std::chrono::milliseconds(10);
  if (receive_timeout_ms) {
    limits.connect_timeout = std::chrono::milliseconds(5000);
    limits.receive_timeout = std::chrono::milliseconds(receive_timeout_ms);
  }
  return limits;
}

class WininetTest : public testing::Test,
                    public PackageFetcherUICallbackHandler,
                    public PackageFetcherDelegate {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    main_thread_ = base::PlatformThread::CurrentId();
    wininet_ = std::make_unique<Wininet>(this, this, QuickLimits());
  }

  // A new downloader with |limits|.
  void UseLimits(const Wininet::Limits& limits) {
    wininet_ = std::make_unique<Wininet>(this, this, limits);
  }

  // PackageFetcherUICallbackHandler: answers the proxy dialog for the user.
  void RunUICallbackAndPostReply(
      const base::Callback<int(HWND)>& ui_callback,
      const base::Callback<void(int)>& reply) override {
    EXPECT_EQ(main_thread_, base::PlatformThread::CurrentId());
    ++proxy_prompts_;
    base::ThreadTaskRunnerHandle::Get()->PostTask(
        FROM_HERE, base::Bind(reply, proxy_answer_));
  }

  // PackageFetcherDelegate:
  void SetTotalProgress(int total) override {
    EXPECT_EQ(main_thread_, base::PlatformThread::CurrentId());
    total_ = total;
  }
  void SetCurrentProgress(int current) override {
    EXPECT_EQ(main_thread_, base::PlatformThread::CurrentId());
    current_ = current;
    if (stop_on_progress_) {
      wininet_->Stop();
      run_loop_->Quit();
    }
  }
  void NotifyStalled() override { ++stalled_; }
  void NotifyStatusChanged(int status) override { ADD_FAILURE(); }
  void NotifyTrackingDataObtained(const std::string& data) override {
    ADD_FAILURE();
  }

  void OnDone() {
    EXPECT_EQ(main_thread_, base::PlatformThread::CurrentId());
    ++done_count_;
    run_loop_->Quit();
  }

  // Downloads |url| and runs until it ends (at most a minute); false when it
  // did not start.
  bool Download(const std::wstring& url,
                const std::string& body = std::string(),
                std::unique_ptr<WininetResponseWriter> writer = nullptr,
                std::unique_ptr<WininetObserver> observer = nullptr) {
    content_.clear();
    total_ = 0;
    current_ = 0;
    run_loop_ = std::make_unique<base::RunLoop>();
    if (!writer)
      writer = std::make_unique<WininetStringResponseWriter>(&content_);
    if (!observer)
      observer = std::make_unique<RecordingObserver>(&record_);
    if (!wininet_->Download(url, body,
                            base::Bind(&WininetTest::OnDone, this),
                            std::move(writer), std::move(observer))) {
      return false;
    }
    base::ThreadTaskRunnerHandle::Get()->PostDelayedTask(
        FROM_HERE, run_loop_->QuitClosure(), base::TimeDelta::FromMinutes(1));
    run_loop_->Run();
    EXPECT_NE(Wininet::STATE_REQUEST_SENT, wininet_->state()) << "timed out";
    EXPECT_NE(Wininet::STATE_RECEIVING, wininet_->state()) << "timed out";
    return true;
  }

  std::unique_ptr<base::ListValue> Log() {
    std::unique_ptr<base::ListValue> log = server_.Log();
    EXPECT_TRUE(log);
    return log ? std::move(log) : std::make_unique<base::ListValue>();
  }

  // The sum of the body bytes that the server sent.
  int SentBytes(const base::ListValue& log) {
    int sent = 0;
    for (size_t i = 0; i < log.GetSize(); ++i)
      sent += AutoupdateServerClient::LogInteger(log, i, "sent");
    return sent;
  }

  // The offsets of the log's range requests (0 for a request without one).
  std::vector<int> RangeOffsets(const base::ListValue& log) {
    std::vector<int> offsets;
    for (size_t i = 0; i < log.GetSize(); ++i) {
      std::string range = AutoupdateServerClient::LogString(log, i, "range");
      int offset = 0;
      if (!range.empty()) {
        EXPECT_EQ(0u, range.find("bytes=")) << range;
        EXPECT_EQ('-', range.back()) << range;
        EXPECT_TRUE(base::StringToInt(range.substr(6, range.size() - 7),
                                      &offset))
            << range;
      }
      offsets.push_back(offset);
    }
    return offsets;
  }

  // The log's Range headers, in order ("" for a request without one).
  std::vector<std::string> Ranges(const base::ListValue& log) {
    std::vector<std::string> ranges;
    for (size_t i = 0; i < log.GetSize(); ++i)
      ranges.push_back(AutoupdateServerClient::LogString(log, i, "range"));
    return ranges;
  }

  std::vector<int> Retries() {
    base::AutoLock hold(record_.lock);
    return record_.retries;
  }

  // What the download had when each of its requests ended, and forgets it.
  std::vector<uint64_t> TakeChunkEnds() {
    base::AutoLock hold(record_.lock);
    return std::move(record_.chunk_ends);
  }

  base::MessageLoop loop_;
  AutoupdateServerClient server_;
  base::ScopedTempDir temp_;
  base::PlatformThreadId main_thread_;
  std::unique_ptr<Wininet> wininet_;
  std::unique_ptr<base::RunLoop> run_loop_;
  std::string content_;
  RecordingObserver::Record record_;
  int total_ = 0;
  int current_ = 0;
  int stalled_ = 0;
  int done_count_ = 0;
  int proxy_prompts_ = 0;
  int proxy_answer_ = 0;
  bool stop_on_progress_ = false;
};

TEST_F(WininetTest, GetAndPostWholeBodiesWithResultsOnCallingThread) {
  ASSERT_TRUE(Download(server_.Url("/blob/5000")));
  EXPECT_EQ(Wininet::STATE_COMPLETED, wininet_->state());
  EXPECT_EQ(AutoupdateServerClient::Blob(5000), content_);
  EXPECT_EQ(5000, total_);
  EXPECT_EQ(5000, current_);

  ASSERT_TRUE(Download(server_.Url("/netinstaller/feedback"), "posted=1"));
  EXPECT_EQ(Wininet::STATE_COMPLETED, wininet_->state());
  EXPECT_EQ("ok", content_);
  EXPECT_EQ(2, done_count_);

  std::unique_ptr<base::ListValue> log = Log();
  ASSERT_EQ(2u, log->GetSize());
  EXPECT_EQ("GET", AutoupdateServerClient::LogString(*log, 0, "method"));
  EXPECT_EQ("POST", AutoupdateServerClient::LogString(*log, 1, "method"));
  EXPECT_EQ("posted=1", AutoupdateServerClient::LogString(*log, 1, "body"));
  EXPECT_EQ("Brivo NetInstaller/" + product::GetVersion(),
            AutoupdateServerClient::LogString(*log, 0, "user_agent"));
  base::AutoLock hold(record_.lock);
  EXPECT_EQ(L"autoupdate-test", record_.server);
}

// The server sends a known part of the body and closes its side: the client
// has every byte sent, so the resume asks for exactly the rest and no byte
// crosses the wire twice.
TEST_F(WininetTest, ResumesAfterADropWithTheRangeReceived) {
  const int kSize = 1000000;
  ASSERT_TRUE(server_.SetFaults(R"({"kind": "drop", "bytes": 300000})"));
  base::FilePath path = temp_.GetPath().Append(L"download.bin");
  auto writer = std::make_unique<WininetFileResponseWriter>();
  ASSERT_TRUE(writer->Open(path));
  ASSERT_TRUE(Download(server_.Url("/blob/1000000"), "", std::move(writer)));
  EXPECT_EQ(Wininet::STATE_COMPLETED, wininet_->state());
  std::string content;
  ASSERT_TRUE(base::ReadFileToString(path, &content));
  EXPECT_TRUE(content == AutoupdateServerClient::Blob(kSize));
  EXPECT_EQ(kSize, current_);
  EXPECT_EQ(std::vector<int>{0}, Retries());  // Resumed at once, uncounted.

  std::unique_ptr<base::ListValue> log = Log();
  ASSERT_EQ(2u, log->GetSize());
  EXPECT_EQ("", AutoupdateServerClient::LogString(*log, 0, "range"));
  EXPECT_EQ("bytes=300000-",
            AutoupdateServerClient::LogString(*log, 1, "range"));
  EXPECT_EQ("\"blob-1000000-v0\"",
            AutoupdateServerClient::LogString(*log, 1, "if_range"));
  EXPECT_EQ(206, AutoupdateServerClient::LogInteger(*log, 1, "status"));
  EXPECT_EQ(kSize, SentBytes(*log));
}

// The body is cut after 3000 of 8000 bytes, then the server answers the
// resume as the case says. Only the rest of the same version of the body is
// appended: an answer with the whole body (200) replaces what came before,
// and a refused part (206) is followed by a request for the whole body, or
// by the download's failure once the retries are spent. (A read whose count
// Wine lost may add a request from the first byte anywhere: the checks
// allow for it.)
TEST_F(WininetTest, ResumesOnlyTheSameVersionOfTheBody) {
  const std::string kDrop = R"({"kind": "drop", "bytes": 3000)";
  const std::string kChunks =
      R"({"kind": "chunked", "chunk": 1000, "chunks": 3)";
  const std::string kETag = "\"blob-8000-v0\"";
  const std::string kNoValidator = "\"etag\": null, \"last_modified\": null";
  const struct {
    std::string faults;
    Wininet::State state;
    std::string content;
    std::string if_range;  // Empty: the body starts again without a range.
    int resume_status;
  } kCases[] = {
      // Replaced since the first answer: the server sees that from the
      // If-Range and sends the new version whole.
      {"[" + kDrop + "}, {\"kind\": \"changed\", \"count\": -1}]",
       Wininet::STATE_COMPLETED, AutoupdateServerClient::Blob(8000, 1), kETag,
       200},
      // Without an ETag the If-Range is the Last-Modified.
      {"[" + kDrop + ", \"etag\": null}, {\"kind\": \"changed\", "
       "\"count\": -1}]",
       Wininet::STATE_COMPLETED, AutoupdateServerClient::Blob(8000, 1),
       "Wed, 01 Jan 2025 00:00:00 GMT", 200},
      // Servers that answer the If-Range with a part of the new version:
      // another ETag, another total.
      {"[" + kDrop + "}, {\"kind\": \"changed\", \"count\": -1, "
       "\"ignore_if_range\": true}]",
       Wininet::STATE_COMPLETED, AutoupdateServerClient::Blob(8000, 1), kETag,
       206},
      {"[" + kDrop + "}, {\"kind\": \"changed\", \"count\": -1, "
       "\"ignore_if_range\": true, \"size\": 9000}]",
       Wininet::STATE_COMPLETED, AutoupdateServerClient::Blob(9000, 1), kETag,
       206},
      // Another total under the same ETag.
      {"[" + kDrop + "}, {\"kind\": \"changed\", \"count\": -1, "
       "\"ignore_if_range\": true, \"size\": 9000, "
       "\"etag\": \"\\\"blob-8000-v0\\\"\"}]",
       Wininet::STATE_COMPLETED, AutoupdateServerClient::Blob(9000, 1), kETag,
       206},
      // Only a Last-Modified, which the part of the new version does not
      // carry back.
      {"[" + kDrop + ", \"etag\": null}, {\"kind\": \"changed\", "
       "\"count\": -1, \"ignore_if_range\": true, \"etag\": null}]",
       Wininet::STATE_COMPLETED, AutoupdateServerClient::Blob(8000, 1),
       "Wed, 01 Jan 2025 00:00:00 GMT", 206},
      // No validator, or only a weak ETag, proves no version: no range is
      // asked for.
      {"[" + kDrop + ", " + kNoValidator + "}, {\"kind\": \"changed\", "
       "\"count\": -1, \"ignore_if_range\": true, " + kNoValidator + "}]",
       Wininet::STATE_COMPLETED, AutoupdateServerClient::Blob(8000, 1), "",
       200},
      {"[" + kDrop + ", \"etag\": \"W/\\\"weak\\\"\", "
       "\"last_modified\": null}, {\"kind\": \"changed\", "
       "\"count\": -1, \"ignore_if_range\": true, "
       "\"etag\": \"W/\\\"weak\\\"\", \"last_modified\": null}]",
       Wininet::STATE_COMPLETED, AutoupdateServerClient::Blob(8000, 1), "",
       200},
      // A part longer than its range.
      {"[" + kDrop + "}, {\"kind\": \"long_range\", \"extra\": 2000}]",
       Wininet::STATE_COMPLETED, AutoupdateServerClient::Blob(8000), kETag,
       206},
      // A 206 of the whole body, unlabelled and labelled.
      {"[" + kDrop + "}, {\"kind\": \"partial\", \"start\": 0, "
       "\"content_range\": false}]",
       Wininet::STATE_COMPLETED, AutoupdateServerClient::Blob(8000), kETag,
       206},
      {"[" + kDrop + "}, {\"kind\": \"partial\", \"start\": 0}]",
       Wininet::STATE_COMPLETED, AutoupdateServerClient::Blob(8000), kETag,
       206},
      // A chunked body cut short, whose rest is asked for: a new version
      // whole fails the download, a part of it starts the body again.
      {"[" + kChunks + "}, {\"kind\": \"changed\", \"count\": -1}]",
       Wininet::STATE_FAILED, "", kETag, 200},
      {"[" + kChunks + "}, {\"kind\": \"changed\", \"count\": -1, "
       "\"ignore_if_range\": true}]",
       Wininet::STATE_COMPLETED, AutoupdateServerClient::Blob(8000, 1), kETag,
       206},
      // Every time: the one retry is spent on the whole body, which is cut
      // again at the same byte.
      {"[" + kDrop + ", \"count\": -1, \"ranged\": false}, "
       "{\"kind\": \"partial\", "
       "\"start\": 0, \"content_range\": false, \"count\": -1}]",
       Wininet::STATE_FAILED, "", kETag, 206},
  };
  wininet_->SetMaxRetries(0);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.faults);
    AutoupdateServerClient server;
    ASSERT_TRUE(server.SetFaults(c.faults));
    ASSERT_TRUE(Download(server.Url("/blob/8000")));
    EXPECT_EQ(c.state, wininet_->state());
    if (c.state == Wininet::STATE_COMPLETED) {
      EXPECT_TRUE(content_ == c.content);
      EXPECT_EQ(c.content.size(), wininet_->downloaded_bytes());
    } else {
      EXPECT_FALSE(wininet_->failure().empty());
    }
    std::unique_ptr<base::ListValue> log = server.Log();
    ASSERT_TRUE(log);
    const std::vector<std::string> ranges = Ranges(*log);
    if (c.if_range.empty()) {
      EXPECT_EQ(std::vector<std::string>(ranges.size()), ranges);
      EXPECT_EQ(2u, ranges.size());
      continue;
    }
    const auto resume =
        std::find_if(ranges.begin(), ranges.end(),
                     [](const std::string& range) { return !range.empty(); });
    ASSERT_NE(ranges.end(), resume);
    const size_t index = resume - ranges.begin();
    EXPECT_EQ("bytes=3000-", *resume);
    EXPECT_EQ(c.if_range,
              AutoupdateServerClient::LogString(*log, index, "if_range"));
    EXPECT_EQ(c.resume_status,
              AutoupdateServerClient::LogInteger(*log, index, "status"));
    if (c.resume_status == 206) {
      EXPECT_NE(ranges.end(), std::find(resume, ranges.end(), ""));
    }
  }
}

// A reset throws away what the client had not read yet, so the resume may
// start anywhere up to what was sent; the body must still come out whole.
TEST_F(WininetTest, ResumesAfterAResetFromWhatArrived) {
  const int kSize = 1000000;
  const int kSent = 200000;
  ASSERT_TRUE(server_.SetFaults(R"({"kind": "reset", "bytes": 200000})"));
  ASSERT_TRUE(Download(server_.Url("/blob/1000000")));
  EXPECT_EQ(Wininet::STATE_COMPLETED, wininet_->state());
  EXPECT_TRUE(content_ == AutoupdateServerClient::Blob(kSize));

  std::unique_ptr<base::ListValue> log = Log();
  ASSERT_GE(log->GetSize(), 2u);
  EXPECT_EQ(kSent, AutoupdateServerClient::LogInteger(*log, 0, "sent"));
  for (int offset : RangeOffsets(*log))
    EXPECT_LE(offset, kSent);
}

// A read whose bytes arrived but whose count was lost ends the body there:
// the download resumes at the read's first byte instead of reading on (the
// body then came out at its full length, but without that read's bytes and
// with as many of its last bytes twice).
TEST_F(WininetTest, AReadWithALostCountIsFetchedAgain) {
  const struct {
    int victim;
    int size;
  } kCases[] = {
      // In the middle of the body, after one read.
      {2, 1000000},
      // The whole body in one read.
      {1, 5000},
  };
  for (const auto& c : kCases) {
    AutoupdateServerClient server;
    LostCountReads reads(c.victim);
    {
      ScopedWininetReadFileForTesting read_file(&LostCountReads::Read);
      ASSERT_TRUE(Download(server.Url("/blob/" + std::to_string(c.size))));
    }
    EXPECT_EQ(Wininet::STATE_COMPLETED, wininet_->state()) << c.victim;
    EXPECT_TRUE(reads.lost()) << c.victim;
    EXPECT_TRUE(content_ == AutoupdateServerClient::Blob(c.size)) << c.victim;
    EXPECT_EQ(c.size, current_) << c.victim;
    std::unique_ptr<base::ListValue> log = server.Log();
    ASSERT_TRUE(log);
    EXPECT_EQ((std::vector<int>{0, static_cast<int>(reads.before())}),
              RangeOffsets(*log))
        << c.victim;
  }
}

// The reply to a POST whose count was lost cannot be resumed without
// sending the POST again, which the server would take as a second one: the
// request fails instead.
TEST_F(WininetTest, AReplyToAPostWithALostCountIsNotPostedAgain) {
  LostCountReads reads(1);
  {
    ScopedWininetReadFileForTesting read_file(&LostCountReads::Read);
    ASSERT_TRUE(Download(server_.Url("/netinstaller/feedback"), "posted=1"));
  }
  EXPECT_TRUE(reads.lost());
  EXPECT_EQ(Wininet::STATE_FAILED, wininet_->state());
  EXPECT_NE(std::string::npos, wininet_->failure().find("POST is not sent"))
      << wininet_->failure();
  EXPECT_EQ(1u, Log()->GetSize());
}

// A server that ignores the range answers 200 with the whole body: the
// body starts again instead of growing by a second copy.
TEST_F(WininetTest, AWholeAnswerToAResumeRestartsTheBody) {
  ASSERT_TRUE(server_.SetFaults(R"([
      {"kind": "drop", "bytes": 3000},
      {"kind": "ignore_range"}])"));
  base::FilePath path = temp_.GetPath().Append(L"download.bin");
  auto writer = std::make_unique<WininetFileResponseWriter>();
  ASSERT_TRUE(writer->Open(path));
  ASSERT_TRUE(Download(server_.Url("/blob/8000"), "", std::move(writer)));
  EXPECT_EQ(Wininet::STATE_COMPLETED, wininet_->state());
  std::string content;
  ASSERT_TRUE(base::ReadFileToString(path, &content));
  EXPECT_TRUE(content == AutoupdateServerClient::Blob(8000));

  std::unique_ptr<base::ListValue> log = Log();
  ASSERT_EQ(2u, log->GetSize());
  EXPECT_EQ("bytes=3000-", AutoupdateServerClient::LogString(*log, 1, "range"));
  EXPECT_EQ(200, AutoupdateServerClient::LogInteger(*log, 1, "status"));
}

TEST_F(WininetTest, RetriesBusyServersUpToTheLimit) {
  const struct {
    const char* faults;
    int max_retries;
    Wininet::State state;
    std::vector<int> retries;
    size_t requests;
    int stalls;
  } kCases[] = {
      // A maximum of n allows n + 1 retries.
      {R"({"kind": "status", "status": 503, "count": -1})", 2,
       Wininet::STATE_FAILED, {1, 2, 3}, 4, 2},
      {R"({"kind": "status", "status": 504, "count": 2})", 1,
       Wininet::STATE_COMPLETED, {1, 2}, 3, 0},
      {R"({"kind": "status", "status": 502, "count": 1})", 0,
       Wininet::STATE_COMPLETED, {1}, 2, 0},
  };
  for (const auto& c : kCases) {
    AutoupdateServerClient server;
    ASSERT_TRUE(server.SetFaults(c.faults));
    {
      base::AutoLock hold(record_.lock);
      record_.retries.clear();
    }
    stalled_ = 0;
    wininet_->SetMaxRetries(c.max_retries);
    ASSERT_TRUE(Download(server.Url("/blob/100")));
    EXPECT_EQ(c.state, wininet_->state()) << c.faults;
    EXPECT_EQ(c.retries, Retries()) << c.faults;
    EXPECT_EQ(c.stalls, stalled_) << c.faults;
    std::unique_ptr<base::ListValue> log = server.Log();
    ASSERT_TRUE(log);
    EXPECT_EQ(c.requests, log->GetSize()) << c.faults;
  }
}

// Connections that fail before any answer are retried like a busy server:
// refused, and accepted but never answered.
TEST_F(WininetTest, RetriesRefusedAndSilentServers) {
  wininet_->SetMaxRetries(1);
  ASSERT_TRUE(Download(L"http://127.0.0.1:1/blob/10"));
  EXPECT_EQ(Wininet::STATE_FAILED, wininet_->state());
  EXPECT_EQ((std::vector<int>{1, 2}), Retries());

  {
    base::AutoLock hold(record_.lock);
    record_.retries.clear();
  }
  UseLimits(QuickLimits(300));
  wininet_->SetMaxRetries(1);
  ASSERT_TRUE(server_.SetFaults(
      R"({"kind": "silent", "seconds": 20, "count": -1})"));
  ASSERT_TRUE(Download(server_.Url("/blob/10")));
  EXPECT_EQ(Wininet::STATE_FAILED, wininet_->state());
  EXPECT_EQ((std::vector<int>{1, 2}), Retries());
  EXPECT_EQ(3u, Log()->GetSize());
}

// Answers that bring no new byte do not reset the retry count: a server
// that sends its headers and then nothing is given up after the retries,
// while one that brings more of the body with every answer goes on however
// often it stops.
TEST_F(WininetTest, AnswersWithoutNewBytesUseUpTheRetries) {
  // Bodies that arrive can lose a read's count (Wine), which adds a retry:
  // for them the requests are an upper or a lower bound.
  const struct {
    const char* faults;
    int max_retries;
    Wininet::State state;
    size_t min_requests;
    size_t max_requests;
    const char* failure;
  } kCases[] = {
      {R"({"kind": "stall", "bytes": 0, "seconds": 20, "count": -1})", 0,
       Wininet::STATE_FAILED, 2, 2, "WinINet error 12002"},
      {R"({"kind": "stall", "bytes": 0, "seconds": 20, "count": -1})", 2,
       Wininet::STATE_FAILED, 4, 4, "WinINet error 12002"},
      // Cut again after the same 3000 bytes of every whole answer.
      {R"({"kind": "drop", "bytes": 3000, "ignore_range": true,
           "count": -1})", 1,
       Wininet::STATE_FAILED, 3, 4, "of 9000 bytes"},
      {R"({"kind": "drop", "bytes": 2000, "count": -1})", 0,
       Wininet::STATE_COMPLETED, 5, 7, ""},
  };
  UseLimits(QuickLimits(300));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.faults);
    AutoupdateServerClient server;
    ASSERT_TRUE(server.SetFaults(c.faults));
    {
      base::AutoLock hold(record_.lock);
      record_.retries.clear();
    }
    wininet_->SetMaxRetries(c.max_retries);
    ASSERT_TRUE(Download(server.Url("/blob/9000")));
    EXPECT_EQ(c.state, wininet_->state());
    EXPECT_NE(std::string::npos, wininet_->failure().find(c.failure))
        << wininet_->failure();
    std::unique_ptr<base::ListValue> log = server.Log();
    ASSERT_TRUE(log);
    EXPECT_LE(c.min_requests, log->GetSize());
    EXPECT_GE(c.max_requests, log->GetSize());
    if (c.min_requests == c.max_requests) {
      std::vector<int> retries;
      for (size_t i = 1; i < c.max_requests; ++i)
        retries.push_back(static_cast<int>(i));
      EXPECT_EQ(retries, Retries());
    }
    if (c.state == Wininet::STATE_COMPLETED) {
      EXPECT_TRUE(content_ == AutoupdateServerClient::Blob(9000));
    }
  }
}

// A server that stops sending in the middle of the body: the read times
// out and the download resumes after what it kept (a read that times out
// keeps none of its partial data), fetching at most one read again.
TEST_F(WininetTest, ResumesAfterAStalledBody) {
  UseLimits(QuickLimits(300));
  ASSERT_TRUE(server_.SetFaults(
      R"({"kind": "stall", "bytes": 2000, "seconds": 20})"));
  ASSERT_TRUE(Download(server_.Url("/blob/6000")));
  EXPECT_EQ(Wininet::STATE_COMPLETED, wininet_->state());
  EXPECT_EQ(AutoupdateServerClient::Blob(6000), content_);
  std::unique_ptr<base::ListValue> log = Log();
  ASSERT_EQ(2u, log->GetSize());
  std::vector<int> offsets = RangeOffsets(*log);
  EXPECT_LE(offsets[1], 2000);
  EXPECT_LE(SentBytes(*log) - 6000,
            static_cast<int>(WininetReadSize::kMaxSize));
}

// Servers that send too little, with a stall window of 300 ms (fewer than
// 1024 bytes in it is a stall) against trickles of a byte a second or ten:
// what arrived reaches the writer before each resume, a trickle uses up
// the retries, the whole bound ends the rest, and each failure names its
// cause. Bodies that end as announced complete.
//
// A trickle goes on until the server sees the request closed, so what it
// sent after the client's last read is timing; each resume is checked
// against the client's own count, and against the server's only where the
// trickle is slower than the client's close.
TEST_F(WininetTest, SlowOrCutBodiesProgressOrEndWithTheirCause) {
  const struct {
    const char* faults;
    int max_retries;
    int whole_ms;
    Wininet::State state;
    const char* failure;
    size_t requests;  // 0: any number.
    bool fast_trickle = false;
  } kCases[] = {
      // 100,000 bytes at once from each request, then a trickle: each
      // resume starts after every byte that came.
      {R"({"kind": "trickle", "bytes": 100000, "interval": 1,
           "count": -1})", 0, 0, Wininet::STATE_COMPLETED, "", 3},
      // Ten bytes a second: new bytes in every window, too few to count.
      {R"({"kind": "trickle", "bytes": 0, "interval": 0.1, "count": -1})",
       1, 0, Wininet::STATE_FAILED, "the body stalled", 3, true},
      {R"({"kind": "silent", "seconds": 20, "count": -1})", 0, 0,
       Wininet::STATE_FAILED, "no answer within 300 ms", 2},
      {R"({"kind": "trickle", "bytes": 0, "interval": 1, "count": -1})",
       Wininet::kDefaultMaxRetries, 2000, Wininet::STATE_FAILED,
       "did not end within 2000 ms", 0},
      // Chunked bodies, whose end under Wine reads like a cut: with a
      // validator the server is asked for what follows, which confirms the
      // end (416) or brings the rest (206); without one the body ends
      // where it stopped.
      {R"({"kind": "chunked", "chunk": 1000})", 0, 0,
       Wininet::STATE_COMPLETED, "", 2},
      {R"({"kind": "chunked", "chunk": 1000, "chunks": 120})", 0, 0,
       Wininet::STATE_COMPLETED, "", 2},
      {R"({"kind": "chunked", "chunk": 1000, "etag": null,
           "last_modified": null})", 0, 0, Wininet::STATE_COMPLETED, "", 1},
      // A body that ends where its Content-Length says, on a connection
      // that the server keeps open.
      {R"({"kind": "hold_open", "seconds": 20})", 0, 0,
       Wininet::STATE_COMPLETED, "", 1},
  };
  // WinINet's own wait, which a closed request's query still waits out.
  Wininet::Limits limits = QuickLimits(2000);
  limits.stall_window = std::chrono::milliseconds(300);
  limits.stall_bytes = 1024;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.faults);
    limits.whole = std::chrono::milliseconds(c.whole_ms);
    UseLimits(limits);
    wininet_->SetMaxRetries(c.max_retries);
    AutoupdateServerClient server;
    ASSERT_TRUE(server.SetFaults(c.faults));
    stalled_ = 0;
    TakeChunkEnds();
    ASSERT_TRUE(Download(server.Url("/blob/300000")));
    EXPECT_EQ(c.state, wininet_->state());
    std::unique_ptr<base::ListValue> log = server.Log();
    ASSERT_TRUE(log);
    if (c.requests) {
      EXPECT_EQ(c.requests, log->GetSize());
    }
    const std::string blob = AutoupdateServerClient::Blob(300000);
    if (c.state == Wininet::STATE_COMPLETED) {
      EXPECT_TRUE(content_ == blob);
      EXPECT_EQ(300000, current_);
    } else {
      EXPECT_NE(std::string::npos, wininet_->failure().find(c.failure))
          << wininet_->failure();
      EXPECT_TRUE(blob.compare(0, content_.size(), content_) == 0);
    }
    // Every resume asks for the byte after all that reached the writer,
    // which is no more than the server sent, and (but for a slow trickle's
    // byte still on its way) no less.
    const std::vector<uint64_t> chunk_ends = TakeChunkEnds();
    const std::vector<int> offsets = RangeOffsets(*log);
    ASSERT_LE(offsets.size(), chunk_ends.size());
    int sent = 0;
    for (size_t i = 0; i < offsets.size(); ++i) {
      if (i > 0 && offsets[i] != 0) {
        EXPECT_EQ(chunk_ends[i - 1], static_cast<uint64_t>(offsets[i])) << i;
        EXPECT_GE(sent, offsets[i]) << i;
        if (!c.fast_trickle) {
          EXPECT_LE(sent - 1, offsets[i]) << i;
        }
      }
      sent = offsets[i] + AutoupdateServerClient::LogInteger(*log, i, "sent");
    }
    if (c.fast_trickle) {
      EXPECT_LT(0, offsets.back()) << "the trickled bytes were dropped";
    }
    if (c.state == Wininet::STATE_FAILED && c.requests > 1) {
      EXPECT_LT(0, stalled_);
    }
  }
}

TEST_F(WininetTest, BadAnswersFailWithoutHanging) {
  const struct {
    const char* faults;
    size_t requests;
    const char* failure;
  } kCases[] = {
      {R"({"kind": "status", "status": 404})", 1, "HTTP status 404"},
      {R"({"kind": "status", "status": 500})", 1, "HTTP status 500"},
      {R"({"kind": "status", "status": 416})", 1, "HTTP status 416"},
      // Not HTTP at all: an invalid answer, retried once (maximum 0).
      {R"({"kind": "garbage", "bytes": 3000, "count": -1})", 2,
       "not HTTP"},
      // More announced than sent: the resume asks past the end (416).
      {R"({"kind": "lie_length", "length": 9000})", 2, "HTTP status 416"},
  };
  wininet_->SetMaxRetries(0);
  for (const auto& c : kCases) {
    AutoupdateServerClient server;
    ASSERT_TRUE(server.SetFaults(c.faults));
    ASSERT_TRUE(Download(server.Url("/blob/4000")));
    EXPECT_EQ(Wininet::STATE_FAILED, wininet_->state()) << c.faults;
    EXPECT_NE(std::string::npos, wininet_->failure().find(c.failure))
        << wininet_->failure();
    std::unique_ptr<base::ListValue> log = server.Log();
    ASSERT_TRUE(log);
    EXPECT_EQ(c.requests, log->GetSize()) << c.faults;
  }
}

// An answer with more body than its Content-Length leaves the surplus on
// its connection, which WinINet may keep (Wine does so by the answer's
// headers, whatever the request asked) or read as a longer body. Either
// way the body is never complete with the surplus, and the next request,
// a POST, is never sent twice: it gets its own answer, or fails without
// sending again when it was given the surplus.
TEST_F(WininetTest, TheSurplusOfAnAnswerIsNoAnswerToTheNextRequest) {
  ASSERT_TRUE(server_.SetFaults(
      R"({"kind": "lie_length", "length": 4000, "keep_alive": true})"));
  ASSERT_TRUE(Download(server_.Url("/blob/5000")));
  if (wininet_->state() == Wininet::STATE_COMPLETED) {
    EXPECT_TRUE(content_ == AutoupdateServerClient::Blob(4000));
  } else {
    EXPECT_NE(std::string::npos,
              wininet_->failure().find("longer than announced"))
        << wininet_->failure();
  }

  UseLimits(QuickLimits());
  wininet_->SetMaxRetries(0);
  ASSERT_TRUE(Download(server_.Url("/netinstaller/feedback"), "posted=1"));
  std::unique_ptr<base::ListValue> log = Log();
  if (wininet_->state() == Wininet::STATE_COMPLETED) {
    EXPECT_EQ("ok", content_);
    ASSERT_EQ(2u, log->GetSize());
    EXPECT_EQ("POST", AutoupdateServerClient::LogString(*log, 1, "method"));
  } else {
    EXPECT_NE(std::string::npos, wininet_->failure().find("kept connection"))
        << wininet_->failure();
    // The POST may have gone out on the kept connection, but only once.
    EXPECT_GE(2u, log->GetSize());
  }
}

// An answer's headers are bounded by what WinINet keeps of them (under Wine
// about the first 4 KiB of each line): one line of megabytes still gives
// the body, more lines than the bound holds end the download at once.
TEST_F(WininetTest, HeadersPastTheirBoundEndTheDownload) {
  ASSERT_TRUE(server_.SetFaults(
      R"({"kind": "huge_headers", "size": 4194304})"));
  ASSERT_TRUE(Download(server_.Url("/blob/100")));
  EXPECT_EQ(Wininet::STATE_COMPLETED, wininet_->state());
  EXPECT_EQ(AutoupdateServerClient::Blob(100), content_);

  ASSERT_TRUE(server_.SetFaults(
      R"({"kind": "huge_headers", "size": 1000, "lines": 100})"));
  ASSERT_TRUE(Download(server_.Url("/blob/100")));
  EXPECT_EQ(Wininet::STATE_FAILED, wininet_->state());
  EXPECT_NE(std::string::npos,
            wininet_->failure().find("more than their bound of 65536"))
      << wininet_->failure();
  EXPECT_TRUE(content_.empty());
  EXPECT_EQ(2u, Log()->GetSize());
}

// A server that sends header lines without end, as fast as they are taken:
// each request without an answer at the end of its stall window is cut off
// and closed, so that WinINet reads no more of it and lets its memory go.
// The retries are spent and the download fails with its cause; the server
// sees every connection closed. WinINet holds about twice the header bytes
// it reads; had it kept every abandoned request's, the process would have
// grown by more than all the headers sent.
TEST_F(WininetTest, EndlessHeaderLinesAreCutOffAtTheStallWindow) {
  Wininet::Limits limits = QuickLimits();
  limits.stall_window = std::chrono::milliseconds(1000);
  UseLimits(limits);
  wininet_->SetMaxRetries(4);
  const SIZE_T memory_before = PagefileUsage();
  ASSERT_TRUE(server_.SetFaults(
      R"({"kind": "endless_headers", "count": -1})"));
  ASSERT_TRUE(Download(server_.Url("/blob/100")));
  EXPECT_EQ(Wininet::STATE_FAILED, wininet_->state());
  EXPECT_NE(std::string::npos,
            wininet_->failure().find("no answer within 1000 ms"))
      << wininet_->failure();
  std::unique_ptr<base::ListValue> log = server_.LogWhenAnswersEnd();
  ASSERT_TRUE(log);
  ASSERT_EQ(6u, log->GetSize());
  uint64_t header_bytes = 0;
  for (size_t i = 0; i < log->GetSize(); ++i) {
    const int sent =
        AutoupdateServerClient::LogInteger(*log, i, "header_sent");
    header_bytes += sent;
    EXPECT_TRUE(AutoupdateServerClient::LogBool(*log, i, "ended"))
        << "request " << i << " is still being read, " << sent
        << " bytes of headers so far";
  }
  EXPECT_LT(PagefileUsage() - memory_before, header_bytes);
}

// Bodies past their bound end the download with their cause: one announced
// longer at once, before a byte is written; one of unknown length where it
// passes the bound. Nothing is read after the end.
TEST_F(WininetTest, BodiesPastTheirBoundEndTheDownload) {
  const struct {
    const char* faults;
    const char* failure;
    size_t max_written;
  } kCases[] = {
      {R"({"kind": "endless", "length": 107374182400})",
       "announces 107374182400 bytes, more than the body's bound of 1048576",
       0},
      {R"({"kind": "endless"})", "longer than its bound of 1048576", 1048576},
  };
  Wininet::Limits limits = QuickLimits();
  limits.max_body_bytes = 1024 * 1024;
  UseLimits(limits);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.faults);
    AutoupdateServerClient server;
    ASSERT_TRUE(server.SetFaults(c.faults));
    base::FilePath path = temp_.GetPath().Append(L"download.bin");
    auto writer = std::make_unique<WininetFileResponseWriter>();
    ASSERT_TRUE(writer->Open(path));
    ASSERT_TRUE(Download(server.Url("/blob/100"), "", std::move(writer)));
    EXPECT_EQ(Wininet::STATE_FAILED, wininet_->state());
    EXPECT_NE(std::string::npos, wininet_->failure().find(c.failure))
        << wininet_->failure();
    int64_t written = -1;
    ASSERT_TRUE(base::GetFileSize(path, &written));
    EXPECT_LE(written, static_cast<int64_t>(c.max_written));
    std::unique_ptr<base::ListValue> log = server.LogWhenAnswersEnd();
    ASSERT_TRUE(log);
    ASSERT_EQ(1u, log->GetSize());
    EXPECT_TRUE(AutoupdateServerClient::LogBool(*log, 0, "ended"));
  }
}

// Downloads that go nowhere end by the progress rule (here: the body must
// grow past the longest it has been by 64 KiB within 2 s), whatever
// retries are left: headers that trickle in, a body that brings a little
// less than the stall rule asks for, and a body whose strong ETag changes
// at every answer, so that each resume starts it again from byte 0.
TEST_F(WininetTest, ADownloadWithoutProgressEndsWhateverRetriesAreLeft) {
  const struct {
    const char* faults;
    const char* longest;
  } kCases[] = {
      {R"({"kind": "endless_headers", "interval": 0.05, "step": 1,
           "count": -1})", "past 0 bytes"},
      // 2,000 bytes a second: 600 in each window of 300 ms.
      {R"({"kind": "trickle", "bytes": 0, "step": 100, "interval": 0.05,
           "count": -1})", ""},
      {R"({"kind": "drop", "bytes": 100000, "fresh_etag": true,
           "count": -1})", "past 100000 bytes"},
  };
  Wininet::Limits limits = QuickLimits(5000);
  limits.stall_window = std::chrono::milliseconds(300);
  limits.progress_window = std::chrono::milliseconds(2000);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.faults);
    UseLimits(limits);
    AutoupdateServerClient server;
    ASSERT_TRUE(server.SetFaults(c.faults));
    const base::TimeTicks start = base::TimeTicks::Now();
    ASSERT_TRUE(Download(server.Url("/blob/1000000")));
    EXPECT_EQ(Wininet::STATE_FAILED, wininet_->state());
    EXPECT_NE(std::string::npos, wininet_->failure().find("No progress"))
        << wininet_->failure();
    EXPECT_NE(std::string::npos, wininet_->failure().find(c.longest))
        << wininet_->failure();
    EXPECT_GE(base::TimeTicks::Now() - start,
              base::TimeDelta::FromMilliseconds(2000));
    EXPECT_LE(wininet_->retry_count(), Wininet::kDefaultMaxRetries);
    std::unique_ptr<base::ListValue> log = server.LogWhenAnswersEnd();
    ASSERT_TRUE(log);
    EXPECT_LE(2u, log->GetSize());
    for (size_t i = 0; i < log->GetSize(); ++i)
      EXPECT_TRUE(AutoupdateServerClient::LogBool(*log, i, "ended")) << i;
  }
}

TEST_F(WininetTest, RefusesDisallowedHostsWithoutPosting) {
  wininet_->SetAllowedDomains({L".brivo.com", L"localhost"});
  EXPECT_FALSE(Download(server_.Url("/blob/10")));
  EXPECT_FALSE(Download(L"not a url"));
  EXPECT_FALSE(Download(L"ftp://127.0.0.1/blob/10"));
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(0, done_count_);
  EXPECT_EQ(Wininet::STATE_IDLE, wininet_->state());
  EXPECT_EQ(0u, Log()->GetSize());

  ASSERT_TRUE(Download(server_.UrlWithHost("LocalHost", "/blob/10")));
  EXPECT_EQ(Wininet::STATE_COMPLETED, wininet_->state());
}

TEST_F(WininetTest, RedirectsStayOnTheAllowList) {
  wininet_->SetAllowedDomains({L"127.0.0.1"});
  const std::string blob = "/t/" + server_.token() + "/blob/3000";
  const std::string port = std::to_string(server_.port());
  const struct {
    std::string faults;
    Wininet::State state;
    size_t requests;
  } kCases[] = {
      {R"({"kind": "redirect", "to": "http://127.0.0.1:)" + port + blob +
           R"("})",
       Wininet::STATE_COMPLETED, 2},
      {R"({"kind": "redirect", "to": ")" + blob + R"("})",
       Wininet::STATE_COMPLETED, 2},
      {R"({"kind": "redirect", "to": "http://localhost:)" + port + blob +
           R"("})",
       Wininet::STATE_FAILED, 1},
      {R"({"kind": "redirect", "to": "http://evil127.0.0.1/x"})",
       Wininet::STATE_FAILED, 1},
      // A loop ends after the last allowed redirect.
      {R"({"kind": "redirect", "count": -1})", Wininet::STATE_FAILED,
       Wininet::kMaxRedirects + 1},
  };
  for (const auto& c : kCases) {
    ASSERT_TRUE(server_.SetFaults(c.faults));
    size_t before = Log()->GetSize();
    ASSERT_TRUE(Download(server_.Url("/blob/3000")));
    EXPECT_EQ(c.state, wininet_->state()) << c.faults;
    if (c.state == Wininet::STATE_COMPLETED)
      EXPECT_EQ(AutoupdateServerClient::Blob(3000), content_);
    else
      EXPECT_TRUE(content_.empty());
    EXPECT_EQ(c.requests, Log()->GetSize() - before) << c.faults;
  }
}

TEST_F(WininetTest, ProxyLoginAsksTheUser) {
  const struct {
    int answer;
    Wininet::State state;
    size_t requests;
  } kCases[] = {
      {0, Wininet::STATE_FAILED, 1},                // Cancelled.
      {ERROR_CANCELLED, Wininet::STATE_FAILED, 1},
      {ERROR_INTERNET_FORCE_RETRY, Wininet::STATE_COMPLETED, 2},
      {ERROR_INVALID_PARAMETER, Wininet::STATE_FAILED, 1},
  };
  for (const auto& c : kCases) {
    AutoupdateServerClient server;
    ASSERT_TRUE(server.SetFaults(R"({"kind": "proxy_auth"})"));
    proxy_answer_ = c.answer;
    proxy_prompts_ = 0;
    ASSERT_TRUE(Download(server.Url("/blob/700")));
    EXPECT_EQ(c.state, wininet_->state()) << c.answer;
    EXPECT_EQ(1, proxy_prompts_);
    std::unique_ptr<base::ListValue> log = server.Log();
    ASSERT_TRUE(log);
    EXPECT_EQ(c.requests, log->GetSize()) << c.answer;
    if (c.state == Wininet::STATE_COMPLETED) {
      EXPECT_EQ(AutoupdateServerClient::Blob(700), content_);
    }
  }
}

TEST_F(WininetTest, AWriterThatFailsFailsTheDownload) {
  ASSERT_TRUE(Download(server_.Url("/blob/10000"), "",
                       std::make_unique<FailingWriter>(4096)));
  EXPECT_EQ(Wininet::STATE_FAILED, wininet_->state());
  EXPECT_EQ(1, done_count_);
}

TEST_F(WininetTest, StopEndsWithoutCallbackAndAllowsTheNext) {
  UseLimits(QuickLimits(300));
  stop_on_progress_ = true;
  // More than one read arrives, then nothing: the first progress stops it.
  ASSERT_TRUE(server_.SetFaults(
      R"({"kind": "stall", "bytes": 300000, "seconds": 20})"));
  ASSERT_TRUE(Download(server_.Url("/blob/1000000")));
  EXPECT_EQ(Wininet::STATE_STOPPED, wininet_->state());
  EXPECT_LT(current_, 1000000);
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(0, done_count_);

  stop_on_progress_ = false;
  ASSERT_TRUE(Download(server_.Url("/blob/2000")));
  EXPECT_EQ(Wininet::STATE_COMPLETED, wininet_->state());
  EXPECT_EQ(AutoupdateServerClient::Blob(2000), content_);
  EXPECT_EQ(1, done_count_);
}

// The chunk observer keeps one dictionary per download: the resumed request
// writes into the one the first request began, and its end is the last one.
// The host name "127.1" is this test's alone, so WinINet has no connection to
// it that it could reuse and the download records the address.
TEST_F(WininetTest, StatisticsObserversRecordOneChunkPerDownload) {
  base::Lock lock;
  base::DictionaryValue document;
  Stats stats(&document, &lock, base::TimeTicks::Now());
  ASSERT_TRUE(server_.SetFaults(R"({"kind": "drop", "bytes": 4500})"));
  ASSERT_TRUE(Download(server_.UrlWithHost("127.1", "/blob/9000"), "",
                       nullptr,
                       std::make_unique<WininetChunkStatsObserver>(
                           stats, "download_chunks")));
  ASSERT_EQ(Wininet::STATE_COMPLETED, wininet_->state());
  ASSERT_TRUE(Download(server_.Url("/blob/10"), "", nullptr,
                       std::make_unique<WininetPrefixedStatsObserver>(
                           stats, "fetch_download_url_")));

  base::AutoLock hold(lock);
  const base::ListValue* chunks = nullptr;
  ASSERT_TRUE(document.GetList("download_chunks", &chunks));
  ASSERT_EQ(1u, chunks->GetSize());
  const base::DictionaryValue* chunk = nullptr;
  ASSERT_TRUE(chunks->GetDictionary(0, &chunk));
  const struct {
    const char* key;
    int value;
  } kIntegers[] = {{"chunk_number", 0}, {"chunk_start", 0},
                   {"chunk_end", 9000}, {"http_status", 206},
                   {"wininet_error", 0}, {"retry_count", 0}};
  for (const auto& expected : kIntegers) {
    int value = -1;
    EXPECT_TRUE(chunk->GetInteger(expected.key, &value)) << expected.key;
    EXPECT_EQ(expected.value, value) << expected.key;
  }
  std::string text;
  EXPECT_TRUE(chunk->GetString("ip", &text));
  EXPECT_EQ("127.0.0.1", text);
  EXPECT_TRUE(chunk->GetString("headers.Server", &text));
  EXPECT_EQ("autoupdate-test", text);
  EXPECT_TRUE(chunk->GetString("headers.X-Served-By", &text));
  EXPECT_EQ("", text);
  EXPECT_TRUE(chunk->HasKey("chunk_start_time"));
  EXPECT_TRUE(chunk->HasKey("chunk_end_time"));
  int value = -1;
  EXPECT_TRUE(document.GetInteger("fetch_download_url_http_status", &value));
  EXPECT_EQ(200, value);
  EXPECT_TRUE(document.GetInteger("fetch_download_url_wininet_error", &value));
  EXPECT_EQ(0, value);
}

}  // namespace
}  // namespace installer
}  // namespace brivo
