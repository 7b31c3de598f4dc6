// Checks that every third-party library links into a Windows executable and works.
#include <windows.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"

#include <openssl/sha.h>
#include <zlib.h>

extern "C" {
#include "lzma_sdk/7zCrc.h"
#include "minizip/zip.h"
// iowin32.h relies on zip.h having declared the I/O function tables.
#include "minizip/iowin32.h"
}

TEST(DepsTest, ZlibRoundTrip) {
  const std::string text(1000, 'z');
  // compressBound gives the largest size compress can need, so the call cannot run out of room;
  // compress then lowers packed_size to the bytes it wrote.
  uLongf packed_size = compressBound(text.size());
  std::vector<Bytef> packed(packed_size);
  ASSERT_EQ(Z_OK, compress(packed.data(), &packed_size,
                           reinterpret_cast<const Bytef*>(text.data()), text.size()));
  // A run of 1000 equal bytes must come out shorter than it went in.
  EXPECT_LT(packed_size, text.size());
  std::string unpacked(text.size(), '\0');
  uLongf unpacked_size = unpacked.size();
  ASSERT_EQ(Z_OK, uncompress(reinterpret_cast<Bytef*>(&unpacked[0]), &unpacked_size,
                             packed.data(), packed_size));
  EXPECT_EQ(text, unpacked);
}

TEST(DepsTest, MinizipWritesThroughWin32Io) {
  wchar_t dir[MAX_PATH];
  ASSERT_NE(0u, GetTempPathW(MAX_PATH, dir));
  wchar_t path[MAX_PATH];
  // With 0 as the unique number, GetTempFileNameW creates the empty file itself;
  // APPEND_STATUS_CREATE then writes over it.
  ASSERT_NE(0u, GetTempFileNameW(dir, L"zip", 0, path));
  zlib_filefunc64_def io;
  // The wide Win32 functions make minizip read |path| as a wchar_t string.
  fill_win32_filefunc64W(&io);
  zipFile zip = zipOpen2_64(path, APPEND_STATUS_CREATE, nullptr, &io);
  ASSERT_NE(nullptr, zip);
  ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip(zip, "log.txt", nullptr, nullptr, 0, nullptr, 0,
                                        nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION));
  const char kText[] = "hello";
  EXPECT_EQ(ZIP_OK, zipWriteInFileInZip(zip, kText, sizeof(kText) - 1));
  EXPECT_EQ(ZIP_OK, zipCloseFileInZip(zip));
  EXPECT_EQ(ZIP_OK, zipClose(zip, nullptr));
  WIN32_FILE_ATTRIBUTE_DATA info;
  ASSERT_TRUE(GetFileAttributesExW(path, GetFileExInfoStandard, &info));
  EXPECT_GT(info.nFileSizeLow, 100u);
  DeleteFileW(path);
}

TEST(DepsTest, LzmaSdkCrc) {
  // CrcCalc reads the table that CrcGenerateTable fills, so this call must come first.
  CrcGenerateTable();
  const char kCheck[] = "123456789";
  // 0xCBF43926 is the standard CRC-32 check value of "123456789".
  EXPECT_EQ(0xCBF43926u, CrcCalc(kCheck, 9));
}

TEST(DepsTest, OpenSslSha256) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>("abc"), 3, digest);
  // The first and last bytes of the well-known SHA-256 digest of "abc".
  EXPECT_EQ(0xBA, digest[0]);
  EXPECT_EQ(0xAD, digest[31]);
}
