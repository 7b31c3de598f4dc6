/*
 * Downloads the preference-default overrides for the installer in two steps. Fetch checks the
 * feature, limits the downloader to the maker, internal, loopback and product domains, and posts
 * the tracking data to GetOverridesUrl, writing the reply to a ".partial" file. OnDownloaded runs
 * when the download ends. It moves the partial file onto the target only if the downloader reports
 * completion, deletes any leftover, and runs the callback. pending_done_ carries that callback
 * from Fetch to OnDownloaded.
 */
#include "desktop/launcher/installer/pref_default_overrides_fetcher/pref_default_overrides_fetcher.h"

#include <memory>
#include <utility>
#include <vector>

#include "base/bind.h"
#include "base/command_line.h"
#include "base/features/feature_list.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/service/package_files.h"
#include "desktop/launcher/installer/wininet/wininet_domains.h"
#include "desktop/product/branding_info.h"
#include "desktop/product/product_info.h"

namespace brivo {
namespace installer {

namespace {

const char kOverridesFeature[] = "installer-pref-default-overrides-support";
const char kLocalServerSwitch[] = "local-pref-default-overrides-server";

// Builds the downloader's limits from the class constants: a bound on the whole fetch in seconds
// and on the body size in bytes.
Wininet::Limits FetchLimits() {
  Wininet::Limits limits;
  limits.whole =
      std::chrono::seconds(PrefDefaultOverridesFetcher::kFetchLimitSeconds);
  limits.max_body_bytes = PrefDefaultOverridesFetcher::kMaxSize;
  return limits;
}

}  // namespace

PrefDefaultOverridesFetcher::PrefDefaultOverridesFetcher(
    const base::FilePath& folder,
    PackageFetcherUICallbackHandler* ui_handler,
    PackageFetcherDelegate* delegate)
    : target_path_(folder.Append(kPrefDefaultOverridesFileName)),
      partial_path_(target_path_.value() + L".partial"),
      downloader_(ui_handler, delegate, FetchLimits()) {}

PrefDefaultOverridesFetcher::~PrefDefaultOverridesFetcher() = default;

// static
std::wstring PrefDefaultOverridesFetcher::GetOverridesUrl() {
  const base::CommandLine* command_line =
      base::CommandLine::ForCurrentProcess();
  // If the switch is present but has an empty value, the URL falls back to the loopback server on
  // port 3001.
  if (command_line && command_line->HasSwitch(kLocalServerSwitch)) {
    std::string value = command_line->GetSwitchValueASCII(kLocalServerSwitch);
    if (!value.empty())
      return base::ASCIIToUTF16(value);
    return std::wstring(L"http://") + kLoopbackHost + L":3001";
  }
  // For example, product "P" and version "1.2" give "api/prefs/?product=P&version=1.2", which is
  // appended to the autoupdate URL.
  std::string path = base::ReplaceStringPlaceholders(
      "api/prefs/?product=$1&version=$2",
      {branding::GetProductName(), product::GetVersion()});
  return base::UTF8ToWide(branding::GetUrl("autoupdate") + path);
}

void PrefDefaultOverridesFetcher::Fetch(const std::string& tracking_data,
                                        const base::Closure& done) {
  if (!base::IsFeatureEnabled(kOverridesFeature)) {
    done.Run();
    return;
  }
  LOG(INFO) << "Fetching default prefs overrides to " << target_path_
            << " with tracking data " << tracking_data;

  std::vector<std::wstring> domains = {kMakerDomainSuffix,
                                       kMakerInternalDomainSuffix,
                                       kLoopbackHost, kLoopbackAddress};
  std::wstring product_domain = base::UTF8ToWide(branding::GetDomain());
  // The product domain is added only when it differs from the maker suffix, so that suffix is not
  // listed twice.
  if (product_domain != kMakerDomainSuffix)
    domains.push_back(product_domain);
  downloader_.SetAllowedDomains(domains);
  // Still one retry.
  downloader_.SetMaxRetries(0);

  // A file from an earlier run is no answer of this one.
  base::DeleteFile(target_path_, false);
  auto writer = std::make_unique<WininetFileResponseWriter>();
  // The || chain short-circuits: if the file cannot be opened, no download is started.
  if (!writer->Open(partial_path_) ||
      !downloader_.Download(
          GetOverridesUrl(), tracking_data,
          base::Bind(&PrefDefaultOverridesFetcher::OnDownloaded, this),
          std::move(writer), std::make_unique<WininetObserver>())) {
    LOG(ERROR) << "Failed sending request for default prefs overrides";
    // The writer may have created the file already.
    base::DeleteFile(partial_path_, false);
    done.Run();
    return;
  }
  // The callback is stored only after the request has started, so done runs once, from
  // OnDownloaded, and not also on the early-return paths.
  pending_done_ = done;
}

void PrefDefaultOverridesFetcher::OnDownloaded() {
  // The downloader has closed the file.
  if (downloader_.state() != Wininet::STATE_COMPLETED) {
    LOG(ERROR) << "Failed fetching default prefs overrides: "
               << downloader_.failure();
  } else if (!base::Move(partial_path_, target_path_)) {
    LOG(ERROR) << "Could not keep the default prefs overrides";
  } else {
    LOG(INFO) << "Default prefs overrides fetched successfully";
  }
  base::DeleteFile(partial_path_, false);
  // The callback is moved out and the member cleared before it runs, so a done that calls Fetch
  // again does not lose its new callback.
  base::Closure done = std::move(pending_done_);
  pending_done_ = base::Closure();
  done.Run();
}

}  // namespace installer
}  // namespace brivo
