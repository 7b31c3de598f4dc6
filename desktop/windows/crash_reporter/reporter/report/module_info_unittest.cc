/*
 * Tests module reading against a real executable, damaged copies of it and non-image files written
 * to a temporary directory. A good image must give its version strings and size. Each bad or
 * non-local path must log the expected warning, leave both version strings empty and still report
 * the given size and path. A second test checks IsLocalAbsolutePath against drive-letter, UNC,
 * device, rooted, relative and empty paths.
 */
#include "desktop/windows/crash_reporter/reporter/report/module_info.h"

#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "desktop/product/scoped_log_capture_for_testing.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"

namespace crash_reporter {
namespace {

TEST(ModuleInfoTest, ReadsVersionDataAndSurvivesBadFiles) {
  const base::FilePath child =
      base::test::WinePathFromBuildPath(CRASH_STATE_CHILD_PATH);
  std::string image;
  ASSERT_TRUE(base::ReadFileToString(child, &image));
  base::ScopedTempDir temp_dir;
  ASSERT_TRUE(temp_dir.CreateUniqueTempDir());
  // Returns the written file's wide path so it can be passed to ModuleInfoImpl.
  auto write = [&](const wchar_t* name, const std::string& bytes) {
    base::FilePath path = temp_dir.GetPath().Append(name);
    EXPECT_EQ(static_cast<int>(bytes.size()),
              base::WriteFile(path, bytes.data(), bytes.size()));
    return path.value();
  };
  // Headers intact, sections cut off: the resource walk must stay inside.
  const std::wstring truncated = write(L"truncated.exe", image.substr(0, 1024));
  const std::wstring text = write(L"text.dll", "not an image at all");
  // The four bytes at offset 60 fill e_lfanew with a positive offset far beyond this 64-byte file,
  // so Init's As call fails.
  const std::wstring bad_offset =
      write(L"bad_offset.dll", std::string("MZ") + std::string(58, '\0') +
                                   std::string("\xF0\xFF\xFF\x7F", 4));

  // Size is 0x420000 - 0x400000 = 0x20000.
  ModuleInfoImpl full(L"crash_state_child.exe", child.value(), 0x400000,
                      0x420000);
  EXPECT_EQ("7.8.9.10", full.file_version());
  EXPECT_EQ("crash_state_child.exe", full.original_file_name());
  EXPECT_EQ(0x20000u, full.GetSize());

  const struct {
    const wchar_t* name;
    std::wstring path;
    const char* logged;
  } kCases[] = {
      {L"missing.dll", temp_dir.GetPath().Append(L"missing.dll").value(),
       "CreateFile failed for missing.dll"},
      {L"text.dll", text, "GetNtHeaders failed for text.dll"},
      {L"bad_offset.dll", bad_offset, "GetNtHeaders failed for bad_offset.dll"},
      {L"truncated.exe", truncated,
       "Could not find version resource in truncated.exe"},
      {L"", text, "GetNtHeaders failed for <unknown>"},
      // Paths named by the crashed process that are not local files.
      {L"share.dll", L"\\\\127.0.0.1\\share\\share.dll",
       "Not a local file, not opened: share.dll"},
      {L"device.dll", L"\\\\?\\" + text,
       "Not a local file, not opened: device.dll"},
      {L"text.dll", L"text.dll", "Not a local file, not opened: text.dll"},
  };
  // Each case uses base 0x10000000 and end 0x10001000, so the size is 0x1000 whatever happened to
  // the file.
  for (const auto& test : kCases) {
    brivo::ScopedLogCaptureForTesting log;
    ModuleInfoImpl module(test.name, test.path, 0x10000000, 0x10001000);
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING, test.logged))
        << test.logged;
    EXPECT_EQ("", module.file_version());
    EXPECT_EQ("", module.original_file_name());
    EXPECT_EQ(0x1000u, module.GetSize());
    EXPECT_EQ(test.path, module.GetPath());
  }
  {
    brivo::ScopedLogCaptureForTesting log;
    ModuleInfoImpl truncated_module(L"t.exe", truncated, 0x400000, 0x401000);
    // The first 1024 bytes hold the headers, so the time stamp matches the full image even though
    // the resource walk fails.
    EXPECT_EQ(full.GetTimeStamp(), truncated_module.GetTimeStamp());
    // Base and end are both 0, so the size is 0; the empty name triggers the "has no name"
    // warning.
    ModuleInfoImpl nameless(L"", text, 0, 0);
    EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "has no name"));
  }
}

// The two accepted paths pass only on a machine whose C: is a local drive type.
TEST(ModuleInfoTest, OnlyLocalAbsolutePathsAreFiles) {
  const struct {
    const wchar_t* path;
    bool local;
  } kCases[] = {
      {L"C:\\windows\\system32\\kernel32.dll", true},
      {L"c:/windows/system32/kernel32.dll", true},
      {L"\\\\server\\share\\x.dll", false},
      {L"//server/share/x.dll", false},
      {L"\\\\?\\C:\\x.dll", false},
      {L"\\\\.\\PhysicalDrive0", false},
      {L"\\??\\C:\\x.dll", false},
      {L"\\x.dll", false},
      {L"C:x.dll", false},
      {L"x.dll", false},
      {L"1:\\x.dll", false},
      {L"", false},
  };
  for (const auto& test : kCases)
    EXPECT_EQ(test.local, IsLocalAbsolutePath(test.path)) << test.path;
}

}  // namespace
}  // namespace crash_reporter
