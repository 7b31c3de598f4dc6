/*
 * Drives one fetch of the browser package as a chain of steps on the calling thread, reporting
 * each status through the delegate proxy. Start clears what an earlier attempt left and reads this
 * executable's own payload. A full package goes straight to unpacking; otherwise the tracking data
 * goes to the download-URL service, whose JSON reply names the package, its checksum and optional
 * partner files. The downloaded package is checked by checksum, signer, version and stream, its 7z
 * payload is unpacked, and partner files follow one at a time. Steps are bound to weak pointers,
 * so Start's invalidation drops callbacks from an earlier attempt.
 */
#include "desktop/launcher/installer/package_fetcher/threaded_fetcher.h"

#include <windows.h>

#include <utility>

#include "base/base_paths.h"
#include "base/bind.h"
#include "base/command_line.h"
#include "base/files/file_util.h"
#include "base/json/json_file_value_serializer.h"
#include "base/json/json_reader.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/thread_task_runner_handle.h"
#include "base/version.h"
#include "desktop/launcher/installer/installer_switches.h"
#include "desktop/launcher/installer/package_fetcher/installer_payload.h"
#include "desktop/launcher/installer/package_fetcher/package_checksum.h"
#include "desktop/launcher/installer/package_fetcher/package_fetcher_delegate_proxy.h"
#include "desktop/launcher/installer/package_fetcher/package_probe.h"
#include "desktop/launcher/installer/package_fetcher/partner_file_name.h"
#include "desktop/launcher/installer/service/package_files.h"
#include "desktop/launcher/installer/stats_sender/stats_sender.h"
#include "desktop/launcher/installer/status.h"
#include "desktop/launcher/installer/wininet/wininet.h"
#include "desktop/launcher/installer/wininet/wininet_domains.h"
#include "desktop/launcher/installer/wininet/wininet_response_writer.h"
#include "desktop/launcher/installer/wininet/wininet_stats_observers.h"
#include "desktop/product/branding_info.h"
#include "desktop/product/product_info.h"
#include "desktop/product/signer_check.h"

namespace brivo {
namespace installer {

namespace {

// A value is the download-URL exchange's URL as it stands; without one the
// maker's internal development server answers.
const char kInternalPackageServerSwitch[] = "internal-package-server";
// Tracking data for an installer that carries none.
const char kServerTrackingBlobSwitch[] = "server-tracking-blob";
// Used only when the switch is present without a value; see FetchDownloadUrl.
const char kInternalPackageServer[] = "https://autoupdate.brivo.corp/";
const char kDownloadUrlPath[] = "netinstaller/";

// Package, archive and unpack folder share one stem. For a package at work\setup.exe, the archive
// is work\setup.7z and the unpack folder is work\setup.
const wchar_t kArchiveExtension[] = L"7z";
// Partner files download here, in the working folder, and reach the unpack folder only after their
// checksum matches, so a partial file never sits among the package's files.
const wchar_t kPartnerContentTempName[] = L"partner_content.tmp";
const char kWelcomeUrlPref[] = "welcome-url";

// Tries of one partner file before giving up on partner content.
const int kMaxPartnerTries = 4;
// The download-URL reply is a small JSON document: no more of it is kept.
constexpr uint64_t kMaxReplyBytes = 1024 * 1024;

base::TimeDelta ProbeTimeout() {
  return base::TimeDelta::FromSeconds(kPackageProbeTimeoutSeconds);
}

// Adds |names| to the lines of the file at |path| ("\r\n" between lines).
bool AppendLines(const base::FilePath& path,
                 const std::vector<std::string>& names) {
  // Empty when the file does not exist yet, so the file then starts with the first name. An
  // existing file that cannot be read aborts rather than being overwritten.
  std::string text;
  if (base::PathExists(path) && !base::ReadFileToString(path, &text))
    return false;
  // For example, "a\r\nb" with names c and d becomes "a\r\nb\r\nc\r\nd"; no line break follows the
  // last name.
  if (!text.empty() &&
      !base::EndsWith(text, "\r\n", base::CompareCase::SENSITIVE)) {
    text += "\r\n";
  }
  text += base::JoinString(names, "\r\n");
  return base::WriteFile(path, text.data(), static_cast<int>(text.size())) ==
         static_cast<int>(text.size());
}

}  // namespace

// All three stats handles start as the top-level dictionary and are replaced by per-fetch and
// per-file dictionaries once those steps begin.
PackageFetcher::ThreadedFetcher::ThreadedFetcher(
    scoped_refptr<PackageFetcherDelegateProxy> proxy,
    const base::FilePath& working_folder,
    const base::FilePath& package_path,
    StatsSender* stats)
    : proxy_(std::move(proxy)),
      working_folder_(working_folder),
      package_path_(package_path),
      downloader_(new Wininet(proxy_.get(), proxy_.get())),
      stats_(stats),
      fetch_stats_(stats->GetStats()),
      partner_stats_(stats->GetStats()),
      partner_try_stats_(stats->GetStats()),
      weak_factory_(this) {}

PackageFetcher::ThreadedFetcher::~ThreadedFetcher() {
  LOG(INFO) << "Terminating the package fetcher";
  proxy_->Clear();
  StopDownload();
  payload_reader_.reset();
  DeleteFiles();
  base::DeleteFile(working_folder_.Append(kPartnerContentTempName), false);
}

void PackageFetcher::ThreadedFetcher::Start() {
  LOG(INFO) << "Starting the package fetcher";
  // Each Start appends a new "fetches" entry numbered by fetch_counter_, so every attempt is
  // recorded separately.
  fetch_stats_ = stats_->GetStats().AppendDictionary("fetches");
  fetch_stats_.SetInteger("try_number", fetch_counter_);
  fetch_stats_.RecordTime("start_time");
  NotifyStatus(STATUS_STARTED);

  // What an earlier attempt left.
  weak_factory_.InvalidateWeakPtrs();
  // Stopped after the invalidation above, so a transfer from an earlier attempt can no longer call
  // back into a step.
  StopDownload();
  payload_reader_.reset();
  reply_.reset();
  download_url_reply_.clear();
  partner_content_ = nullptr;
  partner_files_.clear();
  // Deleting a missing path succeeds, so a clean first run passes. A leftover that cannot be
  // removed, or a working folder that cannot be made, fails the attempt.
  if (!base::DeleteFile(package_path_, false) ||
      !base::DeleteFile(archive_path(), false) ||
      !base::DeleteFile(unpack_folder(), true) ||
      !(base::DirectoryExists(working_folder_) ||
        base::CreateDirectory(working_folder_))) {
    Fail(STATUS_INITIALIZATION_FAILED,
         "Unable to obtain or clean the download/extraction path");
    return;
  }
  NotifyStatus(STATUS_PATHS_READY);

  base::FilePath own_executable;
  base::PathService::Get(base::FILE_EXE, &own_executable);
  payload_reader_.reset(new PayloadReader(own_executable.value()));
  // Read succeeds when this executable carries a payload, which is either a whole archive or only
  // tracking data.
  if (payload_reader_->Read()) {
    if (payload_reader_->IsFullPackage()) {
      LOG(INFO) << "Found full package";
      NotifyStatus(STATUS_EXTRACTING);
      if (!payload_reader_->WritePayloadToFile(archive_path().value())) {
        Fail(STATUS_UNPACKING_FAILED,
             "Could not write out 7z archive from full package");
        return;
      }
      // A full package skips the download-URL exchange and the package checks; its archive is
      // unpacked in a separate task.
      PostStep(&ThreadedFetcher::UnpackArchive, archive_path());
      return;
    }
    LOG(INFO) << "Tracking data: " << payload_reader_->GetPayloadData();
  } else {
    LOG(INFO) << "Failed reading payload";
    // A payload that is present but damaged fails the attempt. A missing one is allowed, and the
    // tracking data may then come from the command line.
    if (payload_reader_->IsCorrupt()) {
      Fail(STATUS_UNPACKING_FAILED, "Corrupted payload");
      return;
    }
    const base::CommandLine* command_line =
        base::CommandLine::ForCurrentProcess();
    if (command_line->HasSwitch(kServerTrackingBlobSwitch)) {
      LOG(INFO) << "Using tracking data from command line";
      payload_reader_->SetTrackingDataOverride(
          command_line->GetSwitchValueASCII(kServerTrackingBlobSwitch));
    }
  }
  // Only tracking data, from the payload or the override, reaches here. It is announced only when
  // not empty and is always sent with the request below.
  const std::string tracking_data = payload_reader_->GetPayloadData();
  if (!tracking_data.empty())
    proxy_->NotifyTrackingDataObtained(tracking_data);
  PostStep(&ThreadedFetcher::FetchDownloadUrl);
}

void PackageFetcher::ThreadedFetcher::SetTotalProgress(int total) {
  proxy_->SetTotalProgress(total);
}

void PackageFetcher::ThreadedFetcher::SetCurrentProgress(int current) {
  proxy_->SetCurrentProgress(current);
}

void PackageFetcher::ThreadedFetcher::FetchDownloadUrl() {
  LOG(INFO) << "Preparing to fetch the download URL";
  NotifyStatus(STATUS_FETCHING_DOWNLOAD_URL);
  // The download-URL request may only reach the allowed domains. The list is emptied again before
  // the package transfer.
  downloader_->SetAllowedDomains(GetAllowedDomains());

  const base::CommandLine* command_line =
      base::CommandLine::ForCurrentProcess();
  // A switch value is used as the full exchange URL as it stands. Without a value the internal
  // server is used, and without the switch the branded autoupdate host; only these last two get
  // kDownloadUrlPath appended.
  std::string url =
      command_line->GetSwitchValueASCII(kInternalPackageServerSwitch);
  if (url.empty()) {
    url = command_line->HasSwitch(kInternalPackageServerSwitch)
              ? kInternalPackageServer
              : branding::GetUrl("autoupdate");
    url += kDownloadUrlPath;
  }
  LOG(INFO) << "Fetching the download URL";
  fetch_stats_.RecordTime("fetch_download_url_start_time");
  download_url_reply_.clear();
  // The reply is kept in memory up to kMaxReplyBytes, and the tracking data is passed along with
  // the request.
  if (!downloader_->Download(
          base::UTF8ToWide(url), payload_reader_->GetPayloadData(),
          base::Bind(&ThreadedFetcher::OnDownloadUrlFetched,
                     weak_factory_.GetWeakPtr()),
          std::make_unique<WininetStringResponseWriter>(&download_url_reply_,
                                                        kMaxReplyBytes),
          std::make_unique<WininetPrefixedStatsObserver>(
              fetch_stats_, "fetch_download_url_"))) {
    Fail(STATUS_DOWNLOAD_FAILED, "Failed fetching the download URL");
  }
}

void PackageFetcher::ThreadedFetcher::OnDownloadUrlFetched() {
  // Success is read from the downloader's state, because this callback runs after failures as
  // well.
  if (downloader_->state() != Wininet::STATE_COMPLETED) {
    LOG(ERROR) << "The download-URL request failed: "
               << downloader_->failure();
    Fail(STATUS_DOWNLOAD_FAILED, "Failed fetching the download URL");
    return;
  }
  NotifyStatus(STATUS_DOWNLOADING);
  LOG(INFO) << "Parsing the fetched URL";
  std::unique_ptr<base::Value> value =
      base::JSONReader::Read(download_url_reply_);
  base::DictionaryValue* dictionary = nullptr;
  // Ownership moves from the parsed value to reply_ only when the top level is a dictionary.
  // Anything else leaves reply_ empty, and the check below fails.
  if (value && value->GetAsDictionary(&dictionary)) {
    value.release();
    reply_.reset(dictionary);
  }
  std::string package_url;
  std::string checksum;
  if (!reply_ ||
      !reply_->GetStringWithoutPathExpansion("installer", &package_url) ||
      !reply_->GetStringWithoutPathExpansion("installer_checksum", &checksum)) {
    LOG(ERROR) << "Download-URL reply: " << download_url_reply_;
    Fail(STATUS_DOWNLOAD_FAILED, "Failed parsing json reply");
    return;
  }
  fetch_stats_.SetString("download_url", package_url);
  stats_->GetStats().SetString("download_url", package_url);

  LOG(INFO) << "Preparing to fetch the installer";
  auto writer = std::make_unique<WininetFileResponseWriter>();
  if (!writer->Open(package_path_)) {
    Fail(STATUS_DOWNLOAD_FAILED,
         "Failed initializing the file to use as download destination");
    return;
  }
  // Kept as a pointer into reply_, so it is valid only while reply_ holds this reply; Start resets
  // both together.
  const base::ListValue* partner_content = nullptr;
  if (reply_->GetListWithoutPathExpansion("partner_content",
                                          &partner_content)) {
    partner_content_ = partner_content;
  }
  fetch_stats_.RecordTime("download_start_time");
  stats_->GetStats().RecordTime("installation_start_download_time");
  downloader_->SetAllowedDomains(std::vector<std::wstring>());
  // The checksum is bound into the completion callback, so ExtractArchive verifies against this
  // reply's value.
  if (!downloader_->Download(base::UTF8ToWide(package_url), std::string(),
                             base::Bind(&ThreadedFetcher::ExtractArchive,
                                        weak_factory_.GetWeakPtr(), checksum),
                             std::move(writer),
                             std::make_unique<WininetChunkStatsObserver>(
                                 fetch_stats_, "download_chunks"))) {
    Fail(STATUS_DOWNLOAD_FAILED, "Failed downloading the Brivo package");
  }
}

void PackageFetcher::ThreadedFetcher::ExtractArchive(
    const std::string& checksum) {
  fetch_stats_.RecordTime("download_end_time");
  if (downloader_->state() != Wininet::STATE_COMPLETED) {
    LOG(ERROR) << "The package transfer failed: " << downloader_->failure();
    Fail(STATUS_DOWNLOAD_FAILED, "Failed downloading the Brivo package");
    return;
  }
  // Checksum and signer are checked first, so the package is run as a probe only after its
  // signature has passed.
  if (!VerifyChecksum(package_path_.value(), checksum)) {
    Fail(STATUS_DOWNLOAD_FAILED,
         "Checksum incorrect for the downloaded package");
    return;
  }
  if (!VerifyFileSigner(package_path_.value())) {
    Fail(STATUS_DOWNLOAD_FAILED,
         "Signature incorrect for the downloaded package");
    return;
  }
  // Both checks call Fail themselves, so returning is all that is left.
  if (!CheckPackageVersion() || !CheckPackageStream())
    return;

  fetch_stats_.RecordTime("extract_start_time");
  NotifyStatus(STATUS_EXTRACTING);
  bool found;
  bool written;
  {
    // Unmapped before a failure deletes the package.
    PayloadReader package(package_path_.value());
    // found and written are kept apart: no payload means a bad download, while a failed write is
    // an unpacking failure.
    found = package.Read() && package.IsFullPackage();
    written = found && package.WritePayloadToFile(archive_path().value());
  }
  if (!found) {
    Fail(STATUS_DOWNLOAD_FAILED, "Could not find 7z payload in full package");
    return;
  }
  if (!written) {
    Fail(STATUS_UNPACKING_FAILED,
         "Could not write out 7z archive from full package");
    return;
  }
  PostStep(&ThreadedFetcher::UnpackArchive, archive_path());
}

bool PackageFetcher::ThreadedFetcher::CheckPackageVersion() {
  std::string own_text = product::GetInternalVersion();
  const base::CommandLine* command_line =
      base::CommandLine::ForCurrentProcess();
  const std::string override_text =
      command_line->GetSwitchValueASCII(switches::kInternalVersion);
  // The switch replaces this installer's version as the lowest version the package may have.
  if (!override_text.empty()) {
    LOG(INFO) << "Using allowed version override " << override_text;
    own_text = override_text;
  }
  std::string package_text;
  if (!ReadPackageOutput(package_path_, switches::kInternalVersion,
                         ProbeTimeout(), &package_text)) {
    Fail(STATUS_DOWNLOAD_FAILED, "Could not run the downloaded package");
    return false;
  }
  LOG(INFO) << "Downloaded package version: " << package_text;
  fetch_stats_.SetString("internal_version", package_text);
  const base::Version own_version(own_text);
  const base::Version package_version(package_text);
  if (!package_version.IsValid() || !own_version.IsValid()) {
    Fail(STATUS_DOWNLOAD_FAILED, "Downloaded package version is not valid");
    return false;
  }
  if (package_version < own_version) {
    Fail(STATUS_DOWNLOAD_FAILED,
         "Downloaded package is older than the installer");
    return false;
  }
  return true;
}

bool PackageFetcher::ThreadedFetcher::CheckPackageStream() {
  std::string stream;
  if (!ReadPackageOutput(package_path_, switches::kStream, ProbeTimeout(),
                         &stream)) {
    Fail(STATUS_DOWNLOAD_FAILED, "Could not run the downloaded package");
    return false;
  }
  LOG(INFO) << "Downloaded package stream: " << stream;
  fetch_stats_.SetString("stream", stream);
  // The comparison is exact after the probe has trimmed white space, so a difference in letter
  // case also fails.
  if (stream != product::GetChannelName()) {
    Fail(STATUS_DOWNLOAD_FAILED,
         "Downloaded package is of a different stream than the installer");
    return false;
  }
  return true;
}

void PackageFetcher::ThreadedFetcher::UnpackArchive(
    const base::FilePath& archive) {
  LOG(INFO) << "Unpacking files from archive";
  fetch_stats_.RecordTime("unpack_start_time");
  stats_->GetStats().RecordTime("installation_start_unpacking_time");
  if (!base::CreateDirectory(unpack_folder())) {
    Fail(STATUS_UNPACKING_FAILED, "Could not create unpacking folder");
    return;
  }
  bool unpacked;
  {
    // Closed before a failure deletes the archive.
    LzmaUtil lzma(this);
    // Both calls must return 0.
    unpacked = lzma.OpenArchive(archive.value()) == 0 &&
               lzma.UnPackArchive(unpack_folder().value()) == 0;
  }
  if (!unpacked) {
    Fail(STATUS_UNPACKING_FAILED, "Archive unpacking failed");
    return;
  }
  // The archive is no longer needed once its files are out, and a failure to delete it is not
  // treated as an error.
  base::DeleteFile(archive, false);

  // A full package's payload is the archive itself: never copied into
  // memory as tracking data.
  const std::string tracking_data = payload_reader_->IsFullPackage()
                                        ? std::string()
                                        : payload_reader_->GetPayloadData();
  // Written beside the unpacked files under kTrackingDataFileName. A failed write is logged and
  // does not fail the fetch.
  if (!tracking_data.empty()) {
    const base::FilePath path = unpack_folder().Append(kTrackingDataFileName);
    if (base::WriteFile(path, tracking_data.data(),
                        static_cast<int>(tracking_data.size())) !=
        static_cast<int>(tracking_data.size())) {
      LOG(ERROR) << "Failed saving tracking data to unpacked installer.";
    }
  }
  PostStep(&ThreadedFetcher::FinishUnpacking);
}

void PackageFetcher::ThreadedFetcher::FinishUnpacking() {
  fetch_stats_.RecordTime("unpack_end_time");
  stats_->GetStats().RecordTime("installation_unpack_complete_time");
  // The welcome URL is written before partner content, so it is present whether or not the partner
  // files succeed.
  WriteWelcomeUrl();
  if (!partner_content_ || partner_content_->empty()) {
    OnPackageReady();
    return;
  }
  LOG(INFO) << "We have extra partner content";
  partner_index_ = 0;
  partner_tries_ = 0;
  // Each partner file gets its own stats dictionary, with one entry per try beneath it.
  partner_stats_ = fetch_stats_.AppendDictionary("addtional_files");
  NotifyStatus(STATUS_DOWNLOADING_PARTNER_CONTENT);
  DownloadPartnerContent();
}

void PackageFetcher::ThreadedFetcher::WriteWelcomeUrl() {
  std::string welcome_url;
  if (!reply_ ||
      !reply_->GetStringWithoutPathExpansion("url_welcome", &welcome_url)) {
    return;
  }
  LOG(INFO) << "Writing welcome page url pref";
  const base::FilePath path =
      unpack_folder().Append(kInstallerPrefsIncludeFileName);
  // Preferences the package brings stay.
  std::unique_ptr<base::DictionaryValue> prefs;
  // An existing prefs file that is not a JSON dictionary is replaced by a new one holding only the
  // welcome URL.
  if (base::PathExists(path)) {
    std::unique_ptr<base::Value> value =
        base::JSONFileValueDeserializer(path).Deserialize(nullptr, nullptr);
    base::DictionaryValue* dictionary = nullptr;
    if (value && value->GetAsDictionary(&dictionary)) {
      value.release();
      prefs.reset(dictionary);
    }
  }
  if (!prefs)
    prefs.reset(new base::DictionaryValue);
  // Replaces any welcome URL the package brought.
  prefs->SetStringWithoutPathExpansion(kWelcomeUrlPref, welcome_url);
  if (!base::JSONFileValueSerializer(path).Serialize(*prefs))
    LOG(ERROR) << "Failed writing the welcome page url pref";
}

void PackageFetcher::ThreadedFetcher::DownloadPartnerContent() {
  LOG(INFO) << "Preparing to download a partner content file";
  const base::DictionaryValue* entry = nullptr;
  std::string href;
  std::string checksum;
  base::string16 filename;
  // A malformed entry ends partner content at that point. Files already moved in stay and are
  // listed, and the package is still reported ready.
  if (!partner_content_->GetDictionary(partner_index_, &entry) ||
      !entry->GetStringWithoutPathExpansion("href", &href) ||
      !entry->GetStringWithoutPathExpansion("filename", &filename) ||
      !entry->GetStringWithoutPathExpansion("checksum", &checksum)) {
    LOG(ERROR) << "Failed parsing partner content part of JSON reply";
    EndPartnerContent();
    OnPackageReady();
    return;
  }
  partner_stats_.SetString("download_url", href);
  partner_stats_.SetInteger("download_succeeded", 0);
  // The name is checked against the unpack folder before the download, and the move after the
  // download refuses to replace a file that appeared in between.
  if (!IsAcceptablePartnerFileName(unpack_folder(), filename)) {
    LOG(ERROR) << "Refusing partner content file name "
               << base::WideToUTF8(filename);
    EndPartnerContent();
    OnPackageReady();
    return;
  }
  // A new try dictionary for every attempt at this file, numbered by partner_tries_.
  partner_try_stats_ = partner_stats_.AppendDictionary("download_tries");
  partner_try_stats_.RecordTime("download_start_time");
  partner_try_stats_.SetInteger("try_number", partner_tries_);

  const base::FilePath temp_path =
      working_folder_.Append(kPartnerContentTempName);
  auto writer = std::make_unique<WininetFileResponseWriter>();
  if (!writer->Open(temp_path)) {
    LOG(ERROR) << "Failed initializing the file to use as download "
                  "destination";
    EndPartnerContent();
    OnPackageReady();
    return;
  }
  // The target path and checksum are bound now, so the completion step needs nothing more from the
  // entry.
  if (!downloader_->Download(
          base::UTF8ToWide(href), std::string(),
          base::Bind(&ThreadedFetcher::OnPartnerContentDownloaded,
                     weak_factory_.GetWeakPtr(), checksum,
                     unpack_folder().Append(filename)),
          std::move(writer), nullptr)) {
    LOG(ERROR) << "Failed downloading partner content";
    base::DeleteFile(temp_path, false);
    EndPartnerContent();
    OnPackageReady();
  }
}

void PackageFetcher::ThreadedFetcher::OnPartnerContentDownloaded(
    const std::string& checksum,
    const base::FilePath& target) {
  partner_try_stats_.RecordTime("download_end_time");
  const base::FilePath temp_path =
      working_folder_.Append(kPartnerContentTempName);
  // Success needs both a completed transfer and a matching checksum; anything else counts as one
  // failed try.
  if (downloader_->state() == Wininet::STATE_COMPLETED &&
      VerifyChecksum(temp_path.value(), checksum)) {
    // Never over a file that appeared since the name was checked.
    if (!::MoveFileExW(temp_path.value().c_str(), target.value().c_str(), 0)) {
      PLOG(ERROR) << "Failed moving partner content into place";
      base::DeleteFile(temp_path, false);
      EndPartnerContent();
      OnPackageReady();
      return;
    }
    partner_stats_.SetInteger("download_succeeded", 1);
    // The try count restarts for each file.
    partner_tries_ = 0;
    partner_files_.push_back(base::WideToUTF8(target.BaseName().value()));
    // Files are fetched strictly one after another, and the index moves past an entry only after
    // its file is in place.
    if (++partner_index_ < partner_content_->GetSize()) {
      partner_stats_ = fetch_stats_.AppendDictionary("addtional_files");
      DownloadPartnerContent();
      return;
    }
    EndPartnerContent();
    OnPackageReady();
    return;
  }

  if (downloader_->state() == Wininet::STATE_COMPLETED) {
    LOG(ERROR) << "Checksum incorrect for the partner content file";
  } else {
    LOG(ERROR) << "The partner content transfer failed: "
               << downloader_->failure();
  }
  LOG(ERROR) << "Failed downloading partner content";
  base::DeleteFile(temp_path, false);
  // failed_before counts the earlier failures of this file. With kMaxPartnerTries at 4, the first
  // three failures retry and the fourth gives up. A retry happens only when the downloader itself
  // made no retries.
  const int failed_before = partner_tries_++;
  if (failed_before < kMaxPartnerTries - 1 && downloader_->retry_count() == 0) {
    LOG(INFO) << "Retrying partner content download";
    DownloadPartnerContent();
    return;
  }
  LOG(ERROR) << "Giving up on partner content download";
  EndPartnerContent();
  NotifyStatus(STATUS_PACKAGE_READY);
}

// The files moved in so far are added to the files list before the names are dropped, whether
// partner content finished or stopped early.
void PackageFetcher::ThreadedFetcher::EndPartnerContent() {
  if (!partner_files_.empty())
    ListPartnerFiles();
  partner_files_.clear();
}

void PackageFetcher::ThreadedFetcher::ListPartnerFiles() {
  // kFilesListName in the unpack folder gains one line per partner file, after whatever the
  // package already listed.
  if (!AppendLines(unpack_folder().Append(kFilesListName), partner_files_))
    LOG(ERROR) << "Failed writing the partner files into the files list";
}

void PackageFetcher::ThreadedFetcher::OnPackageReady() {
  fetch_stats_.RecordTime("package_ready_time");
  stats_->GetStats().RecordTime("package_ready_time");
  LOG(INFO) << "Package ready.";
  fetch_stats_.SetString("result", GetResultName(STATUS_PACKAGE_READY));
  NotifyStatus(STATUS_PACKAGE_READY);
}

// The transfer stops before the files are deleted, so nothing writes into the package after it is
// gone. Only then is the result recorded and reported.
void PackageFetcher::ThreadedFetcher::Fail(int result, const char* reason) {
  LOG(ERROR) << reason;
  fetch_stats_.SetString("failure_reason", reason);
  StopDownload();
  DeleteFiles();
  Finish(result);
}

// Called only from Fail, so fetch_counter_ counts failed attempts; the next Start numbers its try
// with it.
void PackageFetcher::ThreadedFetcher::Finish(int result) {
  ++fetch_counter_;
  stats_->GetStats().SetInteger("fetcher_restarts", fetch_counter_);
  fetch_stats_.SetString("result", GetResultName(result));
  NotifyStatus(result);
}

// Only a transfer in flight is stopped; a downloader in any other state is left as it is.
void PackageFetcher::ThreadedFetcher::StopDownload() {
  const Wininet::State state = downloader_->state();
  if (state == Wininet::STATE_REQUEST_SENT ||
      state == Wininet::STATE_RECEIVING) {
    downloader_->Stop();
  }
}

void PackageFetcher::ThreadedFetcher::DeleteFiles() {
  base::DeleteFile(package_path_, false);
  base::DeleteFile(archive_path(), false);
  // Recursive, so the unpack folder goes with all its contents, partner files included.
  base::DeleteFile(unpack_folder(), true);
}

void PackageFetcher::ThreadedFetcher::NotifyStatus(int status) {
  proxy_->NotifyStatusChanged(status);
}

// Each step runs in its own task on this thread. It is bound to a weak pointer, so the step is
// dropped if the fetcher is destroyed or Start invalidates the pointers first.
template <typename Method, typename... Args>
void PackageFetcher::ThreadedFetcher::PostStep(Method method, Args... args) {
  base::ThreadTaskRunnerHandle::Get()->PostTask(
      FROM_HERE, base::Bind(method, weak_factory_.GetWeakPtr(), args...));
}

std::vector<std::wstring> PackageFetcher::ThreadedFetcher::GetAllowedDomains()
    const {
  std::vector<std::wstring> domains;
  const std::wstring branding_domain = base::UTF8ToWide(branding::GetDomain());
  // The branding domain is added only when it is set and differs from the maker's own. The maker's
  // domains and the loopback host and address are always included.
  if (!branding_domain.empty() && branding_domain != kMakerDomainSuffix)
    domains.push_back(branding_domain);
  domains.push_back(kMakerDomainSuffix);
  domains.push_back(kMakerInternalDomainSuffix);
  domains.push_back(kLoopbackHost);
  domains.push_back(kLoopbackAddress);
  return domains;
}

base::FilePath PackageFetcher::ThreadedFetcher::archive_path() const {
  return package_path_.ReplaceExtension(kArchiveExtension);
}

base::FilePath PackageFetcher::ThreadedFetcher::unpack_folder() const {
  return package_path_.RemoveExtension();
}

}  // namespace installer
}  // namespace brivo
