/*
 * Checks which older installation FindOlderMorvanFolder picks. For each case, the test writes the
 * preferences files into a fresh temporary application-data folder and sets their modification
 * times directly. The case table covers neither, each alone, each newer and a tie.
 */
#include "desktop/windows/crash_reporter/paths/profile_folders.h"

#include <windows.h>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

// Writes |folder|\brivoprefs.ini with the given last-modified time (in
// 100-ns units).
void WritePreferences(const base::FilePath& folder, uint64_t time) {
  ASSERT_TRUE(base::CreateDirectory(folder));
  const base::FilePath file = folder.Append(kMorvanPreferencesFile);
  ASSERT_EQ(1, base::WriteFile(file, "x", 1));
  // FILE_WRITE_ATTRIBUTES is enough access for SetFileTime.
  base::win::ScopedHandle handle(
      ::CreateFileW(file.value().c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr,
                    OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(handle.IsValid());
  // FILETIME splits the 64-bit count into low and high 32-bit halves. With null creation and
  // access times, SetFileTime changes only the modification time.
  FILETIME modified = {static_cast<DWORD>(time),
                       static_cast<DWORD>(time >> 32)};
  ASSERT_TRUE(::SetFileTime(handle.Get(), nullptr, nullptr, &modified));
}

TEST(ProfileFoldersTest, OlderInstallationWithTheNewestPreferences) {
  // Any nonzero value works here, because 0 in the table means no file.
  const uint64_t kEarlier = 130000000000000000ULL;
  const uint64_t kLater = kEarlier + 10000000;  // one second later
  const struct {
    const char* name;
    uint64_t brivo;  // 0: no file
    uint64_t brivo_x64;
    const wchar_t* expected;  // null: none
  } kCases[] = {
      {"neither", 0, 0, nullptr},
      {"only 32-bit", kEarlier, 0, L"Brivo"},
      {"only 64-bit", 0, kEarlier, L"Brivo x64"},
      {"32-bit newer", kLater, kEarlier, L"Brivo"},
      {"64-bit newer", kEarlier, kLater, L"Brivo x64"},
      {"tie", kEarlier, kEarlier, L"Brivo x64"},
  };
  // The tie expects Brivo x64 because Brivo is chosen only when it is strictly newer.
  for (const auto& test : kCases) {
    SCOPED_TRACE(test.name);
    base::ScopedTempDir app_data;
    ASSERT_TRUE(app_data.CreateUniqueTempDir());
    const base::FilePath root = app_data.GetPath().Append(L"Brivo");
    if (test.brivo)
      WritePreferences(root.Append(L"Brivo"), test.brivo);
    if (test.brivo_x64)
      WritePreferences(root.Append(L"Brivo x64"), test.brivo_x64);
    // A folder without the file counts as no installation.
    base::CreateDirectory(root.Append(L"Brivo"));
    base::FilePath folder;
    // Success must match whether a folder is expected; the path is compared only when one is.
    EXPECT_EQ(test.expected != nullptr,
              FindOlderMorvanFolder(app_data.GetPath(), &folder));
    if (test.expected) {
      EXPECT_EQ(root.Append(test.expected), folder);
    }
  }
}

}  // namespace
}  // namespace crash_reporter
