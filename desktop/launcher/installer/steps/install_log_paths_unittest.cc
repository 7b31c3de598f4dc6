/*
 * Checks that install log entries resolve only inside their folder. Plain names and '/'-separated
 * names join under the folder. Entries with parent steps, absolute, drive-relative, UNC, rooted,
 * stream, device, doubled-separator or empty paths are refused. An empty subfolder yields the
 * folder itself, and "..\.." is refused as a subfolder.
 */
#include "desktop/launcher/installer/steps/install_log_paths.h"

#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

TEST(InstallLogPathsTest, EntriesStayInTheirFolder) {
  const base::FilePath folder(L"C:\\Apps\\Brivo");
  const struct {
    const wchar_t* entry;
    const wchar_t* resolved;  // Null: refused.
  } kCases[] = {
      {L"brivo.exe", L"C:\\Apps\\Brivo\\brivo.exe"},
      {L"resources/en-US.pak", L"C:\\Apps\\Brivo\\resources\\en-US.pak"},
      {L"..\\notes.txt", nullptr},
      {L"a\\..\\..\\notes.txt", nullptr},
      {L"C:\\Windows\\win.ini", nullptr},
      {L"\\\\server\\share\\x", nullptr},
      {L"\\Windows", nullptr},
      {L"D:x.dll", nullptr},
      {L"x.dll:stream", nullptr},
      {L"NUL.txt", nullptr},
      {L"a\\\\b", nullptr},
      {L"", nullptr},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.entry);
    base::FilePath resolved;
    // The return value must match whether a path is expected, and the path is compared only for
    // accepted entries, since a refused call leaves |resolved| unchecked.
    EXPECT_EQ(test_case.resolved != nullptr,
              ResolveInstallLogEntry(folder, base::FilePath(test_case.entry),
                                     &resolved));
    if (test_case.resolved) {
      EXPECT_EQ(test_case.resolved, resolved.value());
    }
  }

  base::FilePath installation;
  ASSERT_TRUE(ResolveInstallationFolder(folder, L"", &installation));
  EXPECT_EQ(folder, installation);
  ASSERT_TRUE(ResolveInstallationFolder(folder, L"38.0", &installation));
  EXPECT_EQ(L"C:\\Apps\\Brivo\\38.0", installation.value());
  EXPECT_FALSE(ResolveInstallationFolder(folder, L"..\\..", &installation));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
