#include "desktop/windows/crash_reporter/reporter/upload/log_zip.h"

#include <stdint.h>
#include <string.h>
#include <zlib.h>

#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

uint32_t ReadLittleEndian(const std::string& data, size_t offset, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = (value << 8) | static_cast<uint8_t>(data[offset + i]);
  return value;
}

// The single entry of |zip|, checked for its name, method and the absence
// of extra fields and comments, inflated into |contents|.
void ReadOnlyEntry(const std::string& zip, std::string* contents) {
  ASSERT_GE(zip.size(), 30u + 22u);
  ASSERT_EQ(0x04034b50u, ReadLittleEndian(zip, 0, 4));
  EXPECT_EQ(8u, ReadLittleEndian(zip, 8, 2));  // deflate
  uint32_t compressed = ReadLittleEndian(zip, 18, 4);
  uint32_t size = ReadLittleEndian(zip, 22, 4);
  uint32_t name_length = ReadLittleEndian(zip, 26, 2);
  EXPECT_EQ(0u, ReadLittleEndian(zip, 28, 2));  // no extra field
  ASSERT_EQ("crashlog.txt", zip.substr(30, name_length));
  // End of central directory: one entry, no comment.
  size_t end = zip.size() - 22;
  ASSERT_EQ(0x06054b50u, ReadLittleEndian(zip, end, 4));
  EXPECT_EQ(1u, ReadLittleEndian(zip, end + 10, 2));
  EXPECT_EQ(0u, ReadLittleEndian(zip, end + 20, 2));

  std::string data = zip.substr(30 + name_length, compressed);
  contents->assign(size, '\0');
  z_stream stream = {};
  ASSERT_EQ(Z_OK, inflateInit2(&stream, -MAX_WBITS));
  stream.next_in = reinterpret_cast<Bytef*>(&data[0]);
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(&(*contents)[0]);
  stream.avail_out = size;
  EXPECT_EQ(Z_STREAM_END, inflate(&stream, Z_FINISH));
  EXPECT_EQ(0u, stream.avail_out);
  inflateEnd(&stream);
}

class LogZipTest : public testing::Test {
 protected:
  void SetUp() override {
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
  for (size_t i = 0; log.size() < kLogZipReadPiece + 1000; ++i)
    log += "line " + std::to_string(i) + "\r\n";
  ASSERT_EQ(static_cast<int>(log.size()),
            base::WriteFile(log_, log.data(), static_cast<int>(log.size())));
  // An older file at the zip's path is replaced, not appended to.
  ASSERT_EQ(3, base::WriteFile(zip_, "old", 3));

  ASSERT_TRUE(ZipLogFile(log_.value(), zip_.value()));
  std::string zip, contents;
  ASSERT_TRUE(base::ReadFileToString(zip_, &zip));
  ReadOnlyEntry(zip, &contents);
  EXPECT_TRUE(contents == log);
}

TEST_F(LogZipTest, EmptyOrMissingLogLeavesNoZip) {
  ASSERT_EQ(0, base::WriteFile(log_, "", 0));
  EXPECT_FALSE(ZipLogFile(log_.value(), zip_.value()));
  EXPECT_FALSE(base::PathExists(zip_));

  base::FilePath missing = temp_dir_.GetPath().Append(L"missing.txt");
  EXPECT_FALSE(ZipLogFile(missing.value(), zip_.value()));
  EXPECT_FALSE(base::PathExists(zip_));
}

}  // namespace
}  // namespace crash_reporter
