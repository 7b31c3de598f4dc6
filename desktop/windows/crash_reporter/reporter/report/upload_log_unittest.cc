/*
 * Tests the upload log. One test checks the exact text FormatUploadLog makes from given content.
 * The other makes a full WriteReporterUploadLog run against a live test child, including the calls
 * that must leave no file.
 */
#include "desktop/windows/crash_reporter/reporter/report/upload_log.h"

#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "desktop/windows/crash_reporter/reporter/report/crash_metadata_set.h"
#include "desktop/windows/crash_reporter/reporter/report/minidump_test_child.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

TEST(UploadLogTest, Format) {
  UploadLogContent content;
  content.metadata.crash_log_product_suffix = "_beta";
  content.metadata.version = "41.0.2220.62";
  content.metadata.build_number = "-7";
  content.program_name = L"brivo_crashreporter.exe";
  content.exception_code = 0xC0000005;
  content.exception_address = 0x401000;
  // Built with an explicit length of 8 so the embedded NUL and CR/LF bytes stay in the dump and
  // must come out byte for byte.
  content.minidump = std::string("MDMP\0\r\n\x01", 8);

  const std::string head =
      "BRIVO-CRASHLOG V1 desktop_beta 41.0.2220.62 -7 windows  release\r\n"
      "brivo_crashreporter.exe caused exception C0000005 at address "
      "000000401000 (BASE: 00000000)\r\n";
  const std::string tail = "\r\nminidump:\r\n" + content.minidump;

  // With an empty metadata list, no metadata section appears between the head and the dump.
  EXPECT_EQ(head + tail, FormatUploadLog(content));

  content.metadata.list = {{"process_type", "crash_reporter"},
                           {"quote", "a\"b"}};
  // The quote inside a value is written as it is, not escaped.
  EXPECT_EQ(head +
                "\r\nmetadata:\r\n"
                "process_type=\"crash_reporter\"\r\n"
                "quote=\"a\"b\"\r\n" +
                tail,
            FormatUploadLog(content));
}

TEST(UploadLogTest, WritesTheLogOfALiveChild) {
  base::ScopedTempDir temp_dir;
  ASSERT_TRUE(temp_dir.CreateUniqueTempDir());
  const base::FilePath path = temp_dir.GetPath().Append(L"upload.txt");
  MinidumpTestChild child;
  ASSERT_TRUE(child.Start());

  ASSERT_TRUE(
      WriteReporterUploadLog(child.pid(), child.block_address(), path, 512000));
  std::string log;
  ASSERT_TRUE(base::ReadFileToString(path, &log));

  const MetadataSet reporter = MakeReporterMetadataSet();
  // The head must match the child's program name, code C0000005 at address 0x401000, and the
  // reporter's own metadata.
  const std::string expected_head =
      "BRIVO-CRASHLOG V1 desktop" + reporter.crash_log_product_suffix + " " +
      reporter.version + " " + reporter.build_number +
      " windows  release\r\n"
      "minidump_child.exe caused exception C0000005 at address "
      "000000401000 (BASE: 00000000)\r\n"
      "\r\nmetadata:\r\n"
      "process_type=\"crash_reporter\"\r\n";
  EXPECT_EQ(expected_head, log.substr(0, expected_head.size()));
  // MDMP is the minidump signature, so the dump must start right after the marker.
  const size_t dump = log.find("\r\nminidump:\r\nMDMP");
  ASSERT_NE(std::string::npos, dump);
  // The 13-byte marker plus the dump must fit within the 512000-byte cap, with 16 bytes of room.
  EXPECT_LE(log.size() - dump, 512000u + 16);

  // An unreadable block writes no log.
  const base::FilePath missing = temp_dir.GetPath().Append(L"missing.txt");
  // Address 0 cannot be read as the block, so the call fails before WriteReportFile is reached.
  EXPECT_FALSE(WriteReporterUploadLog(child.pid(), 0, missing, 512000));
  EXPECT_FALSE(base::PathExists(missing));
  // A dump over the cap writes no log.
  EXPECT_FALSE(
      WriteReporterUploadLog(child.pid(), child.block_address(), missing, 100));
  EXPECT_FALSE(base::PathExists(missing));
}

}  // namespace
}  // namespace crash_reporter
