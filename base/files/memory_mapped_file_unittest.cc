/*
 * Tests MemoryMappedFile against a 200000-byte file larger than one allocation granularity: a
 * whole-file mapping, inputs that must fail and leave the object empty, regions on and off
 * granularity boundaries, and an executable mapped as an image. Each region's bytes are compared
 * with the known contents, so a view offset by the wrong amount shows up as different bytes.
 */
#include "base/files/memory_mapped_file.h"

#include <string>
#include <utility>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace base {
namespace {

class MemoryMappedFileTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    // Larger than the 64 KiB allocation granularity.
    contents_.resize(200000);
    // With i % 251 a shift by 65536 gives different bytes (byte 65536 holds 25, not 0), so an
    // alignment mistake cannot pass unnoticed.
    for (size_t i = 0; i < contents_.size(); ++i)
      contents_[i] = static_cast<char>(i % 251);
    path_ = temp_dir_.GetPath().Append(L"mapped");
    ASSERT_EQ(static_cast<int>(contents_.size()),
              WriteFile(path_, contents_.data(),
                        static_cast<int>(contents_.size())));
  }

  std::string Mapped(const MemoryMappedFile& map) {
    return std::string(reinterpret_cast<const char*>(map.data()),
                       map.length());
  }

  ScopedTempDir temp_dir_;
  FilePath path_;
  std::string contents_;
};

TEST_F(MemoryMappedFileTest, MapsWholeFile) {
  MemoryMappedFile map;
  EXPECT_FALSE(map.IsValid());
  ASSERT_TRUE(map.Initialize(path_));
  EXPECT_TRUE(map.IsValid());
  EXPECT_EQ(contents_.size(), map.length());
  EXPECT_EQ(contents_, Mapped(map));
  // A second mapping into the same object is refused; the first stays.
  EXPECT_FALSE(map.Initialize(path_));
  EXPECT_EQ(contents_, Mapped(map));
}

TEST_F(MemoryMappedFileTest, Failures) {
  const FilePath empty = temp_dir_.GetPath().Append(L"empty");
  ASSERT_EQ(0, WriteFile(empty, "", 0));
  const FilePath missing = temp_dir_.GetPath().Append(L"missing");
  // An empty file, a missing file and a folder each fail and leave data() null and length() 0.
  for (const FilePath& path : {empty, missing, temp_dir_.GetPath()}) {
    MemoryMappedFile map;
    EXPECT_FALSE(map.Initialize(path)) << path.value();
    EXPECT_FALSE(map.IsValid());
    EXPECT_EQ(nullptr, map.data());
    EXPECT_EQ(0u, map.length());
  }
  // Nothing stays open after a failure.
  EXPECT_TRUE(DeleteFile(empty, false));
}

TEST_F(MemoryMappedFileTest, Regions) {
  const struct {
    int64_t offset;
    int64_t size;
  } kRegions[] = {{0, 10}, {70000, 100}, {65536, 1}, {3, 199997}};
  for (const auto& r : kRegions) {
    MemoryMappedFile map;
    ASSERT_TRUE(map.Initialize(File(path_, File::FLAG_OPEN | File::FLAG_READ),
                               {r.offset, r.size}))
        << r.offset;
    EXPECT_EQ(static_cast<size_t>(r.size), map.length());
    EXPECT_EQ(contents_.substr(r.offset, r.size), Mapped(map)) << r.offset;
  }

  // Reused for each call: every failure leaves it invalid, so the next Initialize is not refused
  // as a second mapping.
  MemoryMappedFile bad;
  EXPECT_FALSE(bad.Initialize(File(path_, File::FLAG_OPEN | File::FLAG_READ),
                              {-1, 10}));
  EXPECT_FALSE(bad.Initialize(File(path_, File::FLAG_OPEN | File::FLAG_READ),
                              {0, 0}));
  EXPECT_FALSE(bad.Initialize(File(), MemoryMappedFile::Region::kWholeFile));
  EXPECT_FALSE(bad.IsValid());
}

// An image view spans the image, not the file: bytes appended after the
// last section (a payload, a signature) are not mapped and not counted.
TEST_F(MemoryMappedFileTest, ImageSectionLengthIsTheImageSize) {
  wchar_t exe[MAX_PATH];
  const DWORD exe_length = ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
  ASSERT_TRUE(exe_length > 0 && exe_length < MAX_PATH);
  const FilePath image = temp_dir_.GetPath().Append(L"image.exe");
  ASSERT_TRUE(CopyFile(FilePath(exe), image));
  // One MiB appended to a copy of this executable, past its last section, so the file grows beyond
  // the image size.
  const std::string payload(1 << 20, 'p');
  ASSERT_TRUE(AppendToFile(image, payload.data(),
                           static_cast<int>(payload.size())));

  MemoryMappedFile map;
  ASSERT_TRUE(map.InitializeAsImageSection(image));
  // The view begins with the DOS header, whose e_lfanew gives the offset of the NT headers.
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(map.data());
  ASSERT_EQ(IMAGE_DOS_SIGNATURE, dos->e_magic);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(map.data() +
                                                             dos->e_lfanew);
  EXPECT_EQ(nt->OptionalHeader.SizeOfImage, map.length());
  int64_t file_size = 0;
  ASSERT_TRUE(GetFileSize(image, &file_size));
  EXPECT_LT(map.length(), static_cast<size_t>(file_size));
  // The last counted byte is mapped.
  volatile uint8_t last = map.data()[map.length() - 1];
  (void)last;
}

}  // namespace
}  // namespace base
