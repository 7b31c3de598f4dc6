/*
 * Exercises PayloadReader on files built in a temporary folder: an unsigned and a signed
 * executable from the build tree with synthetic payloads appended, plus prebuilt signed fixtures
 * that carry a 7z package inside their signed range. Payload frames data the way the reader
 * expects, so each test chooses what follows the image. SetUp loads the fixtures for each test,
 * and Write gives every file a fresh numbered name so several readers can keep their files open at
 * once.
 */
#include "desktop/launcher/installer/package_fetcher/installer_payload.h"

#include <stdint.h>
#include <string.h>

#include <string>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"

namespace brivo {
namespace installer {
namespace {

base::FilePath BuildFile(const std::string& path) {
  return base::test::WinePathFromBuildPath(path);
}

std::string ReadAll(const base::FilePath& path) {
  std::string contents;
  EXPECT_TRUE(base::ReadFileToString(path, &contents)) << path.value();
  return contents;
}

std::string LittleEndian32(uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// Example: Payload("abc") is "QZTabc" followed by the bytes 3, 0, 0, 0.
std::string Payload(const std::string& data) {
  return "QZT" + data + LittleEndian32(static_cast<uint32_t>(data.size()));
}

// File offset of the security directory entry of a PE32 image.
size_t SecurityDirectoryEntry(const std::string& image) {
  uint32_t pe_offset;
  memcpy(&pe_offset, image.data() + 0x3C, 4);
  // 24 covers the NT signature plus the file header; 128 is where the security entry sits in a
  // PE32 optional header, past 96 bytes of fields and four 8-byte directory entries, so only PE32
  // images give the right offset here.
  return pe_offset + 24 + 128;
}

class PayloadReaderTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    exe_ = ReadAll(BuildFile(UNSIGNED_EXE_PATH));
    signed_exe_ = ReadAll(BuildFile(SIGNER_FIXTURES_DIR "/signed_leaf.exe"));
    package_ = ReadAll(BuildFile(PACKAGE_FIXTURES_DIR "/tree.7z"));
    ASSERT_FALSE(exe_.empty());
    ASSERT_FALSE(signed_exe_.empty());
    // The package must start with the same six bytes the reader compares, or the full-package
    // tests would prove nothing.
    ASSERT_EQ(0, package_.compare(0, 6, "7z\xBC\xAF\x27\x1C"));
  }

  base::string16 Write(const std::string& contents) {
    const base::FilePath path =
        dir_.GetPath().Append(L"file" + std::to_wstring(++count_) + L".exe");
    EXPECT_EQ(static_cast<int>(contents.size()),
              base::WriteFile(path, contents.data(),
                              static_cast<int>(contents.size())));
    return path.value();
  }

  base::ScopedTempDir dir_;
  std::string exe_;
  std::string signed_exe_;
  std::string package_;
  int count_ = 0;
};

TEST_F(PayloadReaderTest, FilesWithoutValidPayload) {
  // Each case fails at a different check: 6 bytes leave no room before the length field; length 4
  // at position 6 leaves too few bytes for marker and data; 0xFFFFFFFF exceeds any position;
  // length 0 puts the expected marker on the length bytes themselves; a wrong marker and a length
  // one short both miss "QZT"; the plain image ends in no frame.
  const struct {
    const char* name;
    std::string contents;
  } kCases[] = {
      {"empty", ""},
      {"fewer than 7 bytes", "QZT" + std::string(3, '\0')},
      {"length past the file", "QZTabc" + LittleEndian32(4)},
      {"length larger than the file", "QZTabc" + LittleEndian32(0xFFFFFFFF)},
      {"zero length without marker", "abc" + LittleEndian32(0)},
      {"missing marker", exe_ + "QZXabc" + LittleEndian32(3)},
      {"length one short", exe_ + "QZTabc" + LittleEndian32(2)},
      {"plain executable", exe_},
  };
  for (const auto& c : kCases) {
    PayloadReader reader(Write(c.contents));
    EXPECT_FALSE(reader.Read()) << c.name;
    EXPECT_FALSE(reader.IsCorrupt()) << c.name;
    EXPECT_FALSE(reader.IsFullPackage()) << c.name;
    EXPECT_EQ("", reader.GetPayloadData()) << c.name;
    EXPECT_FALSE(
        reader.WritePayloadToFile(dir_.GetPath().Append(L"out.bin").value()))
        << c.name;
  }
  // No case may leave out.bin behind, neither as a result nor as a partial file.
  EXPECT_FALSE(base::PathExists(dir_.GetPath().Append(L"out.bin")));

  // A file that does not exist fails to map, which is not reported as corrupt.
  PayloadReader missing(dir_.GetPath().Append(L"missing.exe").value());
  EXPECT_FALSE(missing.Read());
  EXPECT_FALSE(missing.IsCorrupt());
}

TEST_F(PayloadReaderTest, TrackingDataAtEndOfFile) {
  // The explicit length 15 keeps the non-text bytes in the string; the reader must return them
  // unchanged.
  const std::string tracking("partner=1&id=\x01\xFF", 15);
  PayloadReader reader(Write(exe_ + Payload(tracking)));
  ASSERT_TRUE(reader.Read());
  // A second Read returns true from the cached state without searching again.
  EXPECT_TRUE(reader.Read());
  EXPECT_FALSE(reader.IsFullPackage());
  EXPECT_EQ(tracking, reader.GetPayloadData());

  const base::FilePath out = dir_.GetPath().Append(L"tracking.bin");
  EXPECT_TRUE(reader.WritePayloadToFile(out.value()));
  EXPECT_EQ(tracking, ReadAll(out));

  // A signed executable may carry tracking data after its certificate table.
  PayloadReader after_table(Write(signed_exe_ + Payload(tracking)));
  // Tracking data found at the end of a signed file is accepted because it does not start with the
  // 7z signature.
  ASSERT_TRUE(after_table.Read());
  EXPECT_FALSE(after_table.IsFullPackage());
  EXPECT_EQ(tracking, after_table.GetPayloadData());
}

TEST_F(PayloadReaderTest, EmptyPayloadIsValidTrackingData) {
  // The bare marker, and data too short to hold the 7z signature.
  for (const std::string& data : {std::string(), std::string("7z\xBC\xAF")}) {
    // Four bytes are fewer than the six compared, so even data starting like the signature counts
    // as tracking data.
    PayloadReader reader(Write(Payload(data)));
    ASSERT_TRUE(reader.Read());
    EXPECT_FALSE(reader.IsFullPackage());
    EXPECT_EQ(data, reader.GetPayloadData());
  }
}

TEST_F(PayloadReaderTest, FullPackageInUnsignedExecutable) {
  PayloadReader reader(Write(exe_ + Payload(package_)));
  ASSERT_TRUE(reader.Read());
  EXPECT_TRUE(reader.IsFullPackage());
  const base::FilePath out = dir_.GetPath().Append(L"package.7z");
  // A full package is written from the mapping and must match the fixture byte for byte.
  EXPECT_TRUE(reader.WritePayloadToFile(out.value()));
  EXPECT_EQ(package_, ReadAll(out));
}

TEST_F(PayloadReaderTest, FullPackageMustBeInsideSignedImage) {
  // Signed after the package was appended: the package lies before the
  // certificate table.
  PayloadReader inside(
      BuildFile(PACKAGE_FIXTURES_DIR "/signed/signed_leaf.exe").value());
  // There is no frame at the end, so Read falls back to the one ending at the certificate table.
  ASSERT_TRUE(inside.Read());
  EXPECT_TRUE(inside.IsFullPackage());
  EXPECT_EQ(package_, inside.GetPayloadData());

  PayloadReader outside(Write(signed_exe_ + Payload(package_)));
  // The package is found at the end of a signed file, so Read refuses it without marking the file
  // corrupt.
  EXPECT_FALSE(outside.Read());
  EXPECT_FALSE(outside.IsCorrupt());
  EXPECT_EQ("", outside.GetPayloadData());
}

TEST_F(PayloadReaderTest, FullPackageBeforeSignersPadding) {
  // Signed without pre-alignment: the signing tool put zero padding between
  // the length field and the certificate table.
  const base::FilePath path =
      BuildFile(PACKAGE_FIXTURES_DIR "/signed_unaligned.exe");
  const std::string image = ReadAll(path);
  uint32_t table_offset;
  memcpy(&table_offset, image.data() + SecurityDirectoryEntry(image), 4);
  // find locates the package's first byte; adding its size and the 4-byte length field gives the
  // first padding byte.
  const size_t payload_end = image.find(package_) + package_.size() + 4;
  ASSERT_LT(payload_end, table_offset);
  // The all-zero gap confirms the fixture really makes the reader step over padding.
  EXPECT_EQ(std::string(table_offset - payload_end, '\0'),
            image.substr(payload_end, table_offset - payload_end));

  PayloadReader reader(path.value());
  ASSERT_TRUE(reader.Read());
  EXPECT_TRUE(reader.IsFullPackage());
  EXPECT_EQ(package_, reader.GetPayloadData());
}

TEST_F(PayloadReaderTest, SecurityDirectoryPastTheFileIsCorrupt) {
  std::string image = signed_exe_ + Payload("tracking");
  const size_t entry = SecurityDirectoryEntry(image);
  // One byte past the end makes the security offset exceed the file length, the corrupt case.
  const uint32_t past = static_cast<uint32_t>(image.size() + 1);
  memcpy(&image[entry], &past, 4);
  PayloadReader reader(Write(image));
  EXPECT_FALSE(reader.Read());
  EXPECT_TRUE(reader.IsCorrupt());
  // The corrupt read counts as done; it yields no data.
  EXPECT_TRUE(reader.Read());
  EXPECT_EQ("", reader.GetPayloadData());
  EXPECT_FALSE(
      reader.WritePayloadToFile(dir_.GetPath().Append(L"out.bin").value()));
}

TEST_F(PayloadReaderTest, TrackingDataOverride) {
  PayloadReader reader(Write(exe_));
  // The failed Read leaves read_ false until the override sets it.
  EXPECT_FALSE(reader.Read());
  reader.SetTrackingDataOverride("from command line");
  // Read now returns true at once because the override set read_.
  EXPECT_TRUE(reader.Read());
  EXPECT_FALSE(reader.IsFullPackage());
  EXPECT_EQ("from command line", reader.GetPayloadData());
  const base::FilePath out = dir_.GetPath().Append(L"tracking.bin");
  EXPECT_TRUE(reader.WritePayloadToFile(out.value()));
  EXPECT_EQ("from command line", ReadAll(out));

  // The override also replaces a payload that was found.
  PayloadReader with_payload(Write(exe_ + Payload("server")));
  ASSERT_TRUE(with_payload.Read());
  with_payload.SetTrackingDataOverride("switch");
  EXPECT_EQ("switch", with_payload.GetPayloadData());
}

TEST_F(PayloadReaderTest, FailedWriteLeavesNoFile) {
  PayloadReader reader(Write(exe_ + Payload(package_)));
  ASSERT_TRUE(reader.Read());
  const base::FilePath out =
      dir_.GetPath().Append(L"no such folder").Append(L"package.7z");
  // Writing into a folder that does not exist fails, and the check on out confirms no file
  // appears.
  EXPECT_FALSE(reader.WritePayloadToFile(out.value()));
  EXPECT_FALSE(base::PathExists(out));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
