// The rule for the names of partner content: files that a download-URL reply
// adds to the unpacked package, covered by the reply's checksum and by no
// signature. They are data for the browser, installed beside it.

#ifndef DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_PARTNER_FILE_NAME_H_
#define DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_PARTNER_FILE_NAME_H_

#include "base/files/file_path.h"
#include "base/strings/string16.h"

namespace brivo {
namespace installer {

// Whether a partner file may go into the unpacked package |folder| under
// |name|: a plain name of its own, that Windows takes for no other (trailing
// dots or spaces, streams, devices) and nothing in |folder| has yet in any
// letter case or by its short name; none of the files the fetcher or the
// installer finds by name there; and of a data type, so that Windows never
// loads or runs it from the package or the install folder.
bool IsAcceptablePartnerFileName(const base::FilePath& folder,
                                 const base::string16& name);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_PACKAGE_FETCHER_PARTNER_FILE_NAME_H_
