/*
 * Unit tests for the installer utilities: install-path checks and installation-id normalisation
 * (with 8.3 names and folder aliases), kernel and registry object names, stream names, the
 * elevation rule, user names and folders, access grants on a registry key, and shortcut and
 * taskbar-pin matching. The registry fixture creates a key of its own in SetUp and deletes it in
 * TearDown, so the DACL tests never touch shared keys. The shortcut fixture builds its files in a
 * temporary folder and initialises COM for each test, because
 * base::win::CreateOrUpdateShortcutLink needs a COM apartment on the calling thread.
 */
#include "desktop/launcher/installer/service/utils.h"

#include <objbase.h>
#include <sddl.h>

#include <string>

#include "base/base_paths_win.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/path_service.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_util.h"
#include "base/win/shortcut.h"
#include "gtest/gtest.h"
#include "testing/folder_aliases.h"

namespace brivo {
namespace installer {
namespace {

// The cases show that a device name counts only as a whole name: "COM10" and "nul2" pass, but
// "COM1.txt", "Prn.log" and "con .txt" fail. Superscript digits are taken as digits, so "LPT³" is
// rejected while "COM¹¹" is not. A colon after the drive, a component ending in a full stop (which
// includes ".."), and a UNC path without a share are all refused.
TEST(InstallerUtilsTest, IsValidInstallPath) {
  const struct {
    const wchar_t* path;
    bool valid;
  } kCases[] = {
      {L"C:\\Program Files\\Brivo", true},
      {L"C:/Program Files/Brivo/", true},
      {L"\\\\server\\share\\Brivo", true},
      {L"relative\\folder", true},
      {L"C:\\a\\COM10\\b", true},
      {L"C:\\a\\nul2", true},
      {L"", false},
      {L"C:\\a\\COM1.txt\\b", false},
      {L"C:\\a\\nul", false},
      {L"C:\\a\\Prn.log", false},
      {L"C:\\AUX\\Brivo", false},
      {L"C:\\a\\com9", false},
      {L"C:\\a\\LPT\u00b3\\b", false},
      {L"C:\\a\\con .txt", false},
      {L"C:\\a\\COM\u00b9\u00b9", true},
      {L"C:\\a:b", false},
      {L"C:\\a\\b.", false},
      {L"C:\\a\\..\\b", false},
      {L"C:\\a?b", false},
      {L"C:\\a*", false},
      {L"C:\\a|b", false},
      {L"C:\\a<b>", false},
      {L"C:\\a\"b", false},
      {L"C:\\a\tb", false},
      {L"\\\\server", false},
      {L"\\\\server\\", false},
      {L"\\\\\\share\\x", false},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.path);
    EXPECT_EQ(test_case.valid, IsValidInstallPath(test_case.path));
  }
  // 247 characters is the longest path accepted.
  base::string16 longest = L"C:\\" + base::string16(244, L'a');
  // "C:\\" is 3 characters; with 244 more that makes 247, the limit. One more character makes 248,
  // which is rejected.
  EXPECT_TRUE(IsValidInstallPath(longest));
  EXPECT_FALSE(IsValidInstallPath(longest + L"a"));
}

// The cases show the rules in turn: an empty id stays empty, and a drive root keeps its backslash.
// Slashes become backslashes, and doubled or trailing separators go. Non-ASCII letters are lowered
// too. The prefixes "\\?\", "\\.\" and "\\?\UNC\" are dropped, the last becoming a UNC path. "."
// and ".." components are resolved, and trailing dots and spaces are trimmed from the last name.
TEST(InstallerUtilsTest, NormalizeInstallationId) {
  const struct {
    const wchar_t* id;
    const wchar_t* normalized;
  } kCases[] = {
      {L"", L""},
      {L"C:\\", L"c:\\"},
      {L"C:/", L"c:\\"},
      {L"C:\\Program Files\\Brivo\\", L"c:\\program files\\brivo"},
      {L"\\\\Server\\Share\\\\Brivo/", L"\\\\server\\share\\brivo"},
      {L"//server/share", L"\\\\server\\share"},
      {L"C:\\\xc4rger", L"c:\\\xe4rger"},
      {L"relative\\Dir", L"relative\\dir"},
      // Spellings that the system reads as plain paths.
      {L"\\\\?\\C:\\Brivo", L"c:\\brivo"},
      {L"//?/c:/Brivo/", L"c:\\brivo"},
      {L"\\\\.\\C:\\Brivo", L"c:\\brivo"},
      {L"\\\\?\\UNC\\Server\\Share\\Brivo", L"\\\\server\\share\\brivo"},
      {L"C:\\Apps\\..\\.\\Brivo. ", L"c:\\brivo"},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.id);
    EXPECT_EQ(test_case.normalized, NormalizeInstallationId(test_case.id));
  }
}

// The short (8.3) name of an existing folder, also as the existing part of
// a longer path, is the folder's installation.
TEST(InstallerUtilsTest, ShortNamesNameTheLongFolder) {
  base::ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  const base::FilePath folder = temp.GetPath().Append(L"Long Named Folder");
  ASSERT_TRUE(base::CreateDirectory(folder));
  wchar_t short_folder[MAX_PATH] = {};
  ASSERT_NE(0u,
            ::GetShortPathNameW(folder.value().c_str(), short_folder, MAX_PATH));
  // When 8.3 name creation is off on the volume, GetShortPathNameW returns the long name
  // unchanged, so there is nothing to test.
  if (folder.value() == short_folder)
    GTEST_SKIP() << "No 8.3 names on this volume";
  const base::string16 id = NormalizeInstallationId(folder.value());
  // The long name survives normalisation, lower-cased, so the short spelling checked next must
  // have been expanded rather than kept.
  EXPECT_NE(base::string16::npos, id.find(L"\\long named folder"));
  EXPECT_EQ(id, NormalizeInstallationId(short_folder));
  // Only the existing part is resolved to its long name. The missing tail is kept as given, but it
  // is lower-cased and its mixed, doubled and trailing separators are normalised.
  EXPECT_EQ(id + L"\\not\\there",
            NormalizeInstallationId(base::string16(short_folder) +
                                    L"/Not\\\\There\\"));
}

// Every spelling of one folder is one installation: through a symbolic
// link, a drive mapped onto its volume, a "\\?\" prefix, in other letter
// case, and mixed with its 8.3 name; for a folder that does not exist yet,
// by the part that exists, down to a bare drive root. A path without
// aliases stays as it is.
TEST(InstallerUtilsTest, EverySpellingOfAFolderIsOneInstallation) {
  // This fails rather than skips when the test environment provides no aliases.
  ASSERT_TRUE(test::FolderAliasesPresent());
  base::ScopedTempDir temp;
  // The folder is made under test::AliasLinkTarget(), so that the cases below can respell it
  // through test::ThroughAliasLink and test::ThroughAliasDrive.
  ASSERT_TRUE(temp.CreateUniqueTempDirUnderPath(test::AliasLinkTarget()));
  const base::FilePath folder = temp.GetPath().Append(L"Long Named Folder");
  ASSERT_TRUE(base::CreateDirectory(folder));
  wchar_t short_path[MAX_PATH] = {};
  ASSERT_NE(0u,
            ::GetShortPathNameW(folder.value().c_str(), short_path, MAX_PATH));
  // Only the last component is given in its 8.3 form; the parent keeps its long spelling, giving a
  // mixed spelling.
  const base::FilePath short_folder =
      folder.DirName().Append(base::FilePath(short_path).BaseName());
  const base::FilePath missing = folder.Append(L"Not There\\Deeper");
  // The name comes from the unique temp folder's name, so it should not exist. Directly under C:\,
  // the only existing part is the drive root.
  const base::FilePath missing_at_root(L"C:\\" +
                                       temp.GetPath().BaseName().value() +
                                       L" not there");
  ASSERT_FALSE(base::PathExists(missing_at_root));
  const auto prefixed = [](const base::FilePath& path) {
    return base::FilePath(L"\\\\?\\" + path.value());
  };
  const auto upper = [](const base::FilePath& path) {
    return base::FilePath(base::ToUpperASCII(path.value()));
  };

  // Paths that contain no alias normalise to their own lower-case text.
  for (const base::FilePath& plain : {folder, missing, missing_at_root}) {
    EXPECT_EQ(base::ToLowerASCII(plain.value()),
              NormalizeInstallationId(plain.value()));
  }
  const struct {
    base::FilePath plain;
    base::FilePath spelling;
  } kCases[] = {
      {folder, test::ThroughAliasLink(folder)},
      {folder, test::ThroughAliasDrive(folder)},
      {folder, test::ThroughAliasDrive(test::ThroughAliasLink(folder))},
      {folder, upper(test::ThroughAliasDrive(folder))},
      {folder, prefixed(test::ThroughAliasLink(folder))},
      {folder, test::ThroughAliasLink(short_folder)},
      {missing, test::ThroughAliasLink(missing)},
      {missing, test::ThroughAliasDrive(missing)},
      {missing, prefixed(test::ThroughAliasDrive(missing))},
      {missing, test::ThroughAliasLink(short_folder)
                    .Append(L"Not There\\Deeper")},
      {missing_at_root, test::ThroughAliasDrive(missing_at_root)},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.spelling.value());
    ASSERT_FALSE(test_case.spelling.empty());
    EXPECT_EQ(NormalizeInstallationId(test_case.plain.value()),
              NormalizeInstallationId(test_case.spelling.value()));
  }
}

TEST(InstallerUtilsTest, ObjectNames) {
  // The id is lower-cased and its backslashes become slashes, and so do those of the base name
  // ("a\\b" gives "a/b"). The prefix's own backslash is kept.
  EXPECT_EQ(L"Global\\Base/c:/x", GetKernelObjectName(L"C:\\x", L"Base", true));
  EXPECT_EQ(L"Local\\a/b/c:/dir/sub",
            GetKernelObjectName(L"C:\\dir\\sub", L"a\\b", false));
  // Every spelling of one folder names the same objects.
  for (const wchar_t* id : {L"C:\\Brivo", L"c:\\brivo\\", L"C:/BRIVO",
                            L"c:\\\\Brivo//", L"C:\\Brivo\\\\"}) {
    // Letter case, slashes, and doubled or trailing separators all collapse to the same id,
    // "c:/brivo".
    SCOPED_TRACE(id);
    EXPECT_EQ(L"Global\\BrivoInstaller/PackageReady/c:/brivo",
              GetKernelObjectName(id, L"BrivoInstaller/PackageReady", true));
  }

  // Each predefined root maps to its securable-object prefix. HKEY_CURRENT_CONFIG has no mapping
  // here, so only the key path comes back.
  EXPECT_EQ(L"MACHINE\\Software\\B",
            GetRegistryObjectName(HKEY_LOCAL_MACHINE, L"Software\\B"));
  EXPECT_EQ(L"CURRENT_USER\\S", GetRegistryObjectName(HKEY_CURRENT_USER, L"S"));
  EXPECT_EQ(L"CLASSES_ROOT\\S", GetRegistryObjectName(HKEY_CLASSES_ROOT, L"S"));
  EXPECT_EQ(L"USERS\\S", GetRegistryObjectName(HKEY_USERS, L"S"));
  EXPECT_EQ(L"S", GetRegistryObjectName(HKEY_CURRENT_CONFIG, L"S"));
}

TEST(InstallerUtilsTest, StreamNames) {
  EXPECT_EQ("Developer", GetStreamNameForId(2));
  EXPECT_EQ("Next", GetStreamNameForId(3));
  EXPECT_EQ("Stable", GetStreamNameForId(4));
  // An id outside 2 to 4 gives the build's channel name; this test expects that name to be
  // "Stable".
  EXPECT_EQ("Stable", GetStreamNameForId(7));  // The channel name.
  EXPECT_EQ("Stable", GetStreamName());
}

TEST(InstallerUtilsTest, RequiresElevation) {
  {
    // The seam is active only inside this block. An administrator needs no elevation even for an
    // all-users installation in an unwritable folder.
    internal::ScopedUserAdminForTesting admin(true);
    EXPECT_FALSE(RequiresElevation(true, false));
  }
  // With a non-administrator seam, only a per-user installation into a writable folder avoids
  // elevation.
  internal::ScopedUserAdminForTesting user(false);
  EXPECT_FALSE(RequiresElevation(false, true));
  EXPECT_TRUE(RequiresElevation(true, true));
  EXPECT_TRUE(RequiresElevation(false, false));
}

TEST(InstallerUtilsTest, UserNamesAndFolders) {
  base::string16 name;
  ASSERT_TRUE(GetUserName(false, &name));
  EXPECT_FALSE(name.empty());
  base::string16 sam_name;
  ASSERT_TRUE(GetUserName(true, &sam_name));
  EXPECT_NE(base::string16::npos, sam_name.find(L'\\' + name));

  base::FilePath programs;
  ASSERT_TRUE(GetUserProgramsFolder(&programs));
  EXPECT_TRUE(programs.IsAbsolute()) << programs.value();
}

// A registry key of its own under HKEY_CURRENT_USER, deleted at the end.
class InstallerUtilsRegistryTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id in the key name keeps concurrent runs in other processes from sharing a key.
    key_path_ = L"Software\\BrivoTest\\ServiceUtils" +
                base::UintToString16(::GetCurrentProcessId());
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegCreateKeyExW(HKEY_CURRENT_USER, key_path_.c_str(), 0,
                                nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                                nullptr));
    // This gives "CURRENT_USER\Software\BrivoTest\ServiceUtils<pid>", the form the access
    // functions take.
    object_name_ = GetRegistryObjectName(HKEY_CURRENT_USER, key_path_);
  }
  // RegDeleteKeyW removes only a key without subkeys; these tests create none.
  void TearDown() override {
    ::RegCloseKey(key_);
    ::RegDeleteKeyW(HKEY_CURRENT_USER, key_path_.c_str());
  }

  // The key's DACL in SDDL form.
  std::wstring DaclText() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              ::GetNamedSecurityInfoW(
                  const_cast<wchar_t*>(object_name_.c_str()), SE_REGISTRY_KEY,
                  DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                  nullptr, &descriptor));
    wchar_t* text = nullptr;
    EXPECT_TRUE(::ConvertSecurityDescriptorToStringSecurityDescriptorW(
        descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text,
        nullptr));
    // The SDDL text is compared as a string. A failed conversion leaves |text| null, and an empty
    // string is returned.
    std::wstring result = text ? text : L"";
    ::LocalFree(text);
    ::LocalFree(descriptor);
    return result;
  }

  // Replaces the key's DACL by |sddl|, with its protection flag.
  void SetDacl(const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        sddl, SDDL_REVISION_1, &descriptor, nullptr));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    ASSERT_TRUE(
        ::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(::GetSecurityDescriptorControl(descriptor, &control, &revision));
    // SDDL "P" sets SE_DACL_PROTECTED. Passing the matching flag keeps the key from also
    // inheriting its parent's entries, which would make the DACL differ from |sddl|.
    const SECURITY_INFORMATION protection =
        (control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION
                                      : UNPROTECTED_DACL_SECURITY_INFORMATION;
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              ::SetNamedSecurityInfoW(
                  const_cast<wchar_t*>(object_name_.c_str()), SE_REGISTRY_KEY,
                  DACL_SECURITY_INFORMATION | protection, nullptr, nullptr,
                  dacl, nullptr));
    ::LocalFree(descriptor);
  }

  base::string16 key_path_;
  base::string16 object_name_;
  HKEY key_ = nullptr;
};

TEST_F(InstallerUtilsRegistryTest, GrantThenRestoreAccess) {
  // The DACL is protected and has one entry: read access for Everyone. The user therefore lacks
  // KEY_SET_VALUE, and the grant has to change the DACL.
  SetDacl(L"D:P(A;;KR;;;WD)");
  std::wstring before = DaclText();

  SavedPermissions saved;
  ASSERT_TRUE(GrantAccess(object_name_, SE_REGISTRY_KEY, KEY_SET_VALUE, false,
                          &saved));
  EXPECT_FALSE(saved.empty());
  EXPECT_NE(before, DaclText());
  EXPECT_TRUE(CheckAccess(object_name_, SE_REGISTRY_KEY, KEY_SET_VALUE));

  EXPECT_TRUE(RestoreAccess(&saved));
  EXPECT_TRUE(saved.empty());
  EXPECT_EQ(before, DaclText());
  // The first restore cleared |saved|, so there is nothing left to write back.
  EXPECT_FALSE(RestoreAccess(&saved));
}

TEST_F(InstallerUtilsRegistryTest, GrantLiftsDenyEntriesOfTheUser) {
  // Everyone is denied writing values; the grant removes that right from
  // the deny entry and keeps the rest of it.
  SetDacl(L"D:P(D;;0x6;;;WD)(A;;KA;;;WD)");
  EXPECT_FALSE(CheckAccess(object_name_, SE_REGISTRY_KEY, KEY_SET_VALUE));
  EXPECT_FALSE(
      CheckAccess(object_name_, SE_REGISTRY_KEY, KEY_CREATE_SUB_KEY));

  SavedPermissions saved;
  // With |discard_old| true, the old DACL is not kept.
  ASSERT_TRUE(GrantAccess(object_name_, SE_REGISTRY_KEY, KEY_SET_VALUE, true,
                          &saved));
  // The deny mask 0x6 is KEY_SET_VALUE (0x2) plus KEY_CREATE_SUB_KEY (0x4). Granting 0x2 leaves a
  // deny of 0x4, so creating subkeys stays refused.
  EXPECT_TRUE(CheckAccess(object_name_, SE_REGISTRY_KEY, KEY_SET_VALUE));
  EXPECT_FALSE(
      CheckAccess(object_name_, SE_REGISTRY_KEY, KEY_CREATE_SUB_KEY));
  // Nothing was kept to restore.
  EXPECT_TRUE(saved.empty());
  EXPECT_FALSE(RestoreAccess(&saved));
}

TEST_F(InstallerUtilsRegistryTest, CheckAccessRefusesUnknownObjects) {
  EXPECT_TRUE(CheckAccess(object_name_, SE_REGISTRY_KEY, KEY_READ));
  // SE_SERVICE is not a supported type, so the check fails even though the name exists.
  EXPECT_FALSE(CheckAccess(object_name_, SE_SERVICE, KEY_READ));
  EXPECT_FALSE(CheckAccess(object_name_ + L"\\missing", SE_REGISTRY_KEY,
                           KEY_READ));
  SavedPermissions saved;
  // |saved| is cleared first, so it stays empty when the grant fails.
  EXPECT_FALSE(GrantAccess(object_name_ + L"\\missing", SE_REGISTRY_KEY,
                           KEY_READ, false, &saved));
  EXPECT_TRUE(saved.empty());

  EXPECT_FALSE(SetPrivilege(L"SeNoSuchPrivilege", true));
  EXPECT_TRUE(TakeOwnership(object_name_, SE_REGISTRY_KEY));
  EXPECT_FALSE(TakeOwnership(object_name_ + L"\\missing", SE_REGISTRY_KEY));
}

class InstallerUtilsShortcutTest : public testing::Test {
 protected:
  void SetUp() override {
    // CreateOrUpdateShortcutLink works through COM and needs an initialised apartment on this
    // thread; TearDown balances the call.
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    pins_ = temp_dir_.GetPath().Append(L"pins");
    ASSERT_TRUE(base::CreateDirectory(pins_));
    ASSERT_TRUE(base::CreateDirectory(temp_dir_.GetPath().Append(L"app")));
    target_ = temp_dir_.GetPath().Append(L"app\\launcher.exe");
    // The contents do not matter. Two separate files give two different file identities for the
    // matching tests.
    ASSERT_EQ(1, base::WriteFile(target_, "x", 1));
    other_ = temp_dir_.GetPath().Append(L"app\\other.exe");
    ASSERT_EQ(1, base::WriteFile(other_, "y", 1));
  }
  void TearDown() override { ::CoUninitialize(); }

  void MakeShortcut(const base::FilePath& path, const base::FilePath& target) {
    base::win::ShortcutProperties properties;
    properties.set_target(target);
    ASSERT_TRUE(base::win::CreateOrUpdateShortcutLink(
        path, properties, base::win::SHORTCUT_CREATE_ALWAYS));
  }

  base::ScopedTempDir temp_dir_;
  base::FilePath pins_;
  base::FilePath target_;
  base::FilePath other_;
};

TEST_F(InstallerUtilsShortcutTest, IsShortcutTo) {
  base::FilePath link = pins_.Append(L"Brivo.lnk");
  MakeShortcut(link, target_);

  EXPECT_TRUE(IsShortcutTo(link, base::FilePath(target_.value()), nullptr));
  base::string16 upper_case = target_.value();
  for (wchar_t& c : upper_case)
    c = towupper(c);
  // The path comparison ignores case, so the upper-cased target still matches.
  EXPECT_TRUE(IsShortcutTo(link, base::FilePath(upper_case), nullptr));
  EXPECT_FALSE(IsShortcutTo(link, other_, nullptr));
  EXPECT_FALSE(IsShortcutTo(pins_.Append(L"missing.lnk"), target_, nullptr));

  // Another spelling of the same file matches only by its file identity.
  base::FilePath other_spelling =
      temp_dir_.GetPath().Append(L"app\\.\\launcher.exe");
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_TRUE(GetFileInformation(other_spelling, &info));
  EXPECT_FALSE(IsShortcutTo(link, other_spelling, nullptr));
  EXPECT_TRUE(IsShortcutTo(link, other_spelling, &info));
  BY_HANDLE_FILE_INFORMATION other_info;
  ASSERT_TRUE(GetFileInformation(other_, &other_info));
  // The identity of another file does not match, even for a path that names the target.
  EXPECT_FALSE(IsShortcutTo(link, other_spelling, &other_info));

  EXPECT_FALSE(GetFileInformation(pins_.Append(L"missing"), &info));
}

TEST_F(InstallerUtilsShortcutTest, FindTaskbarPin) {
  // The pins folder is redirected to the temp folder, so the real taskbar pins are not read.
  ASSERT_TRUE(base::PathService::Override(base::DIR_TASKBAR_PINS, pins_));
  MakeShortcut(pins_.Append(L"Other.lnk"), other_);
  // Not a shortcut: skipped.
  ASSERT_EQ(3, base::WriteFile(pins_.Append(L"Broken.lnk"), "bad", 3));
  // A shortcut to the target without the .lnk extension: not a pin.
  MakeShortcut(pins_.Append(L"Brivo.lnkx"), target_);

  base::FilePath found;
  // None of these three files qualifies. One points elsewhere, one is not a shortcut, and the
  // third lacks the ".lnk" extension. |found| stays empty.
  EXPECT_FALSE(FindTaskbarPin(target_, nullptr, &found));
  EXPECT_TRUE(found.empty());

  MakeShortcut(pins_.Append(L"Brivo.lnk"), target_);
  ASSERT_TRUE(FindTaskbarPin(target_, nullptr, &found));
  EXPECT_EQ(pins_.Append(L"Brivo.lnk").value(), found.value());

  // The last argument (false) keeps "none" from being created. A pins folder that does not exist
  // yields no pin.
  ASSERT_TRUE(base::PathService::OverrideAndCreateIfNeeded(
      base::DIR_TASKBAR_PINS, temp_dir_.GetPath().Append(L"none"), true,
      false));
  EXPECT_FALSE(FindTaskbarPin(target_, nullptr, &found));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
