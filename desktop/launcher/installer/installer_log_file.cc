#include "desktop/launcher/installer/installer_log_file.h"

#include "base/base_paths.h"
#include "base/strings/string_util.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/working_folder.h"
#include "desktop/product/product_info.h"

namespace brivo {
namespace installer {

std::string FormatWithProductName(const std::string& format, bool lower_case) {
  // Read on the installer's main thread only.
  static const std::string* const product_name =
      new std::string(product::GetProductName());
  std::string result = format;
  base::ReplaceSubstringsAfterOffset(
      &result, 0, "%s",
      lower_case ? base::ToLowerASCII(*product_name) : *product_name);
  return result;
}

base::string16 GetInstallerFolderName() {
  return base::UTF8ToUTF16(FormatWithProductName("%s Installer", false));
}

base::string16 GetLogFileName(const base::Time::Exploded& local_time) {
  return base::UTF8ToUTF16(
      FormatWithProductName("%s_installer", true) +
      base::StringPrintf("_%02d%02d%02d%02d%02d%02d.log", local_time.year,
                         local_time.month, local_time.day_of_month,
                         local_time.hour, local_time.minute,
                         local_time.second));
}

base::FilePath GetLogFilePath() {
  base::Time::Exploded now;
  base::Time::Now().LocalExplode(&now);
  const base::FilePath name(GetLogFileName(now));
  base::FilePath folder;
  if (!TryPathServiceFolder(GetInstallerFolderName(), base::FilePath(),
                            base::DIR_TEMP, &folder)) {
    return name;
  }
  return folder.Append(name);
}

}  // namespace installer
}  // namespace brivo
