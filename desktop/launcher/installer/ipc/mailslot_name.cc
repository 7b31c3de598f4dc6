/*
 * Derives the mailslot name that both processes use for an installation: the normalised id under
 * "brivo_installer\", or, when the full path would reach MAX_PATH, the SHA-1 of that id under
 * "hashed\".
 */
#include "desktop/launcher/installer/ipc/mailslot_name.h"

#include <windows.h>

#include <string>

#include "base/hash/sha1.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/service/utils.h"

namespace brivo {
namespace installer {

namespace {

const wchar_t kMailslotPrefix[] = L"\\\\.\\mailslot\\";
const wchar_t kInstallerMailslotBase[] = L"brivo_installer\\";
const wchar_t kHashedFolder[] = L"hashed\\";

}  // namespace

base::string16 GetInstallerMailslotName(
    const base::string16& installation_id) {
  const base::string16 id = NormalizeInstallationId(installation_id);
  base::string16 name = kInstallerMailslotBase + id;
  // The system refuses mailslot names that do not fit a path with its
  // terminating NUL.
  if (wcslen(kMailslotPrefix) + name.size() < MAX_PATH)
    return name;
  // The prefix (13) and the base (16) take 29 characters, so ids of up to 230 stay plain; a hashed
  // name always comes to 29 + 7 + 40 = 76. Hashing the normalised id gives every spelling that
  // normalises alike the same name.
  const std::string bytes = base::UTF16ToUTF8(id);
  unsigned char digest[base::kSHA1Length];
  base::SHA1HashBytes(reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), digest);
  return kInstallerMailslotBase + base::string16(kHashedFolder) +
         base::ASCIIToUTF16(
             base::ToLowerASCII(base::HexEncode(digest, sizeof(digest))));
}

}  // namespace installer
}  // namespace brivo
