// Checks that a file carries a valid Authenticode signature of one signer.
#ifndef DESKTOP_XP_INSTALLER_SIGNER_CHECK_H_
#define DESKTOP_XP_INSTALLER_SIGNER_CHECK_H_

#include <string>

namespace xp_installer {

// True when `file`'s embedded signature verifies and its signer's simple
// display name equals `expected_signer` exactly.
bool IsSignedBy(const std::wstring& file, const std::wstring& expected_signer);

}  // namespace xp_installer

#endif  // DESKTOP_XP_INSTALLER_SIGNER_CHECK_H_
