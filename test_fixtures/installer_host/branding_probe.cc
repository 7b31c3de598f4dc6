// A test library for installer_host: its RunInstaller reads the process's
// branding record through brivo::branding and writes what it read as JSON to
// the file named by --probe-output=<path> (log lines go to <path>.log).
// This library carries a branding record of its own (branding_probe.rc)
// that must never be the one read: the record belongs to the main module.
//
// Result: 10 when a record was read, 11 when there was none, 12 when the
// output could not be written.
#include <windows.h>

#include "base/command_line.h"
#include "base/files/file_path.h"
#include "base/json/json_file_value_serializer.h"
#include "base/logging.h"
#include "base/values.h"
#include "desktop/product/branding_info.h"
#include "desktop/product/product_info.h"

namespace {

const unsigned char kRecordRead = 10;
const unsigned char kNoRecord = 11;
const unsigned char kOutputFailed = 12;

void AddBranding(base::DictionaryValue* output) {
  using brivo::branding::BrandingInfo;
  const BrandingInfo& branding = BrandingInfo::Get();
  output->SetBoolean("has_record", branding.has_record());
  output->SetString("company_name", brivo::branding::GetCompanyName());
  output->SetString("crash_log_product_suffix",
                    brivo::branding::GetCrashLogProductSuffix());
  output->SetString("default_profile_path_template",
                    brivo::branding::GetDefaultProfilePathTemplate());
  output->SetString("domain", brivo::branding::GetDomain());
  output->SetString("expected_signer", brivo::branding::GetExpectedSigner());
  output->SetString("file_name_base", brivo::branding::GetFileNameBase());
  output->SetString("product_name", brivo::branding::GetProductName());
  output->SetString("shortcut_suffix", brivo::branding::GetShortcutSuffix());
  output->SetString("user_agent_name", brivo::branding::GetUserAgentName());
  output->SetString("visible_product_name",
                    brivo::branding::GetVisibleProductName());
  output->SetInteger("major_delta", brivo::branding::GetMajorDelta());
  output->SetBoolean("schedule_autoupdate_task",
                     brivo::branding::ShouldScheduleAutoupdateTask());
  output->SetBoolean("use_chromium_major_for_minor",
                     brivo::branding::UseChromiumMajorForMinor());
  output->SetBoolean("white_labeled", brivo::branding::IsWhiteLabeled());
  output->SetString("url_crash", brivo::branding::GetUrl("crash"));
  output->SetString("version", brivo::product::GetVersion());
}

}  // namespace

extern "C" __declspec(dllexport) unsigned char RunInstaller() {
  base::CommandLine::Init(0, nullptr);
  base::FilePath output_path =
      base::CommandLine::ForCurrentProcess()->GetSwitchValuePath(
          "probe-output");
  if (output_path.empty())
    return kOutputFailed;
  std::wstring log_path = output_path.value() + L".log";
  logging::LoggingSettings settings;
  settings.log_file = log_path.c_str();
  logging::InitLogging(settings);

  base::DictionaryValue output;
  AddBranding(&output);
  bool has_record = false;
  output.GetBoolean("has_record", &has_record);
  logging::CloseLogFile();
  if (!base::JSONFileValueSerializer(output_path).Serialize(output))
    return kOutputFailed;
  return has_record ? kRecordRead : kNoRecord;
}
