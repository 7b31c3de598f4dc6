// Test-only reading of a crash log's zip: the single entry "crashlog.txt",
// checked for the form the reporter writes, and inflated with zlib.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_UPLOAD_LOG_ZIP_TEST_UTIL_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_UPLOAD_LOG_ZIP_TEST_UTIL_H_

#include <stdint.h>
#include <zlib.h>

#include <string>

#include "gtest/gtest.h"

namespace crash_reporter {
namespace test {

inline uint32_t ReadLittleEndian(const std::string& data,
                                 size_t offset,
                                 int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = (value << 8) | static_cast<uint8_t>(data[offset + i]);
  return value;
}

// The single entry of |zip|, checked for its name, method and the absence
// of extra fields and comments, inflated into |contents|.
inline void ReadOnlyZipEntry(const std::string& zip, std::string* contents) {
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

}  // namespace test
}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_UPLOAD_LOG_ZIP_TEST_UTIL_H_
