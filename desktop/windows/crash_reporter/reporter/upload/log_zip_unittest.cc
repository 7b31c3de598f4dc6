/*
 * Tests ZipLogFile against files in a fresh temporary directory. One test zips a log longer than
 * one read piece over an existing file and reads the single entry back with ReadOnlyZipEntry. The
 * other checks that an empty log and a missing log both fail and leave no archive at the zip path.
 */
#include "desktop/windows/crash_reporter/reporter/upload/log_zip.h"

#include <stdint.h>
#include <string.h>

#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "desktop/windows/crash_reporter/reporter/upload/log_zip_test_util.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

class LogZipTest : public testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own directory, and ScopedTempDir removes it afterwards.
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    log_ = temp_dir_.GetPath().Append(L"log.txt");
    zip_ = temp_dir_.GetPath().Append(L"log.txt.zip");
  }

  base::ScopedTempDir temp_dir_;
  base::FilePath log_;
  base::FilePath zip_;
};

TEST_F(LogZipTest, ZipsLogLargerThanOnePieceIntoNewArchive) {
  std::string log;
  // Lines are added until the log passes one read piece by 1000 bytes, so the read loop has to run
  // twice.
  for (size_t i = 0; log.size() < kLogZipReadPiece + 1000; ++i)
    log += "line " + std::to_string(i) + "\r\n";
  ASSERT_EQ(static_cast<int>(log.size()),
            base::WriteFile(log_, log.data(), static_cast<int>(log.size())));
  // An older file at the zip's path is replaced, not appended to.
  ASSERT_EQ(3, base::WriteFile(zip_, "old", 3));

  ASSERT_TRUE(ZipLogFile(log_.value(), zip_.value()));
  std::string zip, contents;
  ASSERT_TRUE(base::ReadFileToString(zip_, &zip));
  test::ReadOnlyZipEntry(zip, &contents);
  // Comparing with == inside EXPECT_TRUE keeps a mismatch from printing both megabyte-sized
  // strings.
  EXPECT_TRUE(contents == log);
}

TEST_F(LogZipTest, EmptyOrMissingLogLeavesNoZip) {
  // An empty log opens and the archive is created, but WriteLogEntry reports 0 bytes, so the
  // archive must then be deleted.
  ASSERT_EQ(0, base::WriteFile(log_, "", 0));
  EXPECT_FALSE(ZipLogFile(log_.value(), zip_.value()));
  EXPECT_FALSE(base::PathExists(zip_));

  base::FilePath missing = temp_dir_.GetPath().Append(L"missing.txt");
  // A missing log fails at _wfopen, before any archive is created.
  EXPECT_FALSE(ZipLogFile(missing.value(), zip_.value()));
  EXPECT_FALSE(base::PathExists(zip_));
}

}  // namespace
}  // namespace crash_reporter
