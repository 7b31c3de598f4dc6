/*
 * Tests LzmaUtil by unpacking fixture 7z archives into a fresh temporary folder and checking file
 * contents, stored write times, entry counts and progress reports. It also checks the error codes
 * for broken, nameless, missing and escaping archives, and the table of entry names
 * IsSafeEntryName accepts. LzmaUtilTest gives each test its own temporary folder with an
 * "unpacked" subfolder, and its Unpack opens and unpacks in one step. The last test covers
 * TempFileBackedAllocator, which maps blocks in a file inside the folder it is given and falls
 * back to the heap.
 */
#include "desktop/launcher/installer/package_fetcher/lzma_util.h"

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "base/files/file_enumerator.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "desktop/launcher/installer/package_fetcher/lzma_util_test_util.h"
#include "desktop/launcher/installer/package_fetcher/temp_file_backed_allocator.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"

namespace brivo {
namespace installer {
namespace {

// Joins the build-time PACKAGE_FIXTURES_DIR with the name and passes it through
// WinePathFromBuildPath, returning the wide string that OpenArchive takes.
base::string16 Fixture(const char* name) {
  return base::test::WinePathFromBuildPath(std::string(PACKAGE_FIXTURES_DIR) +
                                           "/" + name)
      .value();
}

std::string ReadAll(const base::FilePath& path) {
  std::string contents;
  // A failed read records a failure naming the path but does not stop the test.
  EXPECT_TRUE(base::ReadFileToString(path, &contents)) << path.value();
  return contents;
}

// 2001-02-03 04:05:06 UTC, the time the test archives store.
const ULONGLONG kStoredTime = 126256467060000000ULL;

ULONGLONG LastWriteTime(const base::FilePath& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  EXPECT_TRUE(::GetFileAttributesExW(path.value().c_str(),
                                     GetFileExInfoStandard, &data));
  // FILETIME's two 32-bit halves joined into one 100-ns count, the form kStoredTime is written in.
  return (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
         data.ftLastWriteTime.dwLowDateTime;
}

// Counts files and folders at every depth below |folder|, not |folder| itself; tree.7z gives 8.
int CountEntries(const base::FilePath& folder) {
  base::FileEnumerator enumerator(
      folder, true,
      base::FileEnumerator::FILES | base::FileEnumerator::DIRECTORIES);
  int count = 0;
  while (!enumerator.Next().empty())
    ++count;
  return count;
}

// Size of the only file in |folder|, or -1.
int64_t SizeOfOnlyFile(const base::FilePath& folder) {
  base::FileEnumerator enumerator(folder, false, base::FileEnumerator::FILES);
  if (enumerator.Next().empty())
    return -1;
  const WIN32_FIND_DATAW& info = enumerator.GetInfo();
  const int64_t size =
      (static_cast<int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  // A second file also gives -1, so the result is a size only when exactly one file is there.
  // Subfolders are not listed, since only FILES are enumerated and without recursion.
  return enumerator.Next().empty() ? size : -1;
}

class LzmaUtilTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    out_ = dir_.GetPath().Append(L"unpacked");
    ASSERT_TRUE(base::CreateDirectory(out_));
  }

  // The delegate may be null, as several tests pass.
  DWORD Unpack(const char* archive, ExtractionProgressDelegate* delegate) {
    LzmaUtil util(delegate);
    const DWORD opened = util.OpenArchive(Fixture(archive));
    // Every fixture used here is expected to open, broken ones included, so decoding faults
    // surface from UnPackArchive. A failed open is returned unchanged.
    EXPECT_EQ(0u, opened) << archive;
    if (opened)
      return opened;
    return util.UnPackArchive(out_.value());
  }

  base::ScopedTempDir dir_;
  base::FilePath out_;
};

TEST_F(LzmaUtilTest, UnpacksTree) {
  RecordingDelegate delegate;
  ASSERT_EQ(0u, Unpack("tree.7z", &delegate));

  std::string nested;
  // 100 copies of a 12-byte line, 1200 bytes, enough to span more than one write.
  for (int i = 0; i < 100; ++i)
    nested += "nested file\n";
  EXPECT_EQ(nested, ReadAll(out_.Append(L"dir\\sub\\nested.txt")));
  EXPECT_EQ("second\n", ReadAll(out_.Append(L"dir\\second.txt")));
  EXPECT_EQ("top level\n", ReadAll(out_.Append(L"top.txt")));
  EXPECT_EQ("unicode\n",
            ReadAll(out_.Append(L"na\u00efve \u00fc\u4e2d.txt")));
  EXPECT_EQ("", ReadAll(out_.Append(L"empty.txt")));
  EXPECT_TRUE(base::DirectoryExists(out_.Append(L"emptydir")));
  EXPECT_EQ(kStoredTime, LastWriteTime(out_.Append(L"top.txt")));
  EXPECT_EQ(kStoredTime, LastWriteTime(out_.Append(L"dir\\sub\\nested.txt")));
  // 3 folders and 5 files; the allocator's temporary file is gone.
  EXPECT_EQ(8, CountEntries(out_));

  // The total equals the 8 entries and is reported once, and the current indices run 0 to 7 in
  // order, the same rule CheckProgress applies to fuzzed archives.
  ASSERT_EQ(1u, delegate.totals.size());
  EXPECT_EQ(8, delegate.totals[0]);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}), delegate.currents);
}

TEST_F(LzmaUtilTest, EntryWithoutStoredTimeKeepsCreationTime) {
  FILETIME now_time;
  ::GetSystemTimeAsFileTime(&now_time);
  const ULONGLONG now =
      (static_cast<ULONGLONG>(now_time.dwHighDateTime) << 32) |
      now_time.dwLowDateTime;
  // |now| is read before unpacking, so a file written afterwards is not older. The check below
  // allows 20000000 ticks, two seconds of 100-ns units.
  ASSERT_EQ(0u, Unpack("no_mtime.7z", nullptr));
  EXPECT_EQ("top level\n", ReadAll(out_.Append(L"top.txt")));
  // Not the stored time: written now (allowing for coarse clocks).
  EXPECT_GE(LastWriteTime(out_.Append(L"top.txt")) + 20000000ULL, now);
}

TEST_F(LzmaUtilTest, UnpacksBcjFilteredCode) {
  ASSERT_EQ(0u, Unpack("bcj.7z", nullptr));
  // The unpacked code.bin must equal the unfiltered source byte for byte.
  EXPECT_EQ(ReadAll(base::FilePath(Fixture("bcj_source.bin"))),
            ReadAll(out_.Append(L"code.bin")));
}

TEST_F(LzmaUtilTest, BrokenArchivesFail) {
  // bcj_source.bin is no archive at all, yet opening it succeeds; it fails only when unpacked.
  for (const char* archive : {"truncated.7z", "corrupt.7z", "bcj_source.bin"}) {
    EXPECT_EQ(LzmaUtil::kDecoderError, Unpack(archive, nullptr)) << archive;
  }
}

// The file-names table is optional in the format: without it no entry has a
// name, and nothing is written.
TEST_F(LzmaUtilTest, ArchiveWithoutNamesFails) {
  EXPECT_EQ(LzmaUtil::kDecoderError, Unpack("no_names.7z", nullptr));
  // A failed unpack here leaves the target folder empty.
  EXPECT_EQ(0, CountEntries(out_));
}

TEST_F(LzmaUtilTest, MissingArchive) {
  LzmaUtil util;
  // Unpacking before any open, and after a failed open, both give kDecoderError. The failed open
  // itself returns the Windows error code.
  EXPECT_EQ(LzmaUtil::kDecoderError, util.UnPackArchive(out_.value()));
  EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND),
            util.OpenArchive(Fixture("missing.7z")));
  EXPECT_EQ(LzmaUtil::kDecoderError, util.UnPackArchive(out_.value()));
  EXPECT_EQ(0, CountEntries(out_));
}

TEST_F(LzmaUtilTest, RefusesEntriesOutsideTheFolder) {
  // Each archive holds "safe.txt" and one entry that escapes the folder.
  for (const char* archive : {"evil0.7z", "evil1.7z", "evil2.7z", "evil3.7z",
                              "evil4.7z", "evil5.7z"}) {
    EXPECT_EQ(LzmaUtil::kUnsafeEntryName, Unpack(archive, nullptr)) << archive;
    // safe.txt is absent too, so nothing of the archive is kept.
    EXPECT_EQ(0, CountEntries(out_)) << archive;
    // The single entry is the "unpacked" folder itself: nothing landed beside it either.
    EXPECT_EQ(1, CountEntries(dir_.GetPath())) << archive;
  }
}

TEST(LzmaUtilNameTest, IsSafeEntryName) {
  const struct {
    const wchar_t* name;
    bool safe;
  } kCases[] = {
      {L"file.txt", true},
      {L"dir\\sub\\file.txt", true},
      {L"..foo", true},
      {L"console.txt", true},
      {L"con.txt.d\\x", false},
      {L"COM10", true},
      {L"", false},
      {L"..", false},
      {L"..\\evil.txt", false},
      {L"dir\\..\\..\\evil.txt", false},
      {L"dir\\.\\file", false},
      {L"dir\\...\\file", false},
      {L"dir\\. .\\file", false},
      {L"\\abs", false},
      {L"\\\\server\\share\\x", false},
      {L"C:\\evil.txt", false},
      {L"C:evil.txt", false},
      {L"file.txt:stream", false},
      {L"dir\\\\file", false},
      {L"dir\\", false},
      {L"\\\\?\\C:\\x", false},
      {L"dir/evil", false},
      {L"CON", false},
      {L"dir\\nul.txt", false},
      {L"Aux ", false},
      {L"com1.log", false},
      {L"LPT9", false},
      {L"conout$", false},
      {L"COM\u00b9", false},
      {L"dir\\lpt\u00b3.dat", false},
      {L"Com\u00b2 .txt", false},
      {L"LPT\u00b2.", false},
      {L"COM\u00b9\u00b9", true},
      {L"COM\u2074", true},
      {L"a\x01" L"b", false},
  };
  for (const auto& c : kCases) {
    // Per the table, superscript one to three count as device digits like 1 to 3, but a doubled
    // superscript or a superscript four does not, nor does COM10. Trailing dots and spaces are
    // still refused.
    EXPECT_EQ(c.safe, LzmaUtil::IsSafeEntryName(c.name)) << c.name;
  }
}

TEST(TempFileBackedAllocatorTest, MapsBlocksInDeleteOnCloseFile) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  {
    TempFileBackedAllocator allocator(dir.GetPath());
    // A zero-byte request gets null.
    EXPECT_EQ(nullptr, allocator.Allocate(0));
    char* block = static_cast<char*>(allocator.Allocate(1 << 20));
    ASSERT_NE(nullptr, block);
    EXPECT_TRUE(allocator.HasMapping());
    block[0] = 'a';
    block[(1 << 20) - 1] = 'z';
    // A second block while the first is mapped comes from the heap.
    char* second = static_cast<char*>(allocator.Allocate(16));
    ASSERT_NE(nullptr, second);
    second[15] = 'x';
    allocator.Free(second);
    EXPECT_TRUE(allocator.HasMapping());
    // The folder holds one file, exactly as long as the mapped block.
    EXPECT_EQ(1 << 20, SizeOfOnlyFile(dir.GetPath()));
    allocator.Free(block);
    EXPECT_FALSE(allocator.HasMapping());
    allocator.Free(nullptr);
    // After Free the mapping is gone, but the file stays as the folder's only entry until the
    // allocator is destroyed.
    EXPECT_EQ(1, CountEntries(dir.GetPath()));

    // Later blocks map again, the file shortened or lengthened to each.
    for (const size_t size : {size_t{5000}, size_t{3 << 20}}) {
      char* again = static_cast<char*>(allocator.Allocate(size));
      ASSERT_NE(nullptr, again);
      EXPECT_TRUE(allocator.HasMapping());
      EXPECT_EQ(static_cast<int64_t>(size), SizeOfOnlyFile(dir.GetPath()));
      again[0] = 'b';
      again[size - 1] = 'y';
      allocator.Free(again);
    }
  }
  // Destroying the allocator removed its file.
  EXPECT_EQ(0, CountEntries(dir.GetPath()));

  // Without a usable folder every block comes from the heap.
  TempFileBackedAllocator heap_only(dir.GetPath().Append(L"missing"));
  void* block = heap_only.Allocate(64);
  ASSERT_NE(nullptr, block);
  EXPECT_FALSE(heap_only.HasMapping());
  heap_only.Free(block);
}

}  // namespace
}  // namespace installer
}  // namespace brivo
