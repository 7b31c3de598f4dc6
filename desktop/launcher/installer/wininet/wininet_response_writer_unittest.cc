/*
 * Tests the two response writers. The file writer empties an existing file when it opens it, then
 * adds each write in order. It refuses writes once it is closed or if its open failed. The string
 * writer adds raw bytes, nulls included, to the caller's string.
 */
#include "desktop/launcher/installer/wininet/wininet_response_writer.h"

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

TEST(WininetResponseWriterTest, FileWriterReplacesAndCloses) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  base::FilePath path = dir.GetPath().Append(L"download.bin");
  // The old content is 26 bytes and longer than the 5 written later, so reading back exactly
  // "abcde" shows Open emptied the file rather than writing over its start.
  ASSERT_TRUE(base::WriteFile(path, "old content that is longer", 26) == 26);

  WininetFileResponseWriter writer;
  ASSERT_TRUE(writer.Open(path));
  EXPECT_TRUE(writer.Write("abc", 3));
  EXPECT_TRUE(writer.Write("de", 2));
  writer.Close();
  writer.Close();  // A second close is harmless.
  EXPECT_FALSE(writer.Write("x", 1));

  std::string content;
  ASSERT_TRUE(base::ReadFileToString(path, &content));
  EXPECT_EQ("abcde", content);
}

TEST(WininetResponseWriterTest, FileWriterOpenFailsInMissingFolder) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  WininetFileResponseWriter writer;
  EXPECT_FALSE(writer.Open(dir.GetPath().Append(L"missing\\file.bin")));
  EXPECT_FALSE(writer.Write("x", 1));
}

TEST(WininetResponseWriterTest, StringWriterAppends) {
  std::string out = "a";
  WininetStringResponseWriter writer(&out);
  // The explicit size of 3 carries the embedded null and the "c" after it, which a C-string length
  // would stop before.
  EXPECT_TRUE(writer.Write("b\0c", 3));
  EXPECT_EQ(std::string("ab\0c", 4), out);
}

}  // namespace
}  // namespace installer
}  // namespace brivo
