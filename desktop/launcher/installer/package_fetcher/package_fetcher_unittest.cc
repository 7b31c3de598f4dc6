/*
 * Drives a PackageFetcher end to end against a local test autoupdate server, with the fixture
 * itself acting as the delegate. The fixture records each status and tracking report, checks that
 * it arrives on the main thread, and runs a message loop until a final status comes. Server
 * settings choose the served package and merge members into the download-URL reply, while faults
 * inject dropped, partial, stalled or failing responses. The checks read the statistics kept by
 * the StatsSender, the server's request log and the files left in the working and unpack folders.
 * Overriding FILE_EXE swaps the installer's own executable, so a payload appended to it can be
 * tested without the server.
 */
#include "desktop/launcher/installer/package_fetcher/package_fetcher.h"

#include <windows.h>

#include <stdint.h>
#include <string.h>
#include <tlhelp32.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/at_exit.h"
#include "base/base_paths.h"
#include "base/command_line.h"
#include "base/files/file_enumerator.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/json/json_reader.h"
#include "base/message_loop/message_loop.h"
#include "base/path_service.h"
#include "base/run_loop.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/threading/platform_thread.h"
#include "base/values.h"
#include "crypto/secure_hash.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/package_fetcher/package_fetcher_delegate.h"
#include "desktop/launcher/installer/package_fetcher/package_probe.h"
#include "desktop/launcher/installer/package_fetcher/refusing_ui_callback_handler.h"
#include "desktop/launcher/installer/stats_sender/stats_sender.h"
#include "gtest/gtest.h"
#include "test_fixtures/autoupdate_server/autoupdate_server_client.h"
#include "testing/build_tree_path.h"

namespace brivo {
namespace installer {
namespace {

using test::AutoupdateServerClient;

// Appended to the current command line in SetUp, pointing the fetcher at the test server's
// /netinstaller/ path, which is the first path every download logs.
const char kInternalPackageServer[] = "internal-package-server";
// Its value supplies tracking data from the command line.
const char kServerTrackingBlob[] = "server-tracking-blob";

// Every fixture is found through this helper, so the tests and ServeFile agree on where the
// server's packages live.
base::FilePath BuildFile(const std::string& path) {
  return base::test::WinePathFromBuildPath(path);
}

// The result of ReadFileToString is ignored, so a missing file reads as "". The missing-file
// checks compare against that, and SetUp asserts that the fixtures are not empty.
std::string ReadAll(const base::FilePath& path) {
  std::string contents;
  base::ReadFileToString(path, &contents);
  return contents;
}

// Appends |data| after the fixed three-byte marker, then its size as four little-endian bytes. For
// example, 300 bytes of data end with 2C 01 00 00.
std::string Payload(const std::string& data) {
  std::string length(4, '\0');
  for (int i = 0; i < 4; ++i)
    length[i] = static_cast<char>(data.size() >> (8 * i));
  return "QZT" + data + length;
}

// HexEncode gives upper-case hex, and PackagesThatFailACheck asserts this before expecting that
// form of the real digest to be refused.
std::string Sha256Hex(const std::string& data) {
  std::unique_ptr<crypto::SecureHash> hash(
      crypto::SecureHash::Create(crypto::SecureHash::SHA256));
  hash->Update(data.data(), data.size());
  uint8_t digest[32];
  hash->Finish(digest, sizeof(digest));
  return base::HexEncode(digest, sizeof(digest));
}

// The names under |folder|, relative, with '/' between parts.
std::vector<std::string> ListTree(const base::FilePath& folder) {
  std::vector<std::string> names;
  base::FileEnumerator walk(
      folder, true,
      base::FileEnumerator::FILES | base::FileEnumerator::DIRECTORIES);
  // Each name loses the folder and one separator, so "work\dir\sub" becomes "dir/sub". A folder
  // with nothing in it gives an empty list.
  for (base::FilePath path = walk.Next(); !path.empty(); path = walk.Next()) {
    std::string name =
        base::WideToUTF8(path.value().substr(folder.value().size() + 1));
    base::ReplaceChars(name, "\\", "/", &name);
    names.push_back(name);
  }
  // Sorted, so that comparisons with literal vectors do not depend on the order of enumeration.
  std::sort(names.begin(), names.end());
  return names;
}

// Whether a process runs the program of this file name.
bool IsRunning(const std::wstring& program_name) {
  // The check covers every process on the machine and compares base names only, ignoring case. For
  // this reason, PackageProbeIsBounded probes a copy with a token-unique name.
  base::win::ScopedHandle snapshot(
      ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
       more = ::Process32NextW(snapshot.Get(), &entry)) {
    if (base::FilePath::CompareEqualIgnoreCase(
            base::FilePath(entry.szExeFile).BaseName().value(),
            program_name)) {
      return true;
    }
  }
  return false;
}

// The fixture is the fetcher's delegate, while UI requests go to a handler that refuses them.
class PackageFetcherTest : public testing::Test, public PackageFetcherDelegate {
 protected:
  void SetUp() override {
    // ForCurrentProcess needs an initialized command line before the server switch can be
    // appended.
    if (!base::CommandLine::InitializedForCurrentProcess())
      base::CommandLine::Init(0, nullptr);
    ASSERT_TRUE(server_.ok());
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    working_folder_ = temp_.GetPath().Append(L"work");
    // Stored so that CheckThread can prove every report was posted back to the thread that made
    // the fetcher.
    main_thread_ = base::PlatformThread::CurrentId();
    // Saved so that TearDown can undo the FILE_EXE overrides made by SetOwnExecutable.
    ASSERT_TRUE(base::PathService::Get(base::FILE_EXE, &own_executable_));
    base::CommandLine::ForCurrentProcess()->AppendSwitchNative(
        kInternalPackageServer, server_.Url("/netinstaller/"));
    stats_ = std::make_unique<StatsSender>(&ui_handler_, nullptr);
    exe_ = ReadAll(BuildFile(UNSIGNED_EXE_PATH));
    tree_ = ReadAll(BuildFile(PACKAGE_FIXTURES_DIR "/tree.7z"));
    ASSERT_FALSE(exe_.empty());
    ASSERT_FALSE(tree_.empty());
  }

  // The fetcher goes first, taking its files with it while the overridden executable path still
  // exists.
  void TearDown() override {
    fetcher_.reset();
    base::PathService::Override(base::FILE_EXE, own_executable_);
  }

  // PackageFetcherDelegate:
  void SetTotalProgress(int total) override { CheckThread(); }
  void SetCurrentProgress(int current) override { CheckThread(); }
  void NotifyStalled() override { CheckThread(); }
  // Any status at or above STATUS_PACKAGE_READY is final and ends the run. A report outside Fetch,
  // such as one drained by RunUntilIdle, finds no run loop and is only recorded.
  void NotifyStatusChanged(int status) override {
    CheckThread();
    statuses_.push_back(status);
    if ((status >= PackageFetcher::STATUS_PACKAGE_READY ||
         status == quit_on_status_) &&
        run_loop_) {
      run_loop_->Quit();
    }
  }
  void NotifyTrackingDataObtained(const std::string& data) override {
    CheckThread();
    tracking_data_.push_back(data);
  }

  void CheckThread() {
    EXPECT_EQ(main_thread_, base::PlatformThread::CurrentId());
  }

  // Makes the fetcher when needed, starts an attempt and runs until it
  // ends; returns the last status.
  int Fetch() {
    // The fetcher is kept across calls, so each later Fetch is a restart of the same fetcher.
    // RestartAfterFailure relies on this for try_number 1.
    if (!fetcher_) {
      fetcher_ = std::make_unique<PackageFetcher>(working_folder_, stats_.get(),
                                                  this, &ui_handler_);
    }
    statuses_.clear();
    run_loop_ = std::make_unique<base::RunLoop>();
    fetcher_->Start();
    run_loop_->Run();
    run_loop_.reset();
    // Returns -1 when the attempt reported nothing at all.
    return statuses_.empty() ? -1 : statuses_.back();
  }

  // Serves |package| for the download-URL exchange, with |reply| (a JSON
  // object's members) merged into the reply.
  void ServePackage(const std::string& package,
                    const std::string& reply = "{}") {
    // |package| and |reply| are pasted into the JSON text unescaped, so |reply| must be a complete
    // JSON object.
    ASSERT_TRUE(server_.SetSettings(R"({"package": ")" + package +
                                    R"(", "reply": )" + reply + "}"));
  }

  // The installer's own executable is |contents|.
  void SetOwnExecutable(const std::string& contents) {
    // A new file each time: a fetcher maps the one it read.
    const base::FilePath path = temp_.GetPath().Append(
        L"own_installer" + std::to_wstring(++own_executables_) + L".exe");
    ASSERT_EQ(static_cast<int>(contents.size()),
              base::WriteFile(path, contents.data(),
                              static_cast<int>(contents.size())));
    // From here on, the fetcher reads this file as its own executable.
    ASSERT_TRUE(base::PathService::Override(base::FILE_EXE, path));
  }

  // Writes |contents| as a served file for this test; returns its name.
  std::string ServeFile(const std::string& name, const std::string& contents) {
    // The server's token in the name keeps the files of concurrent test servers apart in the
    // shared packages folder. The returned name is what a partner entry's "file" member refers to.
    const std::string served = server_.token() + "_" + name;
    const base::FilePath path =
        BuildFile(AUTOUPDATE_SERVER_PACKAGES_DIR).AppendASCII(served);
    EXPECT_EQ(static_cast<int>(contents.size()),
              base::WriteFile(path, contents.data(),
                              static_cast<int>(contents.size())));
    served_files_.push_back(path);
    return served;
  }

  std::unique_ptr<base::DictionaryValue> Stats() {
    // A copy is taken, so a later fetch does not change a dictionary a test still holds.
    return stats_->GetStats().CopyDictionary();
  }

  // The statistics of the last fetch attempt.
  std::unique_ptr<base::DictionaryValue> LastFetch() {
    std::unique_ptr<base::DictionaryValue> stats = Stats();
    base::ListValue* fetches = nullptr;
    base::DictionaryValue* fetch = nullptr;
    // On an empty list, GetSize() - 1 wraps to the largest size_t, GetDictionary fails, and the
    // caller gets an empty dictionary, so FetchString gives "".
    if (!stats->GetList("fetches", &fetches) ||
        !fetches->GetDictionary(fetches->GetSize() - 1, &fetch)) {
      return std::make_unique<base::DictionaryValue>();
    }
    return std::unique_ptr<base::DictionaryValue>(fetch->DeepCopy());
  }

  std::string FetchString(const std::string& key) {
    std::string value;
    LastFetch()->GetString(key, &value);
    return value;
  }

  std::vector<std::string> LoggedPaths() { return server_.LoggedPaths(); }

  base::FilePath unpack_folder() const { return fetcher_->unpack_folder(); }

  // For the process launch lock.
  base::AtExitManager exit_manager_;
  base::MessageLoop loop_;
  AutoupdateServerClient server_;
  base::ScopedTempDir temp_;
  base::FilePath working_folder_;
  base::FilePath own_executable_;
  base::PlatformThreadId main_thread_;
  RefusingUICallbackHandler ui_handler_;
  std::unique_ptr<StatsSender> stats_;
  std::unique_ptr<PackageFetcher> fetcher_;
  std::unique_ptr<base::RunLoop> run_loop_;
  std::vector<int> statuses_;
  // Also ends a run.
  int quit_on_status_ = -1;
  std::vector<std::string> tracking_data_;
  std::vector<base::FilePath> served_files_;
  std::string exe_;
  std::string tree_;
  int own_executables_ = 0;

 public:
  // The served files sit in the server's shared folder rather than in temp_, so they must be
  // deleted here.
  ~PackageFetcherTest() override {
    for (const base::FilePath& path : served_files_)
      base::DeleteFile(path, false);
  }
};

// Relative, '/'-separated names as ListTree gives them, including the empty directory and the
// empty file.
const char* const kTreeEntries[] = {
    "dir",       "dir/second.txt", "dir/sub", "dir/sub/nested.txt",
    "empty.txt", "emptydir",       "top.txt"};

// Only checks that these entries are present, so extra files in |folder| pass. Only one file's
// contents is compared.
void ExpectTreeUnpacked(const base::FilePath& folder) {
  std::vector<std::string> names = ListTree(folder);
  for (const char* entry : kTreeEntries) {
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), entry))
        << entry;
  }
  EXPECT_EQ("top level\n", ReadAll(folder.Append(L"top.txt")));
}

// The file name takes a two-digit year and zero-padded fields: 2016-07-01 09:05:03 gives
// 160701090503.
TEST_F(PackageFetcherTest, PackagePathFromLocalTime) {
  base::Time::Exploded time = {};
  time.year = 2016;
  time.month = 7;
  time.day_of_month = 1;
  time.hour = 9;
  time.minute = 5;
  time.second = 3;
  const base::FilePath path =
      PackageFetcher::MakePackagePath(base::FilePath(L"C:\\w"), time);
  EXPECT_EQ(L"C:\\w\\brivo_installer_160701090503.exe", path.value());
  EXPECT_STREQ("package_ready", PackageFetcher::GetResultName(6));
  EXPECT_STREQ("initialization_failed", PackageFetcher::GetResultName(7));
  EXPECT_STREQ("download_failed", PackageFetcher::GetResultName(8));
  EXPECT_STREQ("unpacking_failed", PackageFetcher::GetResultName(9));
  // Status 5 is not a result, so it has no result name.
  EXPECT_STREQ("invalid", PackageFetcher::GetResultName(5));
}

TEST_F(PackageFetcherTest, DownloadsChecksAndUnpacksThePackage) {
  ServePackage("fetcher_ok.exe");
  ASSERT_EQ(PackageFetcher::STATUS_PACKAGE_READY, Fetch());
  // A full download reports every status from 0 to 4 and then 6. Status 5 appears only with
  // partner content.
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 6}), statuses_);
  ExpectTreeUnpacked(unpack_folder());
  // The .7z extracted beside the package is gone once it is unpacked, while the package itself
  // stays.
  EXPECT_FALSE(
      base::PathExists(fetcher_->package_path().ReplaceExtension(L"7z")));
  EXPECT_TRUE(base::PathExists(fetcher_->package_path()));
  EXPECT_EQ(unpack_folder(), fetcher_->package_path().RemoveExtension());

  EXPECT_EQ(
      (std::vector<std::string>{"/netinstaller/", "/packages/fetcher_ok.exe"}),
      LoggedPaths());
  std::unique_ptr<base::ListValue> log = server_.Log();
  EXPECT_EQ("GET", AutoupdateServerClient::LogString(*log, 0, "method"));

  std::unique_ptr<base::DictionaryValue> fetch = LastFetch();
  std::string text;
  int number = -1;
  EXPECT_TRUE(fetch->GetInteger("try_number", &number));
  EXPECT_EQ(0, number);
  EXPECT_EQ("package_ready", FetchString("result"));
  EXPECT_EQ("Stable", FetchString("stream"));
  EXPECT_FALSE(FetchString("internal_version").empty());
  EXPECT_TRUE(base::EndsWith(FetchString("download_url"),
                             "/packages/fetcher_ok.exe",
                             base::CompareCase::SENSITIVE));
  EXPECT_TRUE(fetch->GetInteger("fetch_download_url_http_status", &number));
  EXPECT_EQ(200, number);
  for (const char* key :
       {"start_time", "fetch_download_url_start_time", "download_start_time",
        "download_end_time", "extract_start_time", "unpack_start_time",
        "unpack_end_time", "package_ready_time"}) {
    EXPECT_TRUE(fetch->GetString(key, &text)) << key;
  }
  base::ListValue* chunks = nullptr;
  ASSERT_TRUE(fetch->GetList("download_chunks", &chunks));
  EXPECT_EQ(1u, chunks->GetSize());
  std::unique_ptr<base::DictionaryValue> stats = Stats();
  for (const char* key :
       {"download_url", "installation_start_download_time",
        "installation_start_unpacking_time",
        "installation_unpack_complete_time", "package_ready_time"}) {
    EXPECT_TRUE(stats->GetString(key, &text)) << key;
  }
  // The first attempt of a fetcher records no restart count.
  EXPECT_FALSE(stats->HasKey("fetcher_restarts"));

  // The fetcher's files go with it.
  const base::FilePath package = fetcher_->package_path();
  const base::FilePath unpacked = unpack_folder();
  // Destroying the fetcher deletes both the package and its unpack folder.
  fetcher_.reset();
  EXPECT_FALSE(base::PathExists(package));
  EXPECT_FALSE(base::PathExists(unpacked));
}

TEST_F(PackageFetcherTest, AcceptedPackages) {
  // Signed without pre-alignment (padding before the certificate table) and
  // a newer internal version.
  for (const char* package : {"fetcher_unaligned.exe", "fetcher_newer.exe"}) {
    SCOPED_TRACE(package);
    ServePackage(package);
    EXPECT_EQ(PackageFetcher::STATUS_PACKAGE_READY, Fetch());
    ExpectTreeUnpacked(unpack_folder());
  }
}

// A download cut half way resumes with the rest; when the server answers
// the resume with the whole package as a part, or with a part of another
// version (another Last-Modified), or gave no validator that could prove
// the version (a weak ETag only), the package is fetched again from its
// start instead of failing its checksum.
TEST_F(PackageFetcherTest, DownloadCutHalfWayResumes) {
  // Each case starts from a drop after 20000 bytes. Its range list holds one entry per request
  // made in that case, where "" means a request without a Range header: the exchange, the first
  // package request, and then any resume or fresh request.
  const std::string kDrop =
      R"({"kind": "drop", "bytes": 20000, "match": "/packages/")";
  const struct {
    std::string faults;
    std::vector<std::string> ranges;
  } kCases[] = {
      {kDrop + "}", {"", "", "bytes=20000-"}},
      {"[" + kDrop + R"(}, {"kind": "partial", "start": 0,
           "content_range": false, "match": "/packages/"}])",
       {"", "", "bytes=20000-", ""}},
      {"[" + kDrop + R"(, "etag": null}, {"kind": "partial",
           "ignore_if_range": true, "etag": null,
           "last_modified": "Thu, 02 Jan 2025 00:00:00 GMT",
           "match": "/packages/"}])",
       {"", "", "bytes=20000-", ""}},
      {kDrop + R"(, "etag": "W/\"weak\"", "last_modified": null})",
       {"", "", ""}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.faults);
    ServePackage("fetcher_ok.exe");
    // Only the requests made in this case are compared, because the log keeps growing across
    // iterations.
    const size_t before = server_.Log()->GetSize();
    ASSERT_TRUE(server_.SetFaults(c.faults));
    ASSERT_EQ(PackageFetcher::STATUS_PACKAGE_READY, Fetch());
    ExpectTreeUnpacked(unpack_folder());
    std::unique_ptr<base::ListValue> log = server_.Log();
    ASSERT_TRUE(log);
    std::vector<std::string> ranges;
    for (size_t i = before; i < log->GetSize(); ++i)
      ranges.push_back(AutoupdateServerClient::LogString(*log, i, "range"));
    EXPECT_EQ(c.ranges, ranges);
    base::ListValue* chunks = nullptr;
    std::unique_ptr<base::DictionaryValue> fetch = LastFetch();
    ASSERT_TRUE(fetch->GetList("download_chunks", &chunks));
    // In every case the statistics keep a single download_chunks entry.
    EXPECT_EQ(1u, chunks->GetSize());
  }
}

// Every check of the downloaded package: the attempt fails with the result
// and reason, and nothing of it stays in the working folder.
TEST_F(PackageFetcherTest, PackagesThatFailACheck) {
  const std::string ok_package =
      ReadAll(BuildFile(AUTOUPDATE_SERVER_PACKAGES_DIR "/fetcher_ok.exe"));
  ASSERT_FALSE(ok_package.empty());
  // The true digest in upper case, which the fetcher still refuses as a checksum.
  const std::string uppercase = Sha256Hex(ok_package);
  ASSERT_EQ(uppercase, base::ToUpperASCII(uppercase));
  const struct {
    const char* package;
    std::string reply;
    int result;
    const char* reason;
  } kCases[] = {
      {"fetcher_ok.exe",
       R"({"installer_checksum": ")" + std::string(64, '0') + "\"}", 8,
       "Checksum incorrect for the downloaded package"},
      {"fetcher_ok.exe", R"({"installer_checksum": ")" + uppercase + "\"}", 8,
       "Checksum incorrect for the downloaded package"},
      {"fetcher_unsigned.exe", "{}", 8,
       "Signature incorrect for the downloaded package"},
      {"fetcher_wrong_signer.exe", "{}", 8,
       "Signature incorrect for the downloaded package"},
      {"fetcher_tampered.exe", "{}", 8,
       "Signature incorrect for the downloaded package"},
      {"fetcher_older.exe", "{}", 8,
       "Downloaded package is older than the installer"},
      {"fetcher_beta.exe", "{}", 8,
       "Downloaded package is of a different stream than the installer"},
      {"fetcher_garbage_version.exe", "{}", 8,
       "Downloaded package version is not valid"},
      {"fetcher_silent.exe", "{}", 8,
       "Downloaded package version is not valid"},
      {"fetcher_chatty.exe", "{}", 8, "Could not run the downloaded package"},
      {"fetcher_no_payload.exe", "{}", 8,
       "Could not find 7z payload in full package"},
      {"fetcher_corrupt_archive.exe", "{}", 9, "Archive unpacking failed"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.package) + " " + c.reply);
    ServePackage(c.package, c.reply);
    // The values 8 and 9 are result numbers whose names GetResultName gives, and they match the
    // "result" string in the statistics.
    EXPECT_EQ(c.result, Fetch());
    EXPECT_EQ(c.reason, FetchString("failure_reason"));
    EXPECT_EQ(PackageFetcher::GetResultName(c.result), FetchString("result"));
    // A failed attempt leaves nothing behind in the working folder.
    EXPECT_EQ(std::vector<std::string>(), ListTree(working_folder_));
  }
  std::unique_ptr<base::DictionaryValue> stats = Stats();
  int restarts = 0;
  EXPECT_TRUE(stats->GetInteger("fetcher_restarts", &restarts));
  // Every case fails, and the restart count matches the number of cases, just as the single
  // failure in RestartAfterFailure gives 1.
  EXPECT_EQ(static_cast<int>(std::size(kCases)), restarts);
}

// Download-URL replies the fetcher cannot use, and packages past their
// bound: a reply longer than any real one, a package that announces 100 GB.
TEST_F(PackageFetcherTest, BadDownloadUrlReplies) {
  // A JSON string of 1048577 spaces, one byte more than 1 MiB.
  const std::string kLongReply =
      R"({"reply_raw": ")" + std::string(1024 * 1024 + 1, ' ') + "\"}";
  const struct {
    std::string settings;
    const char* faults;
    const char* reason;
  } kCases[] = {
      {R"({"reply_raw": "this is no JSON"})", "[]",
       "Failed parsing json reply"},
      {R"({"reply_raw": "[\"installer\", \"installer_checksum\"]"})", "[]",
       "Failed parsing json reply"},
      {R"({"reply_raw": "{\"installer\": \"http://127.0.0.1/x.exe\"}"})", "[]",
       "Failed parsing json reply"},
      {R"({"reply_raw": "{\"installer_checksum\": \"00\"}"})", "[]",
       "Failed parsing json reply"},
      {R"({"reply_raw": "{\"installer\": 5, \"installer_checksum\": \"0\"}"})",
       "[]", "Failed parsing json reply"},
      {R"({"reply_raw":
           "{\"installer\": \"no url\", \"installer_checksum\": \"0\"}"})",
       "[]", "Failed downloading the Brivo package"},
      {R"({"package": "missing.exe"})", "[]",
       "Failed downloading the Brivo package"},
      {R"({"package": "fetcher_ok.exe"})",
       R"({"kind": "status", "status": 500, "match": "/netinstaller"})",
       "Failed fetching the download URL"},
      {kLongReply, "[]", "Failed fetching the download URL"},
      {R"({"package": "fetcher_ok.exe"})",
       R"({"kind": "endless", "length": 107374182400,
           "match": "/packages/"})",
       "Failed downloading the Brivo package"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.settings.substr(0, 100));
    // A server scope of its own for each case.
    AutoupdateServerClient server;
    // The switch is appended again for each server. The later value replaces the earlier one, so
    // the fetcher asks this case's server.
    base::CommandLine::ForCurrentProcess()->AppendSwitchNative(
        kInternalPackageServer, server.Url("/netinstaller/"));
    ASSERT_TRUE(server.SetSettings(c.settings));
    ASSERT_TRUE(server.SetFaults(c.faults));
    // Every case fails with STATUS_DOWNLOAD_FAILED, telling the cases apart only by their
    // failure_reason.
    EXPECT_EQ(PackageFetcher::STATUS_DOWNLOAD_FAILED, Fetch());
    EXPECT_EQ(c.reason, FetchString("failure_reason"));
    EXPECT_EQ(std::vector<std::string>(), ListTree(working_folder_));
  }
}

TEST_F(PackageFetcherTest, RestartAfterFailure) {
  ServePackage("fetcher_older.exe");
  ASSERT_EQ(PackageFetcher::STATUS_DOWNLOAD_FAILED, Fetch());
  ServePackage("fetcher_ok.exe");
  // The same fetcher runs again after the failure and succeeds.
  ASSERT_EQ(PackageFetcher::STATUS_PACKAGE_READY, Fetch());
  ExpectTreeUnpacked(unpack_folder());
  std::unique_ptr<base::DictionaryValue> stats = Stats();
  base::ListValue* fetches = nullptr;
  ASSERT_TRUE(stats->GetList("fetches", &fetches));
  ASSERT_EQ(2u, fetches->GetSize());
  int number = -1;
  base::DictionaryValue* second = nullptr;
  ASSERT_TRUE(fetches->GetDictionary(1, &second));
  EXPECT_TRUE(second->GetInteger("try_number", &number));
  EXPECT_EQ(1, number);
  EXPECT_TRUE(stats->GetInteger("fetcher_restarts", &number));
  EXPECT_EQ(1, number);
}

TEST_F(PackageFetcherTest, OwnFullPackageNeverContactsTheServer) {
  SetOwnExecutable(exe_ + Payload(tree_));
  ASSERT_EQ(PackageFetcher::STATUS_PACKAGE_READY, Fetch());
  // With a payload in its own executable, the fetcher skips statuses 2 and 3 and goes straight to
  // unpacking.
  EXPECT_EQ((std::vector<int>{0, 1, 4, 6}), statuses_);
  ExpectTreeUnpacked(unpack_folder());
  EXPECT_FALSE(
      base::PathExists(unpack_folder().Append(L"server_tracking_data")));
  // No request is logged at all, so not even the download-URL exchange takes place.
  EXPECT_EQ(std::vector<std::string>(), LoggedPaths());
  EXPECT_EQ(std::vector<std::string>(), tracking_data_);
}

TEST_F(PackageFetcherTest, CorruptOwnPayload) {
  // A security directory that points past the end of the file.
  std::string image = exe_ + Payload(tree_);
  // The header offset is read from the image itself, so the patch lands wherever this executable's
  // header sits.
  uint32_t pe_offset;
  memcpy(&pe_offset, image.data() + 0x3C, 4);
  // One byte beyond the image, so no 16-byte read there can succeed.
  const uint32_t past = static_cast<uint32_t>(image.size() + 1);
  const uint32_t size = 16;
  memcpy(&image[pe_offset + 24 + 128], &past, 4);
  memcpy(&image[pe_offset + 24 + 132], &size, 4);
  SetOwnExecutable(image);
  EXPECT_EQ(PackageFetcher::STATUS_UNPACKING_FAILED, Fetch());
  EXPECT_EQ("Corrupted payload", FetchString("failure_reason"));
  // The fetcher fails to unpack rather than falling back to the server.
  EXPECT_EQ(std::vector<std::string>(), LoggedPaths());
}

// Tracking data from the own payload or the command line goes to the server
// and into the unpacked package.
TEST_F(PackageFetcherTest, TrackingData) {
  const struct {
    const char* name;
    std::string executable;
    std::wstring blob_switch;
    std::string expected;
  } kCases[] = {
      {"payload", exe_ + Payload("partner=7&campaign=x"), L"",
       "partner=7&campaign=x"},
      {"command line", exe_, L"from=switch", "from=switch"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    tracking_data_.clear();
    // The first case leaves the switch empty, so only the payload supplies the data. The second
    // has no payload, so only the switch does.
    SetOwnExecutable(c.executable);
    base::CommandLine::ForCurrentProcess()->AppendSwitchNative(
        kServerTrackingBlob, c.blob_switch);
    ServePackage("fetcher_ok.exe");
    // The first request after this point is the exchange, which carries the tracking data as a
    // POST body.
    const size_t logged = LoggedPaths().size();
    ASSERT_EQ(PackageFetcher::STATUS_PACKAGE_READY, Fetch());
    // The data is reported to the delegate exactly once per attempt.
    EXPECT_EQ(std::vector<std::string>{c.expected}, tracking_data_);
    std::unique_ptr<base::ListValue> log = server_.Log();
    EXPECT_EQ("POST",
              AutoupdateServerClient::LogString(*log, logged, "method"));
    EXPECT_EQ(c.expected,
              AutoupdateServerClient::LogString(*log, logged, "body"));
    EXPECT_EQ(c.expected,
              ReadAll(unpack_folder().Append(L"server_tracking_data")));
  }
  // The switch stays for the process; with an empty value it adds nothing.
  base::CommandLine::ForCurrentProcess()->AppendSwitchNative(
      kServerTrackingBlob, L"");
}

TEST_F(PackageFetcherTest, PartnerContentAndWelcomeUrl) {
  const std::string a = ServeFile("a.dat", "partner file a");
  const std::string b = ServeFile("b.dat", std::string(100000, 'b'));
  ServePackage("fetcher_ok.exe",
               R"({"url_welcome": "https://welcome.brivo.com/first",
                   "partner_content": [
                     {"file": ")" +
                   a + R"(", "filename": "a.dat"},
                     {"file": ")" +
                   b + R"(", "filename": "b.dat"}]})");
  ASSERT_EQ(PackageFetcher::STATUS_PACKAGE_READY, Fetch());
  // Status 5 comes after unpacking and before the final 6 when partner files are fetched.
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6}), statuses_);
  EXPECT_EQ("partner file a", ReadAll(unpack_folder().Append(L"a.dat")));
  EXPECT_EQ(100000u, ReadAll(unpack_folder().Append(L"b.dat")).size());
  // Names are joined with CRLF and have no trailing separator.
  EXPECT_EQ("a.dat\r\nb.dat", ReadAll(unpack_folder().Append(L"files_list")));
  // The temporary partner file does not outlive the attempt.
  EXPECT_FALSE(
      base::PathExists(working_folder_.Append(L"partner_content.tmp")));

  std::unique_ptr<base::Value> prefs = base::JSONReader::Read(
      ReadAll(unpack_folder().Append(L"installer_prefs_include.json")));
  base::DictionaryValue* prefs_dictionary = nullptr;
  ASSERT_TRUE(prefs && prefs->GetAsDictionary(&prefs_dictionary));
  std::string welcome;
  EXPECT_TRUE(
      prefs_dictionary->GetStringWithoutPathExpansion("welcome-url", &welcome));
  EXPECT_EQ("https://welcome.brivo.com/first", welcome);

  std::unique_ptr<base::DictionaryValue> fetch = LastFetch();
  base::ListValue* files = nullptr;
  ASSERT_TRUE(fetch->GetList("addtional_files", &files));
  ASSERT_EQ(2u, files->GetSize());
  for (size_t i = 0; i < 2; ++i) {
    base::DictionaryValue* file = nullptr;
    ASSERT_TRUE(files->GetDictionary(i, &file));
    int succeeded = 0;
    EXPECT_TRUE(file->GetInteger("download_succeeded", &succeeded));
    EXPECT_EQ(1, succeeded);
    base::ListValue* tries = nullptr;
    ASSERT_TRUE(file->GetList("download_tries", &tries));
    EXPECT_EQ(1u, tries->GetSize());
  }
  EXPECT_EQ("package_ready", FetchString("result"));
}

// Partner content never fails the package; files written before the
// fetcher gave up are listed.
TEST_F(PackageFetcherTest, PartnerContentFailures) {
  // Both files are served under token-prefixed names and are listed as the names given by
  // "filename".
  const std::string good = ServeFile("good.dat", "good partner file");
  const std::string flaky = ServeFile("flaky.dat", "flaky partner file");
  const std::string good_entry =
      R"({"file": ")" + good + R"(", "filename": "good.dat"})";
  const struct {
    const char* name;
    std::string second_entry;
    std::string faults;
    size_t second_requests;
    bool result_recorded;
    const char* second_file;
  } kCases[] = {
      {"missing four times",
       R"({"href": ")" + base::WideToUTF8(server_.Url("/packages/none.dat")) +
           R"(", "filename": "none.dat", "checksum": "00"})",
       "[]", 4, false, nullptr},
      {"wrong checksum four times",
       R"({"file": ")" + flaky +
           R"(", "filename": "flaky.dat", "checksum": "0bad"})",
       "[]", 4, false, nullptr},
      {"fails twice, then arrives",
       R"({"file": ")" + flaky + R"(", "filename": "flaky.dat"})",
       R"({"kind": "status", "status": 404, "count": 2, "match": "/packages/)" +
           flaky + "\"}",
       3, true, "flaky.dat"},
      {"no checksum", R"({"href": "http://127.0.0.1/x", "filename": "x.dat"})",
       "[]", 0, true, nullptr},
      {"unsafe file name",
       R"({"file": ")" + flaky + R"(", "filename": "..\\escaped.dat"})", "[]",
       0, true, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ServePackage("fetcher_ok.exe", R"({"partner_content": [)" + good_entry +
                                       ", " + c.second_entry + "]}");
    ASSERT_TRUE(server_.SetFaults(c.faults));
    const size_t logged = LoggedPaths().size();
    ASSERT_EQ(PackageFetcher::STATUS_PACKAGE_READY, Fetch());
    // The status just before the final one is 5 in every case.
    EXPECT_EQ(5, statuses_[statuses_.size() - 2]);
    // Exchange, package, the good file, then the second one's tries.
    EXPECT_EQ(logged + 3 + c.second_requests, LoggedPaths().size());
    std::string expected_list = "good.dat";
    if (c.second_file)
      expected_list += std::string("\r\n") + c.second_file;
    EXPECT_EQ(expected_list, ReadAll(unpack_folder().Append(L"files_list")));
    EXPECT_EQ("good partner file",
              ReadAll(unpack_folder().Append(L"good.dat")));
    EXPECT_EQ(c.result_recorded, LastFetch()->HasKey("result"));
    EXPECT_FALSE(base::PathExists(working_folder_.Append(L"escaped.dat")));
    EXPECT_FALSE(
        base::PathExists(working_folder_.Append(L"partner_content.tmp")));
  }
}

TEST_F(PackageFetcherTest, PartnerFilesJoinThePackagesList) {
  const std::string a = ServeFile("a.dat", "a");
  ServePackage("fetcher_listed.exe", R"({"partner_content": [{"file": ")" + a +
                                         R"(", "filename": "a.dat"}]})");
  ASSERT_EQ(PackageFetcher::STATUS_PACKAGE_READY, Fetch());
  // The package's own files_list comes first, and partner names follow it.
  EXPECT_EQ("brivo.exe\r\nlib.dll\r\na.dat",
            ReadAll(unpack_folder().Append(L"files_list")));
}

// A partner file never takes the name of a file of the package, of the
// fetcher or of an earlier partner file, in any letter case or alias, nor a
// name the installer reads from the package, nor one that Windows would
// load or run from it: the entry is refused before its download and the
// package stays as signed. Data files before it arrive.
TEST_F(PackageFetcherTest, PartnerContentCannotReplaceThePackage) {
  const std::string a = ServeFile("a.dat", "partner file a");
  const std::string hostile = ServeFile("hostile.exe", "unsigned program");
  // Names that differ from the package's files only by an extra suffix or by letter case are
  // accepted.
  const char* const kAccepted[] = {"a.dat", "Logo.PNG", "README",
                                   "brivo.exe.txt"};
  std::string accepted_entries;
  for (const char* name : kAccepted) {
    accepted_entries +=
        R"({"file": ")" + a + R"(", "filename": ")" + name + R"("}, )";
  }
  // Trailing dots and spaces, a ':' stream suffix, and device names such as CON and AUX all name
  // existing or special files on Windows. "A.DAT" matches the earlier a.dat partner file, ignoring
  // case.
  for (const char* name :
       {"BRIVO.EXE", "brivo.exe.", "lib.dll ", "brivo.exe:run", "Files_List",
        "installer_prefs_include.JSON", "server_tracking_data",
        "partner_content.tmp", "A.DAT", "aux.txt", "CON",
        // Loaded or run by Windows from the package or install folder.
        "WINMM.DLL", "WinMM.Dll", "helper.cpl", "installer.exe.local",
        "brivo.exe.manifest", "setup.cmd", "run.VBS", "Brivo.lnk", "help.url",
        "gamma.dllx",
        // Read by the installer from the package folder.
        "root_files_list", "Root_Files_List", "pref_default_overrides",
        "installer_prefs.json", "Installation_Status.xml"}) {
    SCOPED_TRACE(name);
    // Four accepted entries precede the refused one, so the refused entry's index in the
    // statistics is std::size(kAccepted).
    ServePackage("fetcher_listed.exe",
                 R"({"url_welcome": "https://welcome.brivo.com/",
                     "partner_content": [)" +
                     accepted_entries + R"({"file": ")" + hostile +
                     R"(", "filename": ")" + name + R"("}]})");
    const size_t logged = LoggedPaths().size();
    ASSERT_EQ(PackageFetcher::STATUS_PACKAGE_READY, Fetch());
    // Exchange, package and the accepted files; the refused file is not
    // asked for.
    EXPECT_EQ(logged + 2 + std::size(kAccepted), LoggedPaths().size());
    EXPECT_EQ("browser", ReadAll(unpack_folder().Append(L"brivo.exe")));
    EXPECT_EQ("library", ReadAll(unpack_folder().Append(L"lib.dll")));
    for (const char* accepted : kAccepted) {
      EXPECT_EQ("partner file a",
                ReadAll(unpack_folder().AppendASCII(accepted)));
    }
    EXPECT_EQ(
        "brivo.exe\r\nlib.dll\r\na.dat\r\nLogo.PNG\r\nREADME\r\n"
        "brivo.exe.txt",
        ReadAll(unpack_folder().Append(L"files_list")));
    EXPECT_NE(std::string::npos,
              ReadAll(unpack_folder().Append(L"installer_prefs_include.json"))
                  .find("welcome-url"));
    // The unpack folder holds exactly the package's files, the accepted partner files and the
    // generated lists, with no trace of the refused name.
    EXPECT_EQ((std::vector<std::string>{
                  "Logo.PNG", "README", "a.dat", "brivo.exe", "brivo.exe.txt",
                  "files_list", "installer_prefs_include.json", "lib.dll"}),
              ListTree(unpack_folder()));
    EXPECT_FALSE(
        base::PathExists(working_folder_.Append(L"partner_content.tmp")));

    std::unique_ptr<base::DictionaryValue> fetch = LastFetch();
    EXPECT_EQ("package_ready", FetchString("result"));
    base::ListValue* files = nullptr;
    base::DictionaryValue* refused = nullptr;
    ASSERT_TRUE(fetch->GetList("addtional_files", &files));
    ASSERT_TRUE(files->GetDictionary(std::size(kAccepted), &refused));
    int succeeded = -1;
    EXPECT_TRUE(refused->GetInteger("download_succeeded", &succeeded));
    EXPECT_EQ(0, succeeded);
    std::string url;
    EXPECT_TRUE(refused->GetString("download_url", &url));
    EXPECT_TRUE(base::EndsWith(url, hostile, base::CompareCase::SENSITIVE));
    // A refused entry records its URL and a failed download but no tries, because no request was
    // made for it.
    EXPECT_FALSE(refused->HasKey("download_tries"));
  }
}

// The version and stream probes end a package that answers and then does
// not end; the package can then be deleted.
TEST_F(PackageFetcherTest, PackageProbeIsBounded) {
  // Copied under a token-unique name so that IsRunning and the deletion concern only this test's
  // copy.
  const base::FilePath sleepy = temp_.GetPath().AppendASCII(
      "sleepy_" + server_.token() + ".exe");
  ASSERT_TRUE(base::CopyFile(
      BuildFile(AUTOUPDATE_SERVER_PACKAGES_DIR "/fetcher_sleepy.exe"), sleepy));
  std::string output = "stale";
  EXPECT_FALSE(ReadPackageOutput(sleepy, "internal-version",
                                 base::TimeDelta::FromSeconds(2), &output));
  // On failure the output is cleared, so "stale" does not survive.
  EXPECT_EQ("", output);
  EXPECT_FALSE(IsRunning(sleepy.BaseName().value()));
  // Deletion succeeds only once no process holds the copy open.
  EXPECT_TRUE(base::DeleteFile(sleepy, false));

  // A package that ends is read whole within the fetcher's bound.
  EXPECT_TRUE(ReadPackageOutput(
      BuildFile(AUTOUPDATE_SERVER_PACKAGES_DIR "/fetcher_beta.exe"), "stream",
      base::TimeDelta::FromSeconds(kPackageProbeTimeoutSeconds), &output));
  EXPECT_EQ("beta", output);
}

// A proxy login needs the UI; a handler that refuses fails the download.
TEST_F(PackageFetcherTest, ProxyLoginRefused) {
  ServePackage("fetcher_ok.exe");
  ASSERT_TRUE(server_.SetFaults(R"({"kind": "proxy_auth"})"));
  // The server demands a proxy login, which can only be answered through the UI handler.
  EXPECT_EQ(PackageFetcher::STATUS_DOWNLOAD_FAILED, Fetch());
  // Exactly one UI request was made, and its refusal failed the exchange.
  EXPECT_EQ(1, ui_handler_.requests());
  EXPECT_EQ("Failed fetching the download URL", FetchString("failure_reason"));
}

TEST_F(PackageFetcherTest, DestroyedWhileDownloading) {
  ServePackage("fetcher_ok.exe");
  // After 1000 bytes the download pauses for 30 seconds, long enough to destroy the fetcher while
  // it is still downloading.
  ASSERT_TRUE(server_.SetFaults(
      R"({"kind": "stall", "bytes": 1000, "seconds": 30, "match": "/packages/"})"));
  // Ends the run as soon as STATUS_DOWNLOADING is reported, rather than waiting for a final
  // status.
  quit_on_status_ = PackageFetcher::STATUS_DOWNLOADING;
  ASSERT_EQ(PackageFetcher::STATUS_DOWNLOADING, Fetch());
  const base::FilePath package = fetcher_->package_path();
  fetcher_.reset();
  const size_t reported = statuses_.size();
  // Drains any reports still queued on the main thread. The status count staying the same shows
  // that none reaches the fixture once the fetcher is gone.
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(reported, statuses_.size());
  // The partly downloaded package is deleted along with the fetcher, and nothing remains in the
  // working folder.
  EXPECT_FALSE(base::PathExists(package));
  EXPECT_EQ(std::vector<std::string>(), ListTree(working_folder_));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
