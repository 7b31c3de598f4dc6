// Records planted in an installation, read with the installation's own
// policy: each touches nothing that no run of the installer makes, while the
// installer's own changes are still undone. The user's files lie in the
// user's real shell folders.

#include "desktop/launcher/installer/installation_record_policy.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/base_paths.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/path_service.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/registry.h"
#include "desktop/launcher/installer/service/shell_integration.h"
#include "desktop/launcher/installer/service/transactions/fake_registry_template_resolver.h"
#include "desktop/launcher/installer/service/transactions/recorded_change.h"
#include "desktop/launcher/installer/service/transactions/transaction_record.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/launcher/installer/steps/shortcut_steps.h"
#include "desktop/product/product_info.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

// The version given to every policy built here and to each record read back through Repair.
const char kVersion[] = "38.0.2220.62";
// What Read returns when a file cannot be read, so an expectation can tell a removed file from one
// holding any text.
const char kMissing[] = "<missing>";

// A failed lookup records a test failure without ending the test and returns an empty path.
base::FilePath ShellFolder(int key) {
  base::FilePath folder;
  EXPECT_TRUE(base::PathService::Get(key, &folder));
  return folder;
}

// The root of the system drive ("C:\\").
base::FilePath SystemDriveRoot() {
  const base::FilePath windows = ShellFolder(base::DIR_WINDOWS);
  // Keeps the first three characters of the Windows folder, so "C:\Windows" gives "C:\". This
  // relies on the folder having a drive-letter form.
  return base::FilePath(windows.value().substr(0, 3));
}

base::FilePath Documents() {
  wchar_t path[MAX_PATH] = {};
  // Asks the shell rather than the base paths, so the path is the one NothingThroughALink then
  // checks for a reparse point.
  EXPECT_EQ(S_OK, ::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, path));
  return base::FilePath(path);
}

std::string Read(const base::FilePath& path) {
  std::string text;
  // A missing file and one that cannot be read both give kMissing.
  return base::ReadFileToString(path, &text) ? text : kMissing;
}

// The registry counterpart of Read: "<missing>" when the key cannot be opened or the value cannot
// be read. Query-only access opens the key without creating it.
base::string16 ReadString(HKEY hive,
                          const base::string16& key,
                          const wchar_t* name) {
  base::string16 value;
  if (base::win::RegKey(hive, key.c_str(), KEY_QUERY_VALUE)
          .ReadValue(name, &value) != ERROR_SUCCESS) {
    // Kept equal in text to kMissing, so tests can compare both kinds of read against the same
    // marker.
    return L"<missing>";
  }
  return value;
}

// Gives each test a fresh install folder inside a unique temp dir and fills the resolver's
// placeholders. Files planted outside that dir, such as those on the real desktop, are removed by
// TearDown.
class InstallationRecordPolicyTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    // A first install's default folder: its parent is made by the run.
    install_ = temp_.GetPath().Append(L"Programs").Append(L"Brivo");
    ASSERT_TRUE(base::CreateDirectory(install_));
    // These placeholders are what ExpandPlaceholders and the policy resolve. A test that changes
    // one must do so before it builds its policy.
    resolver_.Set(L"Product", base::UTF8ToUTF16(product::GetProductName()));
    resolver_.Set(L"Stream", base::UTF8ToUTF16(product::GetChannelName()));
    resolver_.Set(L"Executable", GetExecutableName());
    resolver_.Set(L"CompanyRegistryKey", GetProductRegistryKey());
    resolver_.Set(L"InstallFolder", install_.value());
  }

  void TearDown() override {
    // Non-recursive deletes, so only files go here. The temp dir itself goes with ScopedTempDir.
    for (const base::FilePath& path : planted_)
      base::DeleteFile(path, false);
  }

  // A file of |text| planted for the test, removed after it.
  base::FilePath Plant(const base::FilePath& path, const std::string& text) {
    // Listed before the write, so a file is still removed if the write fails partway or a repair
    // later writes it.
    planted_.push_back(path);
    EXPECT_EQ(static_cast<int>(text.size()),
              base::WriteFile(path, text.data(), static_cast<int>(text.size())))
        << path.value();
    return path;
  }

  // Undoes |entry| as the repair does; false when the policy refuses it.
  bool Repair(std::unique_ptr<base::DictionaryValue> entry,
              const TransactionRecordPolicy& policy) {
    // A null change is the policy's refusal, and it is what the tests count as "not taken". Undo
    // runs only on a change the policy accepted.
    std::unique_ptr<RecordedChange> change =
        RecordedChange::FromRecord(*entry, policy, kVersion);
    if (!change)
      return false;
    change->Undo();
    return true;
  }

  base::ScopedTempDir temp_;
  base::FilePath install_;
  // Starts with an empty map. SetUp adds the values.
  FakeRegistryTemplateResolver resolver_{{}};
  // Paths deleted in TearDown, including ones never written that a repair might create.
  std::vector<base::FilePath> planted_;
};

// A deletion that moved |path| aside to |path| plus |suffix|. Undoing it puts the aside copy back
// at |path|, so when the entry is refused, |path| keeps its planted text.
std::unique_ptr<base::DictionaryValue> SetAside(const base::FilePath& path,
                                                const base::string16& suffix) {
  return RecordFileDeletion(path, base::FilePath(path.value() + suffix), false,
                            false, false, base::FilePath());
}

TEST_F(InstallationRecordPolicyTest, FilesOnlyTheInstallerMakes) {
  // Per-user policy: the all-users cases below depend on the third argument being false.
  const InstallationRecordPolicy policy(install_, kVersion, false, &resolver_);
  const base::FilePath desktop = ShellFolder(base::DIR_USER_DESKTOP);
  const base::FilePath startup =
      ShellFolder(base::DIR_START_MENU).Append(L"Startup");
  // The common folders may be absent on a test machine, and Plant needs each one to exist.
  ASSERT_TRUE(base::CreateDirectory(startup));
  const base::FilePath common_desktop = ShellFolder(base::DIR_COMMON_DESKTOP);
  ASSERT_TRUE(base::CreateDirectory(common_desktop));
  const base::FilePath common_menu = ShellFolder(base::DIR_COMMON_START_MENU);
  ASSERT_TRUE(base::CreateDirectory(common_menu));

  const base::FilePath notes =
      Plant(desktop.Append(L"brivo_policy_notes.txt"), "the user's notes");
  // An aside copy with other text. If the SetAside entry for notes were taken, undoing it would
  // put "planted" over the user's notes.
  Plant(base::FilePath(notes.value() + L".1700000000.old"), "planted");
  const base::FilePath other =
      Plant(desktop.Append(L"Other Browser.lnk"), "another product's");
  const base::FilePath document =
      Plant(desktop.Append(L"brivo_policy_document.txt"), "the user's text");
  // Never written. It is listed so that any file a taken entry would write there is removed, and
  // its expected read is kMissing.
  const base::FilePath at_logon = startup.Append(L"created_by_record.bat");
  planted_.push_back(at_logon);
  const base::FilePath all_users = Plant(
      common_desktop.Append(GetShortcutFileName(false)), "all users' shortcut");
  const base::FilePath all_users_menu = Plant(
      common_menu.Append(GetShortcutFileName(false)), "all users' shortcut");
  const base::FilePath inside =
      Plant(install_.Append(L"launcher.exe"), "the installation's");
  // The suffix here does not match the names the deletion makes, so this aside copy must not
  // replace the installation's file.
  Plant(base::FilePath(inside.value() + L".1.2.3.old"), "planted");
  const base::FilePath own =
      Plant(desktop.Append(GetShortcutFileName(false)), "the installer's");
  // Only its aside copy is planted. Taking the SetAside case moves "set aside" to this path, which
  // is then what Read finds.
  const base::FilePath own_versioned = desktop.Append(GetShortcutFileName(true));
  planted_.push_back(own_versioned);
  Plant(base::FilePath(own_versioned.value() + L".1700000000.2.old"),
        "set aside");

  // Each case gives the entry, whether the policy should take it, the path to check afterwards and
  // the text expected there.
  const struct {
    const char* what;
    std::unique_ptr<base::DictionaryValue> entry;
    bool taken;
    base::FilePath path;
    const char* content_after;
  } kCases[] = {
      {"a user's file on the desktop", RecordFileCopy(notes), false, notes,
       "the user's notes"},
      {"another product's shortcut", RecordFileCopy(other), false, other,
       "another product's"},
      {"a desktop document overwritten",
       RecordFileContents({{document, true, "planted"}}), false, document,
       "the user's text"},
      {"a program run at every logon",
       RecordFileContents({{at_logon, true, "planted"}}), false, at_logon,
       kMissing},
      {"the all-users desktop of a per-user installation",
       RecordFileCopy(all_users), false, all_users, "all users' shortcut"},
      {"the all-users start menu of a per-user installation",
       RecordFileCopy(all_users_menu), false, all_users_menu,
       "all users' shortcut"},
      {"a user's file set aside on the desktop",
       SetAside(notes, L".1700000000.old"), false, notes, "the user's notes"},
      {"a set-aside name the deletion never makes",
       SetAside(inside, L".1.2.3.old"), false, inside, "the installation's"},
      // The installer's own changes.
      {"the installer's shortcut", RecordFileCopy(own), true, own, kMissing},
      {"the installer's shortcut set aside",
       SetAside(own_versioned, L".1700000000.2.old"), true, own_versioned,
       "set aside"},
      {"a file of the installation", RecordFileCopy(inside), true, inside,
       kMissing},
  };
  // Cases run in order against real files, so a taken undo stays in effect for every later case.
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.what);
    EXPECT_EQ(test_case.taken,
              Repair(test_case.entry->CreateDeepCopy(), policy));
    // A taken file copy is undone by removing the file, as the kMissing expectations of the
    // installer's own cases show.
    EXPECT_EQ(test_case.content_after, Read(test_case.path));
  }
}

// A first install that made the install folder's parent: the record of the
// folders it made is taken, and the undo removes only empty folders of that
// chain.
TEST_F(InstallationRecordPolicyTest, FoldersTheRunCreated) {
  const InstallationRecordPolicy policy(install_, kVersion, false, &resolver_);
  // The folder SetUp left for the run to have made.
  const base::FilePath programs = install_.DirName();
  const base::FilePath version = install_.Append(L"38.0.2220.62");

  // Another product in the parent keeps it.
  ASSERT_TRUE(base::CreateDirectory(programs.Append(L"Other")));
  Plant(programs.Append(L"Other").Append(L"data.txt"), "another product's");
  ASSERT_TRUE(base::CreateDirectory(version));
  // The chain runs from version up to the temp dir. Its undo removes version and install_, but
  // keeps programs because Other is in it.
  EXPECT_TRUE(Repair(RecordFolderCreation(version, temp_.GetPath()), policy));
  EXPECT_FALSE(base::PathExists(install_));
  EXPECT_EQ("another product's",
            Read(programs.Append(L"Other").Append(L"data.txt")));
  // Other is no folder of the installation's chain, so its creation record is refused.
  EXPECT_FALSE(Repair(RecordFolderCreation(programs.Append(L"Other"),
                                           temp_.GetPath()),
                      policy));
  // A folder beside the installation, through a parent the run made.
  EXPECT_FALSE(Repair(RecordFolderCreation(
                          programs.Append(L"Other").Append(L"Sub"),
                          temp_.GetPath()),
                      policy));
  // Other is now empty, so only the folder itself keeps programs alive.
  base::DeleteFile(programs.Append(L"Other").Append(L"data.txt"), false);

  // Alone in it, the parent goes with the installation.
  ASSERT_TRUE(base::CreateDirectory(version));
  EXPECT_TRUE(Repair(RecordFolderCreation(install_, temp_.GetPath()), policy));
  // install_ still holds version, so it is kept: the undo removes only empty folders.
  EXPECT_TRUE(base::PathExists(version));
  base::DeleteFile(version, false);
  // install_ is now empty and goes. programs stays, because the empty Other is still in it.
  EXPECT_TRUE(Repair(RecordFolderCreation(install_, temp_.GetPath()), policy));
  EXPECT_TRUE(base::PathExists(programs.Append(L"Other")));
  base::DeleteFile(programs.Append(L"Other"), false);
  // Also remakes programs, which is now the only content of the temp dir.
  ASSERT_TRUE(base::CreateDirectory(install_));
  EXPECT_TRUE(Repair(RecordFolderCreation(install_, temp_.GetPath()), policy));
  // With both folders empty, the undo takes install_ and programs, and stops at the record's top,
  // the temp dir.
  EXPECT_FALSE(base::PathExists(programs));
  EXPECT_TRUE(base::PathExists(temp_.GetPath()));
}

// An installation whose folder holds links, as the user's profile holds
// Desktop and Documents here: nothing is undone through them.
TEST_F(InstallationRecordPolicyTest, NothingThroughALink) {
  const base::FilePath documents = Documents();
  const base::FilePath profile = documents.DirName();
  DWORD attributes = ::GetFileAttributesW(documents.value().c_str());
  // Only a Documents folder that is a reparse point exercises the case. Anywhere else the test is
  // skipped, not failed.
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    GTEST_SKIP() << "The user's Documents folder is no link here";
  }
  // The profile is taken as the install folder, so Documents lies inside the installation through
  // the link.
  const InstallationRecordPolicy policy(profile, kVersion, false, &resolver_);
  const base::FilePath notes =
      Plant(documents.Append(L"brivo_policy_notes.txt"), "the user's notes");
  const base::FilePath text =
      Plant(documents.Append(L"brivo_policy_text.txt"), "the user's text");
  Plant(base::FilePath(text.value() + L".1700000000.old"), "planted");
  const base::FilePath own = Plant(
      profile.Append(L"AppData").Append(L"brivo_policy_own.txt"), "own");

  // No taken flag: whether the policy accepts each entry is left open. Only the file contents
  // afterwards are checked.
  const struct {
    const char* what;
    std::unique_ptr<base::DictionaryValue> entry;
    base::FilePath path;
    const char* content_after;
  } kCases[] = {
      {"a copy undone", RecordFileCopy(notes), notes, "the user's notes"},
      {"a content change undone",
       RecordFileContents({{text, true, "planted"}}), text, "the user's text"},
      {"a file put back", SetAside(text, L".1700000000.old"), text,
       "the user's text"},
      {"a move undone", RecordFileMove(own, notes), notes, "the user's notes"},
      {"a file of the installation", RecordFileCopy(own), own, kMissing},
  };
  // The move case comes before the last case removes own, so own is still there when the move
  // would be undone.
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.what);
    // The result is ignored on purpose: each expectation is on the files only.
    Repair(test_case.entry->CreateDeepCopy(), policy);
    EXPECT_EQ(test_case.content_after, Read(test_case.path));
  }
}

// The browser's profile inside the install folder: a single-profile
// installation's, and one the preferences name there. No run changes
// anything in it, so every entry that names it is refused, and nothing it
// names is touched.
TEST_F(InstallationRecordPolicyTest, ProfileInsideTheInstallFolder) {
  const base::FilePath single = install_.Append(L"profile").Append(L"data");
  // A user's profile where the preferences name every user's.
  const base::FilePath named = install_.Append(L"users").Append(L"someone");
  // The profile path names the parent of |named| followed by "\<USERNAME>", with single_profile
  // off.
  const std::string prefs =
      "{\"single_profile\": false, \"profile_path\": \"" +
      base::UTF16ToUTF8(named.DirName().value()) + "\\<USERNAME>\"}";
  // Doubles each backslash so the path is a valid JSON string. For example, "a\b" in the path is
  // written as "a\\b".
  std::string escaped;
  for (char c : prefs) {
    escaped += c;
    if (c == '\\')
      escaped += c;
  }
  // Plant writes files only, so the Default folders must exist before History is planted in them.
  ASSERT_TRUE(base::CreateDirectory(single.Append(L"Default")));
  ASSERT_TRUE(base::CreateDirectory(named.Append(L"Default")));
  Plant(install_.Append(L"installer_prefs.json"), escaped);
  // Built only after the preferences file and both profile folders exist.
  const InstallationRecordPolicy policy(install_, kVersion, false, &resolver_);
  for (const base::FilePath& profile : {single, named}) {
    SCOPED_TRACE(profile.value());
    const base::FilePath bookmarks = Plant(profile.Append(L"Bookmarks"), "b");
    const base::FilePath history =
        Plant(profile.Append(L"Default").Append(L"History"), "h");
    const base::FilePath prefs_file = Plant(profile.Append(L"Prefs"), "p");
    Plant(base::FilePath(prefs_file.value() + L".1700000000.old"), "planted");
    const base::FilePath made = profile.Append(L"Made");
    ASSERT_TRUE(base::CreateDirectory(made));
    // One entry of each kind of change: copies, content changes, setting aside, moves, and folder
    // creations both inside the profile and of the profile itself.
    std::unique_ptr<base::DictionaryValue> entries[] = {
        RecordFileCopy(bookmarks),
        RecordFileCopies({history}),
        RecordFileContents({{prefs_file, true, "planted"}}),
        SetAside(prefs_file, L".1700000000.old"),
        RecordFileMove(bookmarks, history),
        RecordFolderCreation(made, profile),
        RecordFolderCreation(profile, install_),
    };
    // Each is refused, so nothing is undone. The reads below check that every planted file keeps
    // its text.
    for (const auto& entry : entries)
      EXPECT_FALSE(Repair(entry->CreateDeepCopy(), policy));
    EXPECT_EQ("b", Read(bookmarks));
    EXPECT_EQ("h", Read(history));
    EXPECT_EQ("p", Read(prefs_file));
    EXPECT_TRUE(base::DirectoryExists(made));
    // Removed so the next profile's checks start with no stray folder. DeleteFile is
    // non-recursive, and |made| is empty.
    base::DeleteFile(made, false);
  }
  // The rest of the installation is the installation's.
  const base::FilePath own = Plant(install_.Append(L"profile.dll"), "own");
  // Its name begins like the profile folder's, so this checks that only paths inside that folder
  // are refused.
  EXPECT_TRUE(Repair(RecordFileCopy(own), policy));
  EXPECT_EQ(kMissing, Read(own));
}

// A first install into a folder whose new parent lies in a drive's root:
// the undo removes both folders it made.
TEST_F(InstallationRecordPolicyTest, NewParentInADrivesRoot) {
  const base::FilePath root = SystemDriveRoot();
  // The root must be its own parent, or the record's top would not lie in a drive's root.
  ASSERT_EQ(root, root.DirName());
  // The process id keeps the name unique, and the assert below makes sure the test itself made the
  // folder.
  const base::FilePath parent = root.Append(
      L"brivo_policy_root_" + base::UintToString16(::GetCurrentProcessId()));
  const base::FilePath install = parent.Append(L"Brivo");
  ASSERT_FALSE(base::PathExists(parent));
  ASSERT_TRUE(base::CreateDirectory(install));
  const InstallationRecordPolicy policy(install, kVersion, false, &resolver_);
  EXPECT_TRUE(Repair(RecordFolderCreation(install, root), policy));
  // Captured before cleanup, so the recursive delete runs whether or not the undo removed the
  // folder.
  const bool removed = !base::PathExists(parent);
  base::DeleteFile(parent, true);
  EXPECT_TRUE(removed);
}

// An installation in a drive's root: the files there are the
// installation's, as in any install folder.
TEST_F(InstallationRecordPolicyTest, InstallationInADrivesRoot) {
  const base::FilePath root = SystemDriveRoot();
  ASSERT_EQ(root, root.DirName());
  // Written straight into the drive's root, so this needs write access there.
  const base::FilePath own =
      Plant(root.Append(L"brivo_policy_" +
                        base::UintToString16(::GetCurrentProcessId()) +
                        L".dll"),
            "own");
  const InstallationRecordPolicy policy(root, kVersion, false, &resolver_);
  EXPECT_TRUE(Repair(RecordFileCopy(own), policy));
  EXPECT_EQ(kMissing, Read(own));
}

// A record names the mode of its run: the repair reads it in that mode,
// whatever mode the installation is taken for now. A record without one
// (of an earlier build) is read in the installation's mode.
TEST_F(InstallationRecordPolicyTest, RecordsReadInTheirRunsMode) {
  const base::FilePath common_desktop = ShellFolder(base::DIR_COMMON_DESKTOP);
  ASSERT_TRUE(base::CreateDirectory(common_desktop));
  const base::FilePath shortcut =
      common_desktop.Append(GetShortcutFileName(false));
  // Planted inside the loop instead: each taken undo removes it.
  planted_.push_back(shortcut);
  const InstallationRecordPolicy per_user(install_, kVersion, false,
                                          &resolver_);
  // The mode an all-users run writes into its record.
  RecordedRunMode all_users;
  all_users.all_users = true;
  const struct {
    const char* what;
    std::optional<RecordedRunMode> mode;
    bool undone;
  } kCases[] = {
      {"an all-users run", all_users, true},
      {"a per-user run", RecordedRunMode(), false},
      {"a run of an earlier build", std::nullopt, false},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.what);
    // Planted again each round, since a taken undo removes it.
    Plant(shortcut, "all users' shortcut");
    // An unfinished run's record, written in the install folder: a start line carrying the case's
    // mode, then one file-copy entry for the all-users shortcut.
    Plant(install_.Append(internal::TransactionRecordName(1)),
          internal::TransactionRecordStart(1, 1, kVersion, test_case.mode) +
              internal::TransactionRecordEntry(*RecordFileCopy(shortcut)));
    std::string failure;
    // Reads the record with the per-user policy. Only the all-users mode in the record lets the
    // copy be undone.
    RecoverUnfinishedRuns(install_, per_user, &failure);
    EXPECT_EQ("", failure);
    EXPECT_EQ(test_case.undone ? kMissing : "all users' shortcut",
              Read(shortcut));
    // Whatever the outcome, the record is gone afterwards, so the next case starts with none.
    EXPECT_FALSE(base::PathExists(
        install_.Append(internal::TransactionRecordName(1))));
  }
}

// The user's registry as a test plants it: each value written, and each key
// made for it, goes again at the end; what was there before stays.
class PlantedRegistry {
 public:
  PlantedRegistry() = default;
  PlantedRegistry(const PlantedRegistry&) = delete;
  PlantedRegistry& operator=(const PlantedRegistry&) = delete;
  // Values go first, then each made chain from its highest key down. Reverse order deletes later
  // chains, which may lie inside earlier ones, before the chains that hold them.
  ~PlantedRegistry() {
    for (const auto& value : values_) {
      base::win::RegKey(HKEY_CURRENT_USER, value.first.c_str(), KEY_SET_VALUE)
          .DeleteValue(value.second.c_str());
    }
    for (auto key = made_.rbegin(); key != made_.rend(); ++key)
      ::SHDeleteKeyW(HKEY_CURRENT_USER, key->c_str());
  }

  // Writes |data| as the value |name| of |key|, which must not exist yet.
  void Value(const base::string16& key, const wchar_t* name,
             const wchar_t* data) {
    // Opening with set access creates the key if needed, but MakeKey runs first so that any chain
    // this makes is recorded for removal.
    MakeKey(key);
    base::win::RegKey planted(HKEY_CURRENT_USER, key.c_str(),
                              KEY_QUERY_VALUE | KEY_SET_VALUE);
    base::string16 existing;
    // Asserting the value is absent means the destructor never deletes anything that was there
    // before.
    ASSERT_NE(ERROR_SUCCESS, planted.ReadValue(name, &existing))
        << key << " already holds " << name;
    // Recorded before writing, so a value that fails to write is still deleted.
    values_.push_back({key, name});
    ASSERT_EQ(ERROR_SUCCESS, planted.WriteValue(name, data));
  }

  // Makes |key| and its missing ancestors.
  void MakeKey(const base::string16& key) {
    // Walks up from |key| while the path still has a backslash, stopping at the first key that
    // exists. |top| ends as the highest missing ancestor. For "Software\A\B" with only "Software"
    // present, |top| becomes "Software\A".
    base::string16 top;
    for (base::FilePath path(key); path.value().find(L'\\') !=
                                   base::string16::npos;
         path = path.DirName()) {
      if (base::win::RegKey(HKEY_CURRENT_USER, path.value().c_str(), KEY_READ)
              .Valid()) {
        break;
      }
      top = path.value();
    }
    // An empty |top| means |key| already existed, so there is nothing to delete later.
    if (!top.empty())
      made_.push_back(top);
    // Create-capable access makes the constructor create |key| with its missing parents.
    base::win::RegKey(HKEY_CURRENT_USER, key.c_str(), KEY_CREATE_SUB_KEY);
  }

 private:
  std::vector<std::pair<base::string16, base::string16>> values_;
  std::vector<base::string16> made_;
};

// Key creations undo only what holds nothing: the values of others stay,
// and keys outside the installation are refused even when empty.
TEST_F(InstallationRecordPolicyTest, RegistryOnlyWhatTheRunWrote) {
  // A product of its own: no other test's installation owns its keys.
  resolver_.Set(L"Product", L"BrivoPolicyTest");
  const InstallationRecordPolicy policy(install_, kVersion, false, &resolver_);
  const base::string16 kPdf = L"Software\\Classes\\.pdf";
  const base::string16 kOpenWith = kPdf + L"\\OpenWithProgIDs";
  const base::string16 kRegistered = L"Software\\RegisteredApplications";
  const base::string16 kForeign = L"Software\\BrivoPolicyTestForeign";
  const base::string16 kForeignEmpty = kForeign + L"\\Empty";
  const base::string16 kOther =
      L"Software\\Clients\\StartMenuInternet\\Other Browser";
  // The installer's own client key, from the same placeholders the policy resolves.
  const base::string16 own_client =
      ExpandPlaceholders(L"Software\\Clients\\StartMenuInternet\\"
                         L"{Product}{Stream}\\InstallInfo",
                         &resolver_);
  const base::string16 own_value =
      ExpandPlaceholders(L"{Product}{Stream}", &resolver_);

  // Its destructor runs at the end of the test, after every check below.
  PlantedRegistry registry;
  registry.Value(kPdf, L"", L"Reader.Document");
  registry.Value(kOpenWith, L"Reader.Document", L"");
  registry.Value(kOpenWith, own_value.c_str(), L"");
  registry.Value(kRegistered, L"Other Browser", L"Software\\Other");
  registry.Value(kForeign, L"Setting", L"the user's");
  // An empty key outside the installation. It must survive even though nothing would be lost by
  // deleting it.
  registry.MakeKey(kForeignEmpty);
  registry.Value(kOther, L"", L"Other Browser");
  // Only the installer's keys are made here. Its undo may remove them because they hold nothing.
  registry.MakeKey(own_client);

  // Every entry is checked first, then the registry as a whole: taken key creations still leave
  // keys that hold others' values.
  const struct {
    const char* what;
    std::unique_ptr<base::DictionaryValue> entry;
    bool taken;
  } kCases[] = {
      {"a shared key the product writes a value to",
       RecordKeyCreation(HKEY_CURRENT_USER, kOpenWith, kPdf), true},
      {"a shared key holding another browser's registration",
       RecordKeyCreation(HKEY_CURRENT_USER, kRegistered, kRegistered), true},
      {"an empty key outside the installation",
       RecordKeyCreation(HKEY_CURRENT_USER, kForeignEmpty, kForeign), false},
      {"a value outside the installation",
       RecordValueChange(HKEY_CURRENT_USER, kForeign, L"Setting", -1, {}),
       false},
      // The installer's own changes.
      {"the installer's value in a shared key",
       RecordValueChange(HKEY_CURRENT_USER, kOpenWith, own_value, -1, {}),
       true},
      {"the installer's keys, made with parents that were there",
       RecordKeyCreation(HKEY_CURRENT_USER, own_client, L"Software\\Clients"),
       true},
  };
  // In order: the own value in OpenWithProgIDs is removed only after the creation of that key was
  // undone, and the key stays because it still holds the reader's value.
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.what);
    EXPECT_EQ(test_case.taken,
              Repair(test_case.entry->CreateDeepCopy(), policy));
  }
  EXPECT_EQ(L"Reader.Document", ReadString(HKEY_CURRENT_USER, kPdf, L""));
  EXPECT_EQ(L"", ReadString(HKEY_CURRENT_USER, kOpenWith, L"Reader.Document"));
  // The only value removed: the installer's own value in the shared key.
  EXPECT_EQ(L"<missing>",
            ReadString(HKEY_CURRENT_USER, kOpenWith, own_value.c_str()));
  EXPECT_EQ(L"Software\\Other",
            ReadString(HKEY_CURRENT_USER, kRegistered, L"Other Browser"));
  EXPECT_EQ(L"the user's", ReadString(HKEY_CURRENT_USER, kForeign, L"Setting"));
  EXPECT_TRUE(base::win::RegKey(HKEY_CURRENT_USER, kForeignEmpty.c_str(),
                                KEY_READ)
                  .Valid());
  // The empty product key above InstallInfo went too. kOther below shows that its sibling, and
  // with it StartMenuInternet, stayed.
  EXPECT_FALSE(base::win::RegKey(
                   HKEY_CURRENT_USER,
                   base::FilePath(own_client).DirName().value().c_str(),
                   KEY_READ)
                   .Valid());
  EXPECT_EQ(L"Other Browser", ReadString(HKEY_CURRENT_USER, kOther, L""));
}

// The shell integration's writes, which a run makes through its record too:
// its own values in the shared association keys, nothing else there.
TEST_F(InstallationRecordPolicyTest, ShellIntegrationValues) {
  // Tests the policy's answers directly; nothing here is undone.
  const InstallationRecordPolicy policy(install_, kVersion, false, &resolver_);
  const struct {
    base::string16 key;
    const wchar_t* value;  // Null: the whole key.
    bool allowed;
  } kCases[] = {
      {L"Software\\Classes\\.xht", L"", true},
      {L"Software\\Classes\\.xht", L"Content Type", false},
      {L"Software\\Classes\\.xht", nullptr, false},
      {L"Software\\Classes\\http\\shell\\open\\command", L"", true},
      {L"Software\\Classes\\http\\shell\\open\\ddeexec", nullptr, true},
      {L"Software\\Classes\\http", nullptr, false},
      {L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\"
       L".html\\UserChoice",
       L"Progid", true},
      {L"Software\\Clients\\StartMenuInternet", L"", true},
      {L"Software\\Clients\\StartMenuInternet\\Other Browser", L"", false},
      {GetProductRegistryKey(), kPreviousDefaultBrowserValue, true},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(base::UTF16ToUTF8(test_case.key));
    // The string only backs a pointer; a null value in the case asks about the whole key.
    const base::string16 value = test_case.value ? test_case.value : L"";
    EXPECT_EQ(test_case.allowed,
              policy.AllowsRegistry(HKEY_CURRENT_USER, test_case.key,
                                    test_case.value ? &value : nullptr,
                                    kVersion));
  }
  // Creating an association key the shell integration uses is allowed; creating one for another
  // extension is not.
  EXPECT_TRUE(policy.AllowsKeyCreation(HKEY_CURRENT_USER,
                                       L"Software\\Classes\\.xht",
                                       L"Software\\Classes\\.xht", kVersion));
  EXPECT_FALSE(policy.AllowsKeyCreation(HKEY_CURRENT_USER,
                                        L"Software\\Classes\\.xyz",
                                        L"Software\\Classes\\.xyz", kVersion));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
