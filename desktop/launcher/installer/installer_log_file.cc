/*
 * Builds the installer's product-named strings and gives each installer process a log file of its
 * own. FormatWithProductName supplies the name. GetLogFileName turns a local time and an optional
 * sequence number into a file name. CreateLogFile claims the first free name by creating that file
 * exclusively. GetLogFilePath ties these together under the temporary folder and falls back to a
 * bare file name.
 */
#include "desktop/launcher/installer/installer_log_file.h"

#include <windows.h>

#include "base/base_paths.h"
#include "base/strings/string_util.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/working_folder.h"
#include "desktop/product/product_info.h"

namespace brivo {
namespace installer {

namespace {

// Processes of one run that share a second; more means something is wrong.
constexpr int kMaxLogFilesPerSecond = 100;

}  // namespace

// Replaces each literal "%s" by plain substring replacement rather than printf formatting, so any
// other % sequence stays as written. The name itself is fetched once, on the first call, into a
// heap string that is never deleted.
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

base::string16 GetLogFileName(const base::Time::Exploded& local_time,
                              int sequence) {
  // %02d is only a minimum width: a month of 8 prints as "08", while a four-digit year keeps all
  // four digits, giving fourteen digits in all.
  std::string name = FormatWithProductName("%s_installer", true) +
                     base::StringPrintf("_%02d%02d%02d%02d%02d%02d",
                                        local_time.year, local_time.month,
                                        local_time.day_of_month,
                                        local_time.hour, local_time.minute,
                                        local_time.second);
  // Sequence 0 is the plain name, so the first process of a given second gets no suffix.
  if (sequence > 0)
    name += base::StringPrintf("_%d", sequence);
  return base::UTF8ToUTF16(name + ".log");
}

base::FilePath CreateLogFile(const base::FilePath& folder,
                             const base::Time::Exploded& local_time) {
  // Sequences 0 through 99 are tried; when all hundred names for this second already exist, the
  // result is empty.
  for (int sequence = 0; sequence < kMaxLogFilesPerSecond; ++sequence) {
    const base::FilePath path =
        folder.Append(GetLogFileName(local_time, sequence));
    // Creating the file is what takes the name: two processes never get
    // the same one.
    base::win::ScopedHandle file(::CreateFileW(
        path.value().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.IsValid())
      return path;
    // Only a name clash moves on to the next sequence. Any other failure, such as a folder that
    // does not exist, ends the search at once with an empty path.
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
      return base::FilePath();
  }
  return base::FilePath();
}

base::FilePath GetLogFilePath() {
  base::Time::Exploded now;
  base::Time::Now().LocalExplode(&now);
  base::FilePath folder;
  if (TryPathServiceFolder(GetInstallerFolderName(), base::FilePath(),
                           base::DIR_TEMP, &folder)) {
    const base::FilePath path = CreateLogFile(folder, now);
    if (!path.empty())
      return path;
  }
  // The fallback uses sequence 0 and no folder, so it is a relative path that resolves against the
  // current directory, and it is not created here.
  return base::FilePath(GetLogFileName(now));
}

}  // namespace installer
}  // namespace brivo
