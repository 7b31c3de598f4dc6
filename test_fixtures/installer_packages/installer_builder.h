// Test helper: makes the installer executable of a test or of the demo from
// the test installer host: a copy whose branding record sends the installer
// to a local autoupdate server, with an installer payload appended.
//
//   BuildInstaller(host, "http://127.0.0.1:8123/t/abc/", package_7z, out);

#ifndef TEST_FIXTURES_INSTALLER_PACKAGES_INSTALLER_BUILDER_H_
#define TEST_FIXTURES_INSTALLER_PACKAGES_INSTALLER_BUILDER_H_

#include <string>

#include "base/files/file_path.h"

namespace brivo {
namespace test {

// "QZT", |data| and its length as a little-endian uint32.
std::string InstallerPayload(const std::string& data);

// Copies |host| to |output|; with a non-empty |autoupdate_url| its branding
// record (resource TXT 133) gets that "urls.autoupdate"; a non-empty
// |payload| is appended as the installer payload. False (logged) on any
// failure, leaving no output.
bool BuildInstaller(const base::FilePath& host,
                    const std::string& autoupdate_url,
                    const std::string& payload,
                    const base::FilePath& output);

}  // namespace test
}  // namespace brivo

#endif  // TEST_FIXTURES_INSTALLER_PACKAGES_INSTALLER_BUILDER_H_
