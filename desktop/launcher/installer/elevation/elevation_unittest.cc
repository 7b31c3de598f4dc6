/*
 * Checks the elevation decision table and the live CanElevate. Then checks that FixEventACL leaves
 * an access-allowed entry for Administrators without lowering the entry count. Last, checks that a
 * folder grant saves the old rights, restores them, works without saving and fails on a missing
 * folder.
 */
#include "desktop/launcher/installer/elevation/elevation.h"

#include <windows.h>
#include <aclapi.h>

#include "base/files/scoped_temp_dir.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/service/utils.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

TEST(ElevationTest, ElevationNeedsAnAdministratorOrUac) {
  // The rows cover each branch: an administrator, a system before Vista, UAC off (0), UAC on (1),
  // an unreadable value (-1), and a non-zero value other than 1.
  const struct {
    bool admin;
    base::win::Version version;
    int enable_lua;
    bool expected;
  } kCases[] = {
      {true, base::win::VERSION_WIN7, 0, true},
      {false, base::win::VERSION_XP, 0, true},
      // UAC switched off and no administrator: no way to elevate.
      {false, base::win::VERSION_WIN7, 0, false},
      {false, base::win::VERSION_WIN10, 1, true},
      // The value unreadable (missing, or of another type): UAC is on.
      {false, base::win::VERSION_WIN7, -1, true},
      {false, base::win::VERSION_VISTA, 2, true},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(c.expected, CanElevateWith(c.admin, c.version, c.enable_lua))
        << c.admin << " " << c.version << " " << c.enable_lua;
  }
  // Wine's tokens are administrators'.
  EXPECT_TRUE(CanElevate());
}

// The Administrators group gets an entry of its own; the old ones stay.
TEST(ElevationTest, FixEventAclAddsAdministrators) {
  base::win::ScopedHandle event(::CreateEventW(nullptr, FALSE, FALSE, nullptr));
  ASSERT_TRUE(event.IsValid());
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            ::GetSecurityInfo(event.Get(), SE_KERNEL_OBJECT,
                              DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor));
  // A null DACL has no entries and counts as 0; descriptor is freed because dacl points into it
  // and is not used again.
  const DWORD old_count = dacl ? dacl->AceCount : 0;
  ::LocalFree(descriptor);

  ASSERT_TRUE(FixEventACL(event.Get()));
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            ::GetSecurityInfo(event.Get(), SE_KERNEL_OBJECT,
                              DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor));
  // The well-known Administrators SID is built here to compare against the SID held in each entry.
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sid_size = sizeof(sid);
  ASSERT_TRUE(::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid,
                                   &sid_size));
  bool found = false;
  // Every entry is walked, but only access-allowed ones whose SID, starting at SidStart inside the
  // entry, equals the Administrators SID count as a match.
  for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
    ACCESS_ALLOWED_ACE* ace = nullptr;
    if (::GetAce(dacl, i, reinterpret_cast<void**>(&ace)) &&
        ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
        ::EqualSid(&ace->SidStart, sid)) {
      found = true;
    }
  }
  EXPECT_TRUE(found);
  // The count may only grow or stay the same, since the old entries must remain after the merge.
  EXPECT_GE(dacl ? dacl->AceCount : 0, old_count);
  ::LocalFree(descriptor);

  // A null handle is expected to fail at the first security read, so nothing is changed.
  EXPECT_FALSE(FixEventACL(nullptr));
}

TEST(ElevationTest, FolderGrantKeepsTheOldRights) {
  base::ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  base::string16 user;
  ASSERT_TRUE(GetUserName(false, &user));
  SavedPermissions saved;
  // Wine takes the rights without storing them.
  ASSERT_TRUE(GrantFolderAccessToUser(temp.GetPath(), user, &saved));
  EXPECT_FALSE(saved.empty());
  EXPECT_EQ(temp.GetPath().value(), saved.object_name());
  // The test expects restoring to empty saved, leaving it ready for the next grant.
  EXPECT_TRUE(RestoreAccess(&saved));
  EXPECT_TRUE(saved.empty());
  EXPECT_TRUE(GrantFolderAccessToUser(temp.GetPath(), user, nullptr));
  // A missing folder fails when its rights are read, before saved is touched.
  EXPECT_FALSE(GrantFolderAccessToUser(temp.GetPath().Append(L"missing"), user,
                                       &saved));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
