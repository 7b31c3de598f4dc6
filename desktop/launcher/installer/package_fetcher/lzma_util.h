#ifndef DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_LZMA_UTIL_H_
#define DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_LZMA_UTIL_H_

#include <windows.h>

#include <set>

#include "base/strings/string16.h"

namespace brivo {
namespace installer {

// Receives the extraction's progress: the number of entries, then the index
// of each entry as it is unpacked.
class ExtractionProgressDelegate {
 public:
  virtual ~ExtractionProgressDelegate() {}
  virtual void SetTotalProgress(int total) = 0;
  virtual void SetCurrentProgress(int current) = 0;
};

// Unpacks a 7z archive into a folder with the LZMA SDK's decoder.
class LzmaUtil {
 public:
  // Result of UnPackArchive for a decoder failure or a missing archive.
  static constexpr DWORD kDecoderError = 6;
  // Result when an entry name would leave the target folder (absolute path,
  // drive letter, "..", device name); nothing of the archive is written.
  static constexpr DWORD kUnsafeEntryName = ERROR_BAD_PATHNAME;

  // |delegate| may be null and must outlive the extraction.
  explicit LzmaUtil(ExtractionProgressDelegate* delegate = nullptr);
  ~LzmaUtil();

  LzmaUtil(const LzmaUtil&) = delete;
  LzmaUtil& operator=(const LzmaUtil&) = delete;

  // Returns 0 or the Windows error of opening |path|.
  DWORD OpenArchive(const base::string16& path);

  // Returns 0 on success, otherwise the Windows error of the failing file
  // call, kDecoderError or kUnsafeEntryName. Files written before a failure
  // stay; the caller removes the folder.
  DWORD UnPackArchive(const base::string16& folder);

  // False for names that would be written outside the target folder or that
  // Windows treats specially. |name| uses '\' as separator.
  static bool IsSafeEntryName(const base::string16& name);

 private:
  void CloseArchive();
  DWORD CreateFolder(const base::string16& folder);

  HANDLE archive_ = INVALID_HANDLE_VALUE;
  std::set<base::string16> created_folders_;
  ExtractionProgressDelegate* delegate_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_LZMA_UTIL_H_
