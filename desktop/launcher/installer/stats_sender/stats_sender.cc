#include "desktop/launcher/installer/stats_sender/stats_sender.h"

#include <windows.h>

#include <string>
#include <vector>

#include "base/features/feature_list.h"
#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/windows_version.h"
#include "desktop/product/branding_info.h"
#include "desktop/product/product_info.h"

namespace brivo {
namespace installer {

namespace {

const char kInstallerUiStatsFeature[] = "installer-ui-stats";

}  // namespace

StatsSender::StatsSender(PackageFetcherUICallbackHandler* ui_handler,
                         PackageFetcherDelegate* delegate)
    : ui_handler_(ui_handler),
      delegate_(delegate),
      start_time_(base::TimeTicks::Now()),
      root_(&document_, &lock_, start_time_) {
  CHECK(ui_handler_);
  WriteBaseKeys();
}

StatsSender::~StatsSender() = default;

void StatsSender::WriteBaseKeys() {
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
  if (base::IsFeatureEnabled(kInstallerUiStatsFeature)) {
    root_.SetString("command_line_args",
                    base::WideToUTF8(::GetCommandLineW()));
  }
}

void StatsSender::WriteDownloadSummary() {
  int chunks = 0;
  std::vector<std::string> ips;
  {
    base::AutoLock hold(lock_);
    const base::ListValue* fetches = nullptr;
    if (!document_.GetList("fetches", &fetches))
      return;
    for (size_t i = 0; i < fetches->GetSize(); ++i) {
      const base::DictionaryValue* fetch = nullptr;
      const base::ListValue* chunk_list = nullptr;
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
  root_.SetInteger("wininet_retries", chunks);
  root_.SetString("download_ips", base::JoinString(ips, "; "));
}

}  // namespace installer
}  // namespace brivo
