#ifndef DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_PACKAGE_CHECKSUM_H_
#define DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_PACKAGE_CHECKSUM_H_

#include <string>

#include "base/strings/string16.h"

namespace brivo {
namespace installer {

// True when the SHA-256 of the file at |path|, as lowercase hexadecimal,
// equals |expected| byte for byte (an uppercase value never matches).
bool VerifyChecksum(const base::string16& path, const std::string& expected);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_PACKAGE_CHECKSUM_H_
