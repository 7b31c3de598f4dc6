/*
 * Tests VerifyChecksum against a three-byte file with matching, uppercase, one-digit-off,
 * truncated and empty expected values, and checks that an empty file and a missing file both fail.
 */
#include "desktop/launcher/installer/package_fetcher/package_checksum.h"

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

TEST(PackageChecksumTest, ComparesLowercaseHexExactly) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath path = dir.GetPath().Append(L"package.exe");
  ASSERT_EQ(3, base::WriteFile(path, "abc", 3));

  // Only the first, lowercase value is expected to match. The same digits in uppercase, a last
  // digit changed, two digits dropped, or an empty string all fail.
  const struct {
    const char* expected;
    bool matches;
  } kCases[] = {
      {"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
       true},
      {"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD",
       false},
      {"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ae",
       false},
      {"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015",
       false},
      {"", false},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.matches, VerifyChecksum(path.value(), c.expected))
        << c.expected;
}

TEST(PackageChecksumTest, MissingOrEmptyFileFails) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  const base::FilePath empty = dir.GetPath().Append(L"empty.exe");
  ASSERT_EQ(0, base::WriteFile(empty, "", 0));
  // SHA-256 of no bytes: an empty file is never an accepted package.
  const char kEmptyHash[] =
      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  // The empty file is refused even with its own digest.
  EXPECT_FALSE(VerifyChecksum(empty.value(), kEmptyHash));
  // A path that does not exist also returns false rather than failing the test harness.
  EXPECT_FALSE(VerifyChecksum(dir.GetPath().Append(L"missing.exe").value(),
                              kEmptyHash));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
