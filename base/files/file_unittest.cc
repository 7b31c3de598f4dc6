/*
 * Tests base::File on Windows against a fresh temporary folder. SetUp gives each FileTest case its
 * own ScopedTempDir, and PathOf builds paths under it. The cases check how open flags map to
 * create, open and truncate behaviour, and how positional reads, writes and SetLength act on plain
 * and async handles. They also check how sharing and delete-on-close flags affect other opens, and
 * how ownership moves between File objects and raw handles. Info times are set through the raw
 * handle and read back through both File::GetInfo and GetFileInfo. The last test pins the mapping
 * from Windows error codes to File::Error.
 */
#include "base/files/file.h"

#include <windows.h>

#include <string>
#include <utility>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace base {
namespace {

class FileTest : public testing::Test {
 protected:
  // A fatal failure here stops the test before its body runs, so no case runs without its folder.
  void SetUp() override { ASSERT_TRUE(temp_dir_.CreateUniqueTempDir()); }

  FilePath PathOf(const wchar_t* name) const {
    return temp_dir_.GetPath().Append(name);
  }

  void WriteText(const FilePath& path, const std::string& text) {
    // ASSERT inside a void helper returns only from the helper, so the calling test goes on after
    // a short write.
    ASSERT_EQ(static_cast<int>(text.size()),
              WriteFile(path, text.data(), static_cast<int>(text.size())));
  }

  std::string ReadText(const FilePath& path) {
    std::string text;
    // EXPECT is used because the helper returns a value; a failed read yields the empty string.
    EXPECT_TRUE(ReadFileToString(path, &text));
    return text;
  }

  ScopedTempDir temp_dir_;
};

// A default File holds no handle: error_details() reports FILE_ERROR_FAILED, and each I/O call
// returns -1 or false.
TEST_F(FileTest, DefaultIsInvalid) {
  File file;
  EXPECT_FALSE(file.IsValid());
  EXPECT_EQ(File::FILE_ERROR_FAILED, file.error_details());
  EXPECT_FALSE(file.created());
  EXPECT_FALSE(file.async());
  char buffer[4];
  EXPECT_EQ(-1, file.Read(0, buffer, 4));
  EXPECT_EQ(-1, file.Write(0, buffer, 4));
  EXPECT_EQ(-1, file.GetLength());
  EXPECT_FALSE(file.SetLength(0));
  EXPECT_FALSE(file.Flush());
}

TEST_F(FileTest, ParentReferenceIsRefusedWithoutTouchingTheDisk) {
  ASSERT_TRUE(CreateDirectory(PathOf(L"a")));
  // Append keeps ".." as its own component, so File sees a parent reference and refuses with
  // ACCESS_DENIED. The check that b was not created shows the refusal comes before the system
  // could resolve a\..\b to b.
  const FilePath through_parent =
      temp_dir_.GetPath().Append(L"a").Append(L"..").Append(L"b");
  File file(through_parent, File::FLAG_CREATE | File::FLAG_WRITE);
  EXPECT_FALSE(file.IsValid());
  EXPECT_EQ(File::FILE_ERROR_ACCESS_DENIED, file.error_details());
  EXPECT_FALSE(PathExists(PathOf(L"b")));

  // A refused path also closes the file that the object held before, so that
  // nothing is written to it by mistake.
  File reused(PathOf(L"earlier"), File::FLAG_CREATE | File::FLAG_WRITE);
  ASSERT_TRUE(reused.IsValid());
  reused.Initialize(through_parent, File::FLAG_CREATE | File::FLAG_WRITE);
  EXPECT_FALSE(reused.IsValid());
  EXPECT_FALSE(reused.created());
  EXPECT_EQ(File::FILE_ERROR_ACCESS_DENIED, reused.error_details());
  EXPECT_EQ(-1, reused.Write(0, "x", 1));
  EXPECT_FALSE(PathExists(PathOf(L"b")));
}

// OPEN and OPEN_TRUNCATED need an existing file. OPEN_ALWAYS creates one only when it is missing,
// and created() tells which happened. CREATE fails with EXISTS, OPEN_TRUNCATED empties the file,
// and CREATE_ALWAYS replaces it and reports created() even though a file was there. Each block's
// scope closes its File before the next open.
TEST_F(FileTest, Dispositions) {
  const FilePath path = PathOf(L"file");
  {
    File missing(path, File::FLAG_OPEN | File::FLAG_READ);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(File::FILE_ERROR_NOT_FOUND, missing.error_details());
    File truncated(path, File::FLAG_OPEN_TRUNCATED | File::FLAG_WRITE);
    EXPECT_EQ(File::FILE_ERROR_NOT_FOUND, truncated.error_details());
  }
  {
    File created(path, File::FLAG_OPEN_ALWAYS | File::FLAG_WRITE);
    ASSERT_TRUE(created.IsValid());
    EXPECT_EQ(File::FILE_OK, created.error_details());
    EXPECT_TRUE(created.created());
    EXPECT_EQ(5, created.Write(0, "hello", 5));
  }
  {
    File opened(path, File::FLAG_OPEN_ALWAYS | File::FLAG_READ);
    ASSERT_TRUE(opened.IsValid());
    EXPECT_FALSE(opened.created());
    EXPECT_EQ(5, opened.GetLength());
  }
  {
    File exists(path, File::FLAG_CREATE | File::FLAG_WRITE);
    EXPECT_FALSE(exists.IsValid());
    EXPECT_EQ(File::FILE_ERROR_EXISTS, exists.error_details());
  }
  {
    File truncated(path, File::FLAG_OPEN_TRUNCATED | File::FLAG_WRITE);
    ASSERT_TRUE(truncated.IsValid());
    EXPECT_EQ(0, truncated.GetLength());
    EXPECT_EQ(3, truncated.Write(0, "abc", 3));
  }
  {
    File recreated(path, File::FLAG_CREATE_ALWAYS | File::FLAG_READ |
                             File::FLAG_WRITE);
    ASSERT_TRUE(recreated.IsValid());
    EXPECT_TRUE(recreated.created());
    EXPECT_EQ(0, recreated.GetLength());
  }
  {
    // No disposition: a caller error that opens nothing.
    File nothing(path, File::FLAG_READ);
    EXPECT_FALSE(nothing.IsValid());
  }
}

// Positional reads and writes behave alike on handles opened for
// asynchronous I/O, where the system may leave an operation pending.
TEST_F(FileTest, PositionalReadAndWrite) {
  const uint32_t kAsync = File::FLAG_ASYNC;
  // Runs the same checks with plain and async handles, using different names because FLAG_CREATE
  // fails on an existing file.
  for (const uint32_t extra_flags : {0u, kAsync}) {
    SCOPED_TRACE(extra_flags);
    File file(PathOf(extra_flags ? L"rw_async" : L"rw"),
              File::FLAG_CREATE | File::FLAG_READ | File::FLAG_WRITE |
                  extra_flags);
    ASSERT_TRUE(file.IsValid());
    EXPECT_EQ(extra_flags != 0, file.async());
    EXPECT_EQ(6, file.Write(0, "012345", 6));
    EXPECT_EQ(2, file.Write(10, "ab", 2));  // Leaves a gap of zeros.
    EXPECT_EQ(12, file.GetLength());

    char buffer[16] = {};
    EXPECT_EQ(3, file.Read(2, buffer, 3));
    EXPECT_EQ("234", std::string(buffer, 3));
    // A read larger than the file returns only the 12 bytes present: 6 written, 4 zero bytes of
    // gap at offsets 6 to 9, and 2 at 10 and 11.
    EXPECT_EQ(12, file.Read(0, buffer, 16));
    EXPECT_EQ(std::string("012345\0\0\0\0ab", 12), std::string(buffer, 12));
    // At and past the end of the file: 0, not -1.
    EXPECT_EQ(0, file.Read(12, buffer, 4));
    EXPECT_EQ(0, file.Read(100, buffer, 4));
    EXPECT_EQ(0, file.Read(0, buffer, 0));
    // Negative sizes and offsets are rejected with -1, unlike reads past the end, which return 0.
    EXPECT_EQ(-1, file.Read(0, buffer, -1));
    EXPECT_EQ(-1, file.Write(0, buffer, -1));
    EXPECT_EQ(-1, file.Read(-1, buffer, 1));
    EXPECT_TRUE(file.Flush());
  }
}

TEST_F(FileTest, SetLength) {
  File file(PathOf(L"len"), File::FLAG_CREATE | File::FLAG_READ |
                                File::FLAG_WRITE);
  ASSERT_TRUE(file.IsValid());
  ASSERT_EQ(10, file.Write(0, "0123456789", 10));
  LARGE_INTEGER position;
  // The pointer is moved to 7 first, so the later check can tell whether shrinking to 4 or growing
  // to 8 moved it.
  position.QuadPart = 7;
  ASSERT_TRUE(::SetFilePointerEx(file.GetPlatformFile(), position, nullptr,
                                 FILE_BEGIN));

  EXPECT_TRUE(file.SetLength(4));
  EXPECT_EQ(4, file.GetLength());
  EXPECT_TRUE(file.SetLength(8));
  EXPECT_EQ(8, file.GetLength());
  EXPECT_FALSE(file.SetLength(-1));
  EXPECT_EQ(8, file.GetLength());

  // The file pointer is where it was before.
  LARGE_INTEGER zero = {};
  LARGE_INTEGER current;
  ASSERT_TRUE(::SetFilePointerEx(file.GetPlatformFile(), zero, &current,
                                 FILE_CURRENT));
  EXPECT_EQ(7, current.QuadPart);

  char buffer[8];
  ASSERT_EQ(8, file.Read(0, buffer, 8));
  // Growing fills with zeros, so bytes 4 to 7 read back as NUL even though "4567" was written
  // there before the shrink.
  EXPECT_EQ(std::string("0123\0\0\0\0", 8), std::string(buffer, 8));
}

TEST_F(FileTest, AppendWritesAtTheEnd) {
  const FilePath path = PathOf(L"append");
  WriteText(path, "abc");
  {
    File file(path, File::FLAG_OPEN | File::FLAG_APPEND);
    ASSERT_TRUE(file.IsValid());
    // With FLAG_APPEND, the offset 0 given to Write is ignored and the bytes land after the
    // existing "abc".
    EXPECT_EQ(2, file.Write(0, "de", 2));
  }
  EXPECT_EQ("abcde", ReadText(path));
}

TEST_F(FileTest, SharingModes) {
  const FilePath path = PathOf(L"shared");
  File exclusive(path, File::FLAG_CREATE | File::FLAG_WRITE |
                           File::FLAG_EXCLUSIVE_WRITE);
  ASSERT_TRUE(exclusive.IsValid());
  // FLAG_EXCLUSIVE_WRITE on the first handle turns away a second writer with IN_USE but still lets
  // a reader open.
  File writer(path, File::FLAG_OPEN | File::FLAG_WRITE);
  EXPECT_FALSE(writer.IsValid());
  EXPECT_EQ(File::FILE_ERROR_IN_USE, writer.error_details());
  File reader(path, File::FLAG_OPEN | File::FLAG_READ);
  EXPECT_TRUE(reader.IsValid());
}

TEST_F(FileTest, DeleteOnCloseAndDirectories) {
  const FilePath path = PathOf(L"temporary");
  {
    File file(path, File::FLAG_CREATE | File::FLAG_WRITE |
                        File::FLAG_DELETE_ON_CLOSE | File::FLAG_TEMPORARY);
    ASSERT_TRUE(file.IsValid());
    EXPECT_TRUE(PathExists(path));
  }
  // The file existed while the handle was open and is gone once the scope closed the File.
  EXPECT_FALSE(PathExists(path));

  // A folder opens only with backup semantics.
  File folder(temp_dir_.GetPath(), File::FLAG_OPEN | File::FLAG_READ |
                                       File::FLAG_BACKUP_SEMANTICS);
  ASSERT_TRUE(folder.IsValid());
  File::Info info;
  // GetInfo works on the folder handle and reports is_directory.
  ASSERT_TRUE(folder.GetInfo(&info));
  EXPECT_TRUE(info.is_directory);
}

// File::GetInfo and GetFileInfo read the same size, kind and times.
TEST_F(FileTest, InfoTimesAreConverted) {
  const FilePath path = PathOf(L"dated");
  WriteText(path, "12345");

  // Distinct known times (UTC). The creation time is not set: not every
  // file system can store it.
  const SYSTEMTIME kWritten = {2001, 2, 0, 3, 4, 5, 6, 0};
  const SYSTEMTIME kAccessed = {2002, 3, 0, 4, 5, 6, 7, 0};
  FILETIME written, accessed;
  ASSERT_TRUE(::SystemTimeToFileTime(&kWritten, &written));
  ASSERT_TRUE(::SystemTimeToFileTime(&kAccessed, &accessed));
  {
    File file(path, File::FLAG_OPEN | File::FLAG_WRITE_ATTRIBUTES);
    ASSERT_TRUE(file.IsValid());
    // SetFileTime takes creation, access and write times in that order; the null leaves creation
    // as it was. The inner scope closes this handle before the file is reopened for reading.
    ASSERT_TRUE(
        ::SetFileTime(file.GetPlatformFile(), nullptr, &accessed, &written));
  }

  File file(path, File::FLAG_OPEN | File::FLAG_READ);
  ASSERT_TRUE(file.IsValid());
  File::Info from_handle;
  ASSERT_TRUE(file.GetInfo(&from_handle));
  File::Info from_path;
  ASSERT_TRUE(GetFileInfo(path, &from_path));

  for (const File::Info& info : {from_handle, from_path}) {
    EXPECT_EQ(5, info.size);
    EXPECT_FALSE(info.is_directory);
    EXPECT_FALSE(info.is_symbolic_link);
    // Both routes must convert FILETIME the way Time::FromFileTime does, and exploding the write
    // time in UTC gives back the fields of kWritten.
    EXPECT_EQ(Time::FromFileTime(written), info.last_modified);
    EXPECT_EQ(Time::FromFileTime(accessed), info.last_accessed);
    EXPECT_FALSE(info.creation_time.is_null());
    Time::Exploded exploded;
    info.last_modified.UTCExplode(&exploded);
    EXPECT_EQ(2001, exploded.year);
    EXPECT_EQ(2, exploded.month);
    EXPECT_EQ(3, exploded.day_of_month);
    EXPECT_EQ(4, exploded.hour);
    EXPECT_EQ(5, exploded.minute);
    EXPECT_EQ(6, exploded.second);
  }
}

TEST_F(FileTest, MoveAndTake) {
  File file(PathOf(L"moved"), File::FLAG_CREATE | File::FLAG_WRITE);
  ASSERT_TRUE(file.IsValid());
  File other(std::move(file));
  EXPECT_FALSE(file.IsValid());
  ASSERT_TRUE(other.IsValid());
  File third;
  third = std::move(other);
  EXPECT_FALSE(other.IsValid());
  EXPECT_EQ(2, third.Write(0, "ok", 2));

  // TakePlatformFile hands out the handle and leaves the File invalid, so adopted becomes its only
  // owner and closes it.
  HANDLE handle = third.TakePlatformFile();
  EXPECT_FALSE(third.IsValid());
  File adopted(handle);
  EXPECT_TRUE(adopted.IsValid());
  adopted.Close();
  EXPECT_FALSE(adopted.IsValid());
  adopted.Close();  // A second close is harmless.
}

// Each listed Windows code maps to its File::Error. ERROR_ALREADY_EXISTS, ERROR_INVALID_PARAMETER
// and a code not in the table all fall back to FILE_ERROR_FAILED.
TEST(FileErrorTest, WindowsErrorMapping) {
  const struct {
    DWORD os_error;
    File::Error error;
  } kCases[] = {
      {ERROR_FILE_NOT_FOUND, File::FILE_ERROR_NOT_FOUND},
      {ERROR_PATH_NOT_FOUND, File::FILE_ERROR_NOT_FOUND},
      {ERROR_TOO_MANY_OPEN_FILES, File::FILE_ERROR_TOO_MANY_OPENED},
      {ERROR_ACCESS_DENIED, File::FILE_ERROR_ACCESS_DENIED},
      {ERROR_NOT_ENOUGH_MEMORY, File::FILE_ERROR_NO_MEMORY},
      {ERROR_OUTOFMEMORY, File::FILE_ERROR_NO_MEMORY},
      {ERROR_NOT_READY, File::FILE_ERROR_IO},
      {ERROR_SECTOR_NOT_FOUND, File::FILE_ERROR_IO},
      {ERROR_DEV_NOT_EXIST, File::FILE_ERROR_IO},
      {ERROR_IO_DEVICE, File::FILE_ERROR_IO},
      {ERROR_FILE_CORRUPT, File::FILE_ERROR_IO},
      {ERROR_DISK_CORRUPT, File::FILE_ERROR_IO},
      {ERROR_SHARING_VIOLATION, File::FILE_ERROR_IN_USE},
      {ERROR_HANDLE_DISK_FULL, File::FILE_ERROR_NO_SPACE},
      {ERROR_DISK_FULL, File::FILE_ERROR_NO_SPACE},
      {314, File::FILE_ERROR_NO_SPACE},  // ERROR_DISK_RESOURCES_LOST
      {ERROR_FILE_EXISTS, File::FILE_ERROR_EXISTS},
      {ERROR_USER_MAPPED_FILE, File::FILE_ERROR_INVALID_OPERATION},
      {ERROR_ALREADY_EXISTS, File::FILE_ERROR_FAILED},
      {ERROR_INVALID_PARAMETER, File::FILE_ERROR_FAILED},
      {0xDEADBEEF, File::FILE_ERROR_FAILED},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.error, File::OSErrorToFileError(c.os_error)) << c.os_error;
  // Pins FILE_ERROR_IO to -16, so renumbering the enum fails here.
  EXPECT_EQ(File::FILE_ERROR_IO, static_cast<File::Error>(-16));
}

}  // namespace
}  // namespace base
