#include "desktop/launcher/installer/wininet/wininet.h"

#include <memory>
#include <string>
#include <vector>

#include "base/bind.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/strings/utf_string_conversions.h"
#include "base/synchronization/lock.h"
#include "base/thread_task_runner_handle.h"
#include "base/threading/platform_thread.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

std::string Body(size_t n) {
  std::string data(n, '\0');
  for (size_t i = 0; i < n; ++i)
    data[i] = static_cast<char>((i * 7 + 3) % 251);
  return data;
}

// A server-side token unique to this run, so that repeated runs against one
// server start from fresh counts.
std::wstring Token(const std::wstring& name) {
  static int counter = 0;
  return name + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(++counter);
}

// Records the events reported from WinINet's threads.
class RecordingObserver : public WininetObserver {
 public:
  struct Record {
    std::vector<int> retries;
    std::vector<unsigned long> statuses;
    std::vector<std::wstring> redirects;
    std::wstring served_by;
  };
  explicit RecordingObserver(Record* record, base::Lock* lock)
      : record_(record), lock_(lock) {}
  void OnRetry(int count) override {
    base::AutoLock hold(*lock_);
    record_->retries.push_back(count);
  }
  void OnHttpStatus(unsigned long status) override {
    base::AutoLock hold(*lock_);
    record_->statuses.push_back(status);
  }
  void OnRedirect(const std::wstring& url) override {
    base::AutoLock hold(*lock_);
    record_->redirects.push_back(url);
  }
  void OnHeader(const std::wstring& name, const std::wstring& value) override {
    base::AutoLock hold(*lock_);
    if (name == L"X-Served-By" && !value.empty())
      record_->served_by = value;
  }

 private:
  Record* record_;
  base::Lock* lock_;
};

class WininetTest : public testing::Test,
                    public WininetUICallbackHandler,
                    public WininetProgressDelegate {
 protected:
  void SetUp() override {
    std::string port;
    ASSERT_TRUE(base::ReadFileToString(
        base::FilePath(base::UTF8ToWide(WININET_TEST_SERVER_PORT_FILE)),
        &port));
    base_url_ = L"http://127.0.0.1:" + base::UTF8ToWide(port);
    main_thread_ = base::PlatformThread::CurrentId();
    wininet_ = std::make_unique<Wininet>(this, this);
    wininet_->SetRetryDelayForTesting(base::TimeDelta());
  }

  // WininetUICallbackHandler:
  scoped_refptr<base::SingleThreadTaskRunner> GetUITaskRunner() override {
    return base::ThreadTaskRunnerHandle::Get();
  }
  HWND GetDialogParentWindow() override { return nullptr; }

  // WininetProgressDelegate:
  void SetTotalProgress(uint32_t total) override {
    EXPECT_EQ(main_thread_, base::PlatformThread::CurrentId());
    total_ = total;
  }
  void SetCurrentProgress(uint32_t current) override {
    EXPECT_EQ(main_thread_, base::PlatformThread::CurrentId());
    EXPECT_GE(current, current_);
    current_ = current;
    if (stop_on_progress_) {
      wininet_->Stop();
      run_loop_->Quit();
    }
  }
  void NotifyStalled() override { ++stalled_; }

  void OnDone() {
    EXPECT_EQ(main_thread_, base::PlatformThread::CurrentId());
    ++done_count_;
    run_loop_->Quit();
  }

  // Starts a download of |path| and runs until it ends; false when it did
  // not start.
  bool Download(const std::wstring& path, const std::string& body = "") {
    content_.clear();
    total_ = 0;
    current_ = 0;
    run_loop_ = std::make_unique<base::RunLoop>();
    if (!wininet_->Download(
            base_url_ + path, body,
            base::Bind(&WininetTest::OnDone, this),
            std::make_unique<WininetStringResponseWriter>(&content_),
            std::make_unique<RecordingObserver>(&record_, &lock_))) {
      return false;
    }
    run_loop_->Run();
    return true;
  }

  std::string Query(const std::wstring& path) {
    Wininet query(this, nullptr);
    std::string out;
    base::RunLoop loop;
    EXPECT_TRUE(query.Download(base_url_ + path, "", loop.QuitClosure(),
                               std::make_unique<WininetStringResponseWriter>(&out),
                               nullptr));
    loop.Run();
    return out;
  }

  base::MessageLoop loop_;
  std::wstring base_url_;
  base::PlatformThreadId main_thread_;
  std::unique_ptr<Wininet> wininet_;
  std::unique_ptr<base::RunLoop> run_loop_;
  std::string content_;
  base::Lock lock_;
  RecordingObserver::Record record_;
  uint32_t total_ = 0;
  uint32_t current_ = 0;
  int stalled_ = 0;
  int done_count_ = 0;
  bool stop_on_progress_ = false;
};

TEST_F(WininetTest, DownloadsWholeBodyWithResultsOnCallingThread) {
  struct {
    const wchar_t* path;
    std::string body;
  } kCases[] = {{L"/file/5000", ""}, {L"/file/5000", "posted=1"}};
  for (const auto& c : kCases) {
    ASSERT_TRUE(Download(c.path, c.body));
    EXPECT_EQ(Wininet::STATE_COMPLETED, wininet_->state());
    EXPECT_EQ(Body(5000), content_);
    EXPECT_EQ(5000u, total_);
    EXPECT_EQ(5000u, current_);
    base::AutoLock hold(lock_);
    EXPECT_EQ(L"wininet-test", record_.served_by);
  }
  EXPECT_EQ(2, done_count_);
}

TEST_F(WininetTest, UnexpectedStatusFails) {
  ASSERT_TRUE(Download(L"/missing"));
  EXPECT_EQ(Wininet::STATE_FAILED, wininet_->state());
  base::AutoLock hold(lock_);
  EXPECT_EQ(std::vector<unsigned long>{404}, record_.statuses);
}

TEST_F(WininetTest, ResumesAfterDroppedConnectionWithRange) {
  const std::wstring token = Token(L"resume");
  ASSERT_TRUE(Download(L"/drop/" + token + L"/9000"));
  EXPECT_EQ(Wininet::STATE_COMPLETED, wininet_->state());
  EXPECT_EQ(Body(9000), content_);
  EXPECT_EQ("bytes=4500-", Query(L"/ranges/" + token));
}

TEST_F(WininetTest, RetriesServerErrorsUpToTheLimit) {
  const struct {
    const wchar_t* status;
    const wchar_t* failures;
    int max_retries;
    Wininet::State state;
    std::vector<int> retries;
    const char* requests;
  } kCases[] = {
      // A maximum of n allows n + 1 retries.
      {L"503", L"1000", 2, Wininet::STATE_FAILED, {1, 2, 3}, "4"},
      {L"504", L"2", 1, Wininet::STATE_COMPLETED, {1, 2}, "3"},
      {L"502", L"1", 0, Wininet::STATE_COMPLETED, {1}, "2"},
  };
  for (const auto& c : kCases) {
    const std::wstring token = Token(L"retry");
    const std::wstring path = std::wstring(L"/status/") + c.status + L"/" +
                              token + L"/" + c.failures + L"/100";
    {
      base::AutoLock hold(lock_);
      record_.retries.clear();
    }
    wininet_->SetMaxRetries(c.max_retries);
    ASSERT_TRUE(Download(path));
    EXPECT_EQ(c.state, wininet_->state()) << path;
    {
      base::AutoLock hold(lock_);
      EXPECT_EQ(c.retries, record_.retries) << path;
    }
    EXPECT_EQ(c.requests, Query(L"/count/" + token)) << path;
  }
  EXPECT_GT(stalled_, 0);
}

// A refused connection is a connectivity error (Wine reports the Winsock
// code) and is retried like one.
TEST_F(WininetTest, RetriesRefusedConnection) {
  base_url_ = L"http://127.0.0.1:1";
  wininet_->SetMaxRetries(1);
  ASSERT_TRUE(Download(L"/file/10"));
  EXPECT_EQ(Wininet::STATE_FAILED, wininet_->state());
  base::AutoLock hold(lock_);
  EXPECT_EQ((std::vector<int>{1, 2}), record_.retries);
}

TEST_F(WininetTest, RefusesDisallowedDomainWithoutPosting) {
  wininet_->SetAllowedDomains({L".brivo.example"});
  EXPECT_FALSE(Download(L"/file/10"));
  EXPECT_FALSE(wininet_->Download(L"not a url", "", base::Closure(), nullptr,
                                  nullptr));
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(0, done_count_);
  EXPECT_EQ(Wininet::STATE_IDLE, wininet_->state());
}

TEST_F(WininetTest, RedirectsOnlyToAllowedDomains) {
  wininet_->SetAllowedDomains({L"127.0.0.1"});
  std::wstring port = base_url_.substr(base_url_.rfind(L':'));
  const struct {
    std::wstring target;
    Wininet::State state;
  } kCases[] = {
      {L"http://127.0.0.1" + port + L"/file/3000", Wininet::STATE_COMPLETED},
      {L"/file/3000", Wininet::STATE_COMPLETED},
      {L"http://localhost" + port + L"/file/3000", Wininet::STATE_FAILED},
  };
  for (const auto& c : kCases) {
    ASSERT_TRUE(Download(L"/redirect?to=" + c.target));
    EXPECT_EQ(c.state, wininet_->state()) << c.target;
    if (c.state == Wininet::STATE_COMPLETED)
      EXPECT_EQ(Body(3000), content_);
    else
      EXPECT_TRUE(content_.empty());
  }
  base::AutoLock hold(lock_);
  EXPECT_EQ(3u, record_.redirects.size());
}

TEST_F(WininetTest, StopMidDownloadEndsWithoutCallbackAndAllowsNext) {
  stop_on_progress_ = true;
  ASSERT_TRUE(Download(L"/stall/100000"));
  EXPECT_EQ(Wininet::STATE_STOPPED, wininet_->state());
  EXPECT_LT(current_, 100000u);
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(0, done_count_);

  stop_on_progress_ = false;
  ASSERT_TRUE(Download(L"/file/2000"));
  EXPECT_EQ(Wininet::STATE_COMPLETED, wininet_->state());
  EXPECT_EQ(Body(2000), content_);
  EXPECT_EQ(1, done_count_);
}

}  // namespace
}  // namespace installer
}  // namespace brivo
