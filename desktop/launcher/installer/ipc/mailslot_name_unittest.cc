/*
 * Checks that spellings of one folder share a name, that names stay plain up to 230 characters and
 * are hashed from 231, and that the name of each valid folder up to 247 characters can be created
 * as a mailslot and opened.
 */
#include "desktop/launcher/installer/ipc/mailslot_name.h"

#include <windows.h>

#include <vector>

#include "base/strings/string_util.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/service/utils.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

// An install folder of exactly |length| characters, in sub-folders of 20.
base::string16 FolderOfLength(size_t length) {
  // Starting from "C:\Brivo" (8 characters), it appends 'x', or a backslash whenever the length is
  // a multiple of 20, so the first added sub-folder begins at index 20.
  base::string16 folder = L"C:\\Brivo";
  while (folder.size() < length) {
    folder += folder.size() % 20 ? L'x' : L'\\';
  }
  folder.resize(length);
  // A trailing backslash would be stripped by normalisation, as the "c:/a//B\" case shows, and
  // would shorten the id; 'y' keeps the normalised length equal to |length|.
  if (folder.back() == L'\\')
    folder.back() = L'y';
  return folder;
}

TEST(MailslotNameTest, EverySpellingOfAFolderNamesOneMailslot) {
  EXPECT_EQ(L"brivo_installer\\c:\\a\\b", GetInstallerMailslotName(L"C:\\A\\B"));
  EXPECT_EQ(L"brivo_installer\\c:\\a\\b",
            GetInstallerMailslotName(L"c:/a//B\\"));
  EXPECT_EQ(L"brivo_installer\\\\\\server\\share\\brivo",
            GetInstallerMailslotName(L"\\\\Server\\Share\\Brivo"));
}

TEST(MailslotNameTest, LongFoldersGetAHashedNameThatFits) {
  // "\\.\mailslot\brivo_installer\" takes 29 of the 259 characters a name
  // may have.
  const base::string16 longest_plain = FolderOfLength(230);
  EXPECT_EQ(L"brivo_installer\\" + NormalizeInstallationId(longest_plain),
            GetInstallerMailslotName(longest_plain));

  // 231 characters give 29 + 231 = 260, which is not below MAX_PATH, so this is the shortest
  // length that gets hashed.
  const base::string16 hashed = GetInstallerMailslotName(FolderOfLength(231));
  const base::string16 prefix = L"brivo_installer\\hashed\\";
  ASSERT_TRUE(base::StartsWith(hashed, prefix, base::CompareCase::SENSITIVE));
  const base::string16 digest = hashed.substr(prefix.size());
  EXPECT_EQ(40u, digest.size());
  EXPECT_EQ(base::string16::npos, digest.find_first_not_of(L"0123456789abcdef"));
  // The same folder spelt otherwise: the same name; another folder: another.
  EXPECT_EQ(hashed, GetInstallerMailslotName(
                        base::ToUpperASCII(FolderOfLength(231)) + L"\\"));
  EXPECT_NE(hashed, GetInstallerMailslotName(FolderOfLength(232)));

  // Every valid install folder (up to 247 characters) gets a mailslot that
  // can be created and opened.
  std::vector<base::string16> folders = {L"\\\\server\\share\\Brivo"};
  // Lengths on both sides of the threshold and up to the longest valid folder; each name is
  // created as a server and then opened as a client, proving it works on both ends.
  for (size_t length : {3u, 230u, 231u, 233u, 247u})
    folders.push_back(FolderOfLength(length));
  for (const base::string16& folder : folders) {
    SCOPED_TRACE(folder);
    ASSERT_TRUE(IsValidInstallPath(folder));
    const base::string16 full_name =
        L"\\\\.\\mailslot\\" + GetInstallerMailslotName(folder);
    base::win::ScopedHandle server(
        ::CreateMailslotW(full_name.c_str(), 0, 0, nullptr));
    ASSERT_TRUE(server.IsValid()) << ::GetLastError();
    base::win::ScopedHandle client(::CreateFileW(
        full_name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(client.IsValid()) << ::GetLastError();
  }
}

}  // namespace
}  // namespace installer
}  // namespace brivo
