/*
 * Owns the statistics document with its lock and start time, a root Stats handle over them, and
 * the Wininet downloader that uploads the document. The constructor writes the base keys before
 * any handle is handed out, and writers then fill the document through handles. Send writes the
 * download summary, sets the allowed domains and the retry cap, turns the document into JSON under
 * the lock and starts the POST. Members are initialized in declaration order, so lock_, document_
 * and start_time_ exist before root_ is built from them.
 */
#include "desktop/launcher/installer/stats_sender/stats_sender.h"

#include <windows.h>

#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/features/feature_list.h"
#include "base/json/json_writer.h"
#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/windows_version.h"
#include "desktop/launcher/installer/wininet/wininet_domains.h"
#include "desktop/product/branding_info.h"
#include "desktop/product/product_info.h"

namespace brivo {
namespace installer {

namespace {

const char kInstallerUiStatsFeature[] = "installer-ui-stats";
const char kLocalStatsServerSwitch[] = "local-stats-server";
// A failing upload that must not wait for the network gives up after
// three retries.
const int kNoWaitMaxRetries = 2;

// With the class constants, the whole upload is bounded to 120 s and the reply body to 65536
// bytes.
Wininet::Limits UploadLimits() {
  Wininet::Limits limits;
  limits.whole = std::chrono::seconds(StatsSender::kUploadLimitSeconds);
  limits.max_body_bytes = StatsSender::kMaxReplyBytes;
  return limits;
}

}  // namespace

StatsSender::StatsSender(PackageFetcherUICallbackHandler* ui_handler,
                         PackageFetcherDelegate* delegate)
    : start_time_(base::TimeTicks::Now()),
      root_(&document_, &lock_, start_time_),
      downloader_(ui_handler, delegate, UploadLimits()) {
  WriteBaseKeys();
}

StatsSender::~StatsSender() = default;

void StatsSender::WriteBaseKeys() {
  // Written right after start_time_ is set, so its elapsed value is near 0.
  root_.RecordTimeAndElapsed("installer_start_time");
  root_.RecordTime("installation_start_time");
  root_.SetString("version", product::GetVersion());
  root_.SetString("stream", product::GetChannelName());
  root_.SetString("product", branding::GetProductName());
  root_.SetString("os.name", "windows");
  base::win::OSInfo* os = base::win::OSInfo::GetInstance();
  root_.SetInteger("os.version.major", os->version_number().major);
  root_.SetInteger("os.version.minor", os->version_number().minor);
  root_.SetInteger("os.version.build", os->version_number().build);
  root_.SetInteger("os.service_pack.major", os->service_pack().major);
  root_.SetInteger("os.service_pack.minor", os->service_pack().minor);
  // The feature is checked only here, at construction; turning it on or off later does not change
  // the document.
  if (base::IsFeatureEnabled(kInstallerUiStatsFeature)) {
    root_.SetString("command_line_args",
                    base::WideToUTF8(::GetCommandLineW()));
  }
}

void StatsSender::WriteDownloadSummary() {
  int chunks = 0;
  std::vector<std::string> ips;
  {
    // base::Lock is not reentrant and root_'s setters lock again. So the document is read inside
    // this block, and the results are written only after the block ends.
    base::AutoLock hold(lock_);
    const base::ListValue* fetches = nullptr;
    if (!document_.GetList("fetches", &fetches))
      return;
    for (size_t i = 0; i < fetches->GetSize(); ++i) {
      const base::DictionaryValue* fetch = nullptr;
      const base::ListValue* chunk_list = nullptr;
      // Entries that are not dictionaries, or that have no "download_chunks" list, are skipped.
      if (!fetches->GetDictionary(i, &fetch) ||
          !fetch->GetList("download_chunks", &chunk_list)) {
        continue;
      }
      chunks += static_cast<int>(chunk_list->GetSize());
      for (size_t j = 0; j < chunk_list->GetSize(); ++j) {
        const base::DictionaryValue* chunk = nullptr;
        std::string ip;
        if (chunk_list->GetDictionary(j, &chunk) &&
            chunk->GetString("ip", &ip)) {
          ips.push_back(ip);
        }
      }
    }
  }
  // Each call overwrites both keys, so the call in Send replaces any earlier summary.
  root_.SetInteger("wininet_retries", chunks);
  root_.SetString("download_ips", base::JoinString(ips, "; "));
}

bool StatsSender::Send(bool wait_for_network, const base::Closure& done) {
  WriteDownloadSummary();

  std::vector<std::wstring> domains = {kMakerDomainSuffix, kLoopbackHost};
  std::wstring product_domain = base::UTF8ToWide(branding::GetDomain());
  // The product domain is added only when it differs from the maker's suffix, so that entry is not
  // listed twice.
  if (product_domain != kMakerDomainSuffix)
    domains.push_back(product_domain);
  downloader_.SetAllowedDomains(domains);
  // When the upload waits for the network, the downloader keeps its own retry setting.
  if (!wait_for_network) {
    VLOG(1) << "Don't wait for network when sending stats";
    downloader_.SetMaxRetries(kNoWaitMaxRetries);
  }

  std::string json;
  {
    // Serializing under the lock keeps concurrent writers from changing the document mid-write.
    // The upload then sends this string, so writes made after this point are not sent.
    base::AutoLock hold(lock_);
    if (!base::JSONWriter::Write(document_, &json)) {
      LOG(ERROR) << "Failed to write stats as JSON";
      return false;
    }
  }
  if (!downloader_.Download(GetUploadUrl(), json, done,
                            std::make_unique<WininetResponseWriter>(),
                            std::make_unique<WininetObserver>())) {
    // A refused start, such as a URL outside the allowed domains, runs |done| before Send returns;
    // a null |done| is skipped.
    if (!done.is_null())
      done.Run();
    LOG(ERROR) << "Failed to send the stats request";
    return false;
  }
  return true;
}

std::wstring StatsSender::GetUploadUrl() const {
  const base::CommandLine* command_line =
      base::CommandLine::ForCurrentProcess();
  // The switch takes precedence over both the testing URL and the branding's URL.
  if (command_line && command_line->HasSwitch(kLocalStatsServerSwitch))
    return std::wstring(L"http://") + kLoopbackHost + L":3000";
  std::string autoupdate = autoupdate_url_for_testing_.empty()
                               ? branding::GetUrl("autoupdate")
                               : autoupdate_url_for_testing_;
  return base::UTF8ToWide(autoupdate) + L"netinstaller/feedback";
}

}  // namespace installer
}  // namespace brivo
