/*
 * Tests for MachineSnapshot that change the fixture's own folder and registry key and check the
 * printed text: the order of registry lines, the diff after files and values are added, changed
 * and removed, and the target recorded for a shortcut. Each test gets a fresh temporary folder
 * holding "root" and an HKCU key named after the process, which TearDown deletes with everything
 * below it. Snapshots cover only that folder and key, so other parts of the machine never show up.
 */
#include "testing/machine_snapshot.h"

#include <objbase.h>
#include <shlwapi.h>

#include <string>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/shortcut.h"
#include "gtest/gtest.h"

namespace brivo {
namespace test {
namespace {

class MachineSnapshotTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    folder_ = temp_dir_.GetPath().Append(L"root");
    // The process id keeps two test processes that run at once from sharing or deleting each
    // other's key.
    key_ = base::StringPrintf(L"Software\\BrivoTest\\snapshot_%lu",
                              ::GetCurrentProcessId());
  }
  // TearDown runs even after a failed ASSERT, so a test's registry changes never carry over into
  // the next test.
  void TearDown() override { ::SHDeleteKeyW(HKEY_CURRENT_USER, key_.c_str()); }

  void Write(const wchar_t* relative, const std::string& text) {
    const base::FilePath path = folder_.Append(relative);
    // Missing parent folders are created first, so a path such as "sub\\b.txt" works before "sub"
    // exists.
    ASSERT_TRUE(base::CreateDirectory(path.DirName()));
    ASSERT_EQ(static_cast<int>(text.size()),
              base::WriteFile(path, text.data(), static_cast<int>(text.size())));
  }

  void SetValue(const wchar_t* sub_key,
                const wchar_t* name,
                DWORD type,
                const void* data,
                DWORD size) {
    HKEY key = nullptr;
    // An empty |sub_key| means the test key itself; L"Sub" means key_ + L"\\Sub".
    const base::string16 path =
        *sub_key ? key_ + L"\\" + sub_key : key_;
    // RegCreateKeyExW opens the key if it exists and creates it otherwise, so values can be added
    // to a key that was set up earlier.
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegSetValueExW(key, name, 0, type,
                               static_cast<const BYTE*>(data), size));
    ::RegCloseKey(key);
  }
  void SetString(const wchar_t* sub_key, const wchar_t* name,
                 const std::wstring& text) {
    // The size counts the terminating NUL: L"old" is 4 wchar_t, or 8 bytes.
    SetValue(sub_key, name, REG_SZ, text.c_str(),
             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }

  MachineSnapshot Take() const {
    return MachineSnapshot::Take({folder_}, {{HKEY_CURRENT_USER, key_}});
  }

  base::ScopedTempDir temp_dir_;
  base::FilePath folder_;
  base::string16 key_;
};

// The expected text shows the ordering rules: the default value "@" comes first, "A" comes before
// "b" because case is ignored, a key's values come before its sub-keys, and "Sub" comes before
// "sub b".
TEST_F(MachineSnapshotTest, ExportsRegistryInOrderIgnoringCase) {
  const DWORD number = 0x2a;
  // A value with an empty name is the default value, and quotes inside its text are escaped with a
  // backslash. Backslashes in other text, as in "C:\x", are not.
  SetString(L"", L"", L"default \"quoted\"");
  SetString(L"", L"b", L"C:\\x");
  SetValue(L"", L"A", REG_DWORD, &number, sizeof(number));
  SetValue(L"Sub", L"bin", REG_BINARY, "\x01\xff", 2);
  SetValue(L"Sub", L"none", REG_NONE, nullptr, 0);
  // Three bytes with no NUL are not read as text. The expectation shows them as hex instead.
  SetValue(L"Sub", L"odd", REG_SZ, "abc", 3);  // Not ended by a NUL.
  SetString(L"sub b", L"v", L"");
  const std::string key = base::WideToUTF8(L"HKCU\\" + key_);
  EXPECT_EQ(key + "\n"
                  "  @ = REG_SZ \"default \\\"quoted\\\"\"\n"
                  "  \"A\" = REG_DWORD 0x0000002a\n"
                  "  \"b\" = REG_SZ \"C:\\x\"\n" +
                key + "\\Sub\n"
                      "  \"bin\" = REG_BINARY hex:01,ff\n"
                      "  \"none\" = REG_NONE\n"
                      "  \"odd\" = REG_SZ hex:61,62,63\n" +
                key + "\\sub b\n"
                      "  \"v\" = REG_SZ \"\"\n",
            Take().RegistryText());
}

TEST_F(MachineSnapshotTest, DiffShowsAddedRemovedAndChangedEntries) {
  Write(L"a.txt", "one");
  Write(L"sub\\b.txt", "two");
  SetString(L"", L"v", L"old");
  SetString(L"Gone", L"w", L"x");
  const MachineSnapshot before = Take();
  // Two snapshots of an unchanged machine give an empty diff, so the later checks see only the
  // changes made in between.
  EXPECT_EQ("", DiffSnapshots(before, Take()));
  // A folder has a line of its own ending in a backslash, placed before its contents. Each path
  // begins with the name of the snapshot folder, "root".
  EXPECT_EQ(
      "root\\a.txt "
      "sha256=7692c3ad3540bb803c020b3aee66cd8887123234ea0c6e7143c0add73ff431ed\n"
      "root\\sub\\\n"
      "root\\sub\\b.txt "
      "sha256=3fc4ccfe745870e2c0d99f71f30ff0656c8dedd41cc1d7d3d376b0dbe685e2f3\n",
      before.FilesText());

  Write(L"a.txt", "three");
  // Deleting recursively removes "sub" and "b.txt" together, so both appear as removed lines.
  ASSERT_TRUE(base::DeleteFile(folder_.Append(L"sub"), true));
  Write(L"c.txt", "one");
  // c.txt has a.txt's old content and therefore the same hash. Only the " read-only" detail tells
  // the two lines apart.
  ASSERT_TRUE(::SetFileAttributesW(folder_.Append(L"c.txt").value().c_str(),
                                   FILE_ATTRIBUTE_READONLY));
  SetString(L"", L"v", L"new");
  SetString(L"", L"added", L"");
  ASSERT_EQ(ERROR_SUCCESS,
            ::SHDeleteKeyW(HKEY_CURRENT_USER, (key_ + L"\\Gone").c_str()));
  const std::string key = base::WideToUTF8(L"HKCU\\" + key_);
  // File lines come before registry lines. A registry line in the diff puts the key and the value
  // name on one line, unlike the indented form of RegistryText. Deleting "Gone" removes both the
  // key and its value. The read-only attribute is cleared afterwards because Windows refuses to
  // delete read-only files when the temporary folder is removed.
  EXPECT_EQ(
      "~ root\\a.txt "
      "sha256=7692c3ad3540bb803c020b3aee66cd8887123234ea0c6e7143c0add73ff431ed"
      " -> "
      "sha256=8b5b9db0c13db24256c829aa364aa90c6d2eba318b9232a4ab9313b954d3555f\n"
      "+ root\\c.txt "
      "sha256=7692c3ad3540bb803c020b3aee66cd8887123234ea0c6e7143c0add73ff431ed"
      " read-only\n"
      "- root\\sub\\\n"
      "- root\\sub\\b.txt "
      "sha256=3fc4ccfe745870e2c0d99f71f30ff0656c8dedd41cc1d7d3d376b0dbe685e2f3\n"
      "+ " + key + " \"added\" REG_SZ \"\"\n"
      "~ " + key + " \"v\" REG_SZ \"old\" -> REG_SZ \"new\"\n"
      "- " + key + "\\Gone\n"
      "- " + key + "\\Gone \"w\" REG_SZ \"x\"\n",
      DiffSnapshots(before, Take()));
  ::SetFileAttributesW(folder_.Append(L"c.txt").value().c_str(),
                       FILE_ATTRIBUTE_NORMAL);
}

TEST_F(MachineSnapshotTest, RecordsShortcutTargets) {
  // Shortcuts are created through COM, so this thread is initialized first and uninitialized at
  // the end.
  ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  Write(L"app.exe", "program");
  base::win::ShortcutProperties properties;
  properties.set_target(folder_.Append(L"app.exe"));
  ASSERT_TRUE(base::win::CreateOrUpdateShortcutLink(
      folder_.Append(L"App.lnk"), properties,
      base::win::SHORTCUT_CREATE_ALWAYS));
  // The check only looks for " -> " followed by the target path, and the whole text is printed
  // when that fails.
  const std::string text = Take().FilesText();
  EXPECT_NE(std::string::npos,
            text.find(" -> " + base::WideToUTF8(folder_.Append(L"app.exe")
                                                    .value())))
      << text;
  ::CoUninitialize();
}

}  // namespace
}  // namespace test
}  // namespace brivo
