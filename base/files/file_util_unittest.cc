/*
 * Exercises the file helpers in a fresh temporary folder that SetUp gives each test, writing files
 * with WriteText and checking them with ReadText, PathExists and attribute reads. Besides normal
 * results, most tests check that refused calls (".." components, long paths, read-only targets,
 * missing sources) leave every file unchanged. LongPath builds paths right at or past the length
 * limit, and the link test skips itself where directory links cannot be made.
 */
#include "base/files/file_util.h"

#include <windows.h>

#include <string>

#include "base/files/file.h"
#include "base/files/scoped_temp_dir.h"
#include "gtest/gtest.h"

namespace base {
namespace {

// Each test gets its own root, so names such as "from" or "sub" never collide between tests.
class FileUtilTest : public testing::Test {
 protected:
  // ASSERT, so no test body runs without a root.
  void SetUp() override { ASSERT_TRUE(temp_dir_.CreateUniqueTempDir()); }

  const FilePath& root() const { return temp_dir_.GetPath(); }
  FilePath PathOf(const wchar_t* name) const { return root().Append(name); }

  // An ASSERT inside a helper ends only the helper; the calling test goes on, so later checks may
  // fail as well.
  static void WriteText(const FilePath& path, const std::string& text) {
    ASSERT_EQ(static_cast<int>(text.size()),
              WriteFile(path, text.data(), static_cast<int>(text.size())))
        << path.value();
  }

  // EXPECT, so a failed read still returns what it has (empty on most failures) and the test goes
  // on.
  static std::string ReadText(const FilePath& path) {
    std::string text;
    EXPECT_TRUE(ReadFileToString(path, &text)) << path.value();
    return text;
  }

  // Adds the bit to the existing attributes rather than replacing them.
  static void SetReadOnly(const FilePath& path) {
    const DWORD attributes = ::GetFileAttributesW(path.value().c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    ASSERT_TRUE(::SetFileAttributesW(path.value().c_str(),
                                     attributes | FILE_ATTRIBUTE_READONLY));
  }

  // INVALID_FILE_ATTRIBUTES has every bit set, so a missing path also reports true; use only on
  // paths that exist.
  static bool IsReadOnly(const FilePath& path) {
    return (::GetFileAttributesW(path.value().c_str()) &
            FILE_ATTRIBUTE_READONLY) != 0;
  }

  // A path of |length| characters below the temporary folder.
  FilePath LongPath(size_t length) const {
    // The length counts root and separator: a 40-character root gives 41, and LongPath(260)
    // appends 219 'a's for exactly 260. |length| must be at least the root length plus one or the
    // subtraction wraps.
    FilePath::StringType value = root().value() + L"\\";
    value.append(length - value.size(), L'a');
    return FilePath(value);
  }

  ScopedTempDir temp_dir_;
};

TEST_F(FileUtilTest, ExistenceAndInfo) {
  const FilePath file = PathOf(L"file.txt");
  WriteText(file, "12345");
  EXPECT_TRUE(PathExists(file));
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_TRUE(DirectoryExists(root()));
  EXPECT_FALSE(PathExists(PathOf(L"missing")));
  // An empty path has no attributes to read.
  EXPECT_FALSE(PathExists(FilePath()));
  EXPECT_TRUE(PathIsWritable(root()));
  // PathIsWritable opens with OPEN_EXISTING, so a missing path is never writable.
  EXPECT_FALSE(PathIsWritable(PathOf(L"missing")));

  File::Info info;
  ASSERT_TRUE(GetFileInfo(file, &info));
  EXPECT_EQ(5, info.size);
  EXPECT_FALSE(info.is_directory);
  EXPECT_FALSE(info.last_modified.is_null());
  ASSERT_TRUE(GetFileInfo(root(), &info));
  EXPECT_TRUE(info.is_directory);

  int64_t size = -1;
  EXPECT_TRUE(GetFileSize(file, &size));
  EXPECT_EQ(5, size);
  size = -1;
  EXPECT_FALSE(GetFileSize(PathOf(L"missing"), &size));
  // A failed call leaves the output untouched.
  EXPECT_EQ(-1, size);

  // A missing folder lists no entries, so it counts as empty.
  EXPECT_TRUE(IsDirectoryEmpty(PathOf(L"missing")));
  EXPECT_FALSE(IsDirectoryEmpty(root()));
  ASSERT_TRUE(CreateDirectory(PathOf(L"empty")));
  EXPECT_TRUE(IsDirectoryEmpty(PathOf(L"empty")));
}

TEST_F(FileUtilTest, ReadFileToStringWithMaxSize) {
  const std::string hundred(100, 'x');
  const FilePath file = PathOf(L"hundred");
  WriteText(file, hundred);
  const FilePath empty = PathOf(L"empty");
  WriteText(empty, "");
  // Crosses the 64 KiB read chunks.
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 7);
  const FilePath big_file = PathOf(L"big");
  WriteText(big_file, big);

  // Each case gives a file, a limit, the expected result and how many leading bytes stay in
  // |contents|.
  const struct {
    const FilePath* path;
    size_t max_size;
    bool result;
    size_t kept;
  } kCases[] = {
      {&file, 10, false, 10},          {&file, 99, false, 99},
      {&file, 100, true, 100},         {&file, 1000, true, 100},
      {&file, 0, false, 0},            {&empty, 0, true, 0},
      {&big_file, 150000, false, 150000}, {&big_file, 200000, true, 200000},
  };
  // Traces: at 150000 the big file reads two 65536-byte chunks (131072), then the third adds only
  // 18928, so false with 150000 kept; at 200000 three chunks and a last one of 3392 fit exactly.
  // max_size 0 on the 100-byte file fails with nothing kept, while the empty file never enters the
  // loop.
  for (const auto& c : kCases) {
    // "stale" shows the function clears the string before reading.
    std::string contents = "stale";
    EXPECT_EQ(c.result,
              ReadFileToStringWithMaxSize(*c.path, &contents, c.max_size))
        << c.path->value() << " " << c.max_size;
    EXPECT_EQ(c.kept, contents.size());
    // Cases other than the big file compare against |hundred|; the empty file keeps 0 bytes, an
    // empty prefix.
    const std::string& source = c.path == &big_file ? big : hundred;
    EXPECT_EQ(source.substr(0, c.kept), contents);
  }

  std::string contents = "stale";
  EXPECT_TRUE(ReadFileToString(big_file, &contents));
  EXPECT_EQ(big, contents);
  // Null contents only checks that the whole file can be read.
  EXPECT_TRUE(ReadFileToString(file, nullptr));

  // Missing files, folders and parent references fail with an empty output.
  const FilePath through_parent =
      root().Append(L"sub").Append(L"..").Append(L"hundred");
  ASSERT_TRUE(CreateDirectory(PathOf(L"sub")));
  const FilePath locked_path = PathOf(L"locked");
  WriteText(locked_path, "secret");
  // Held open until the test ends; the loop expects reading it through ReadFileToString to fail.
  File locked(locked_path, File::FLAG_OPEN | File::FLAG_READ |
                               File::FLAG_EXCLUSIVE_READ);
  ASSERT_TRUE(locked.IsValid());
  // Each bad path must fail and leave |contents| empty, including a folder, which _wfopen cannot
  // open.
  for (const FilePath& bad : {PathOf(L"missing"), through_parent, FilePath(),
                              PathOf(L"sub"), locked_path}) {
    contents = "stale";
    EXPECT_FALSE(ReadFileToString(bad, &contents)) << bad.value();
    EXPECT_TRUE(contents.empty());
  }
}

TEST_F(FileUtilTest, ReadAndWriteFile) {
  const FilePath file = PathOf(L"data");
  EXPECT_EQ(4, WriteFile(file, "abcd", 4));
  char buffer[8];
  EXPECT_EQ(4, ReadFile(file, buffer, 8));
  // Reading fewer bytes than the file holds returns just those from the start.
  EXPECT_EQ(2, ReadFile(file, buffer, 2));
  EXPECT_EQ("ab", std::string(buffer, 2));
  EXPECT_EQ(-1, ReadFile(PathOf(L"missing"), buffer, 8));
  // A negative size is refused before the file is opened.
  EXPECT_EQ(-1, ReadFile(file, buffer, -1));

  // Rewriting truncates.
  EXPECT_EQ(1, WriteFile(file, "z", 1));
  EXPECT_EQ("z", ReadText(file));
  // A bad size fails before the old contents are lost.
  EXPECT_EQ(-1, WriteFile(file, "zz", -1));
  EXPECT_EQ("z", ReadText(file));
  // The parent folder is missing, so CreateFileW fails.
  EXPECT_EQ(-1, WriteFile(PathOf(L"missing").Append(L"file"), "a", 1));
  // The root is a folder, which cannot be opened for writing as a file.
  EXPECT_EQ(-1, WriteFile(root(), "a", 1));

  EXPECT_TRUE(AppendToFile(file, "yx", 2));
  EXPECT_EQ("zyx", ReadText(file));
  // Appending needs an existing file.
  EXPECT_FALSE(AppendToFile(PathOf(L"new"), "a", 1));
  // The failed append created nothing.
  EXPECT_FALSE(PathExists(PathOf(L"new")));
}

TEST_F(FileUtilTest, DeleteFileBasics) {
  EXPECT_TRUE(DeleteFile(FilePath(), false));
  EXPECT_TRUE(DeleteFile(PathOf(L"missing"), false));
  // The parent is missing too; path-not-found also counts as already deleted.
  EXPECT_TRUE(DeleteFile(PathOf(L"missing").Append(L"deeper"), true));

  const FilePath file = PathOf(L"file");
  WriteText(file, "x");
  SetReadOnly(file);
  // The read-only bit is cleared first, so the delete goes through.
  EXPECT_TRUE(DeleteFile(file, false));
  EXPECT_FALSE(PathExists(file));

  // Paths of 260 characters or more are refused even where the file system
  // would take them.
  const FilePath long_path = LongPath(MAX_PATH);
  EXPECT_FALSE(DeleteFile(long_path, false));
  EXPECT_TRUE(DeleteFile(LongPath(MAX_PATH - 1), false));  // Missing: fine.

  // A parent reference is refused and deletes nothing.
  WriteText(PathOf(L"kept"), "x");
  ASSERT_TRUE(CreateDirectory(PathOf(L"sub")));
  // The target exists; only the ".." component refuses it.
  EXPECT_FALSE(
      DeleteFile(root().Append(L"sub").Append(L"..").Append(L"kept"), false));
  // This path resolves to the root itself; the ".." refusal keeps it from being deleted.
  EXPECT_FALSE(DeleteFile(root().Append(L"sub").Append(L".."), true));
  EXPECT_TRUE(PathExists(PathOf(L"kept")));
}

TEST_F(FileUtilTest, DeleteFolders) {
  const FilePath dir = PathOf(L"dir");
  const FilePath sub = dir.Append(L"sub");
  ASSERT_TRUE(CreateDirectory(sub));
  WriteText(dir.Append(L"a.txt"), "a");
  WriteText(sub.Append(L"b.txt"), "b");
  SetReadOnly(sub.Append(L"b.txt"));
  SetReadOnly(sub);

  // Not recursive: a folder with contents stays, with its contents.
  EXPECT_FALSE(DeleteFile(dir, false));
  EXPECT_TRUE(PathExists(sub.Append(L"b.txt")));

  // A file held open without delete sharing stops the recursive delete.
  {
    // |locked| stays open only inside this block and deleting a.txt fails meanwhile, stopping the
    // walk. Which other entries went first depends on listing order, so only a.txt is checked.
    File locked(dir.Append(L"a.txt"), File::FLAG_OPEN | File::FLAG_READ);
    ASSERT_TRUE(locked.IsValid());
    EXPECT_FALSE(DeleteFile(dir, true));
    EXPECT_TRUE(PathExists(dir.Append(L"a.txt")));
  }

  // With the handle closed the retry succeeds, clearing read-only on sub and b.txt on the way.
  EXPECT_TRUE(DeleteFile(dir, true));
  EXPECT_FALSE(PathExists(dir));

  const FilePath empty = PathOf(L"empty");
  ASSERT_TRUE(CreateDirectory(empty));
  EXPECT_TRUE(DeleteFile(empty, false));
  EXPECT_FALSE(PathExists(empty));
}

// The file system's wildcard search also matches 8.3 short names ("*.tmp"
// finds "gamma.tmpx"); only names that really match may go.
TEST_F(FileUtilTest, DeleteByPatternDeletesOnlyMatches) {
  // Uppercase and read-only names check case folding and read-only clearing in pattern deletes.
  const wchar_t* const kMatching[] = {L"alpha.tmp", L"BETA.TMP", L"c.tmp"};
  // "tmp" lacks the ".tmp" suffix and "epsilon.tmp.bak" ends otherwise; none of these may match.
  const wchar_t* const kOthers[] = {L"gamma.tmpx", L"delta.txt",
                                    L"tmp", L"epsilon.tmp.bak"};
  for (const wchar_t* name : kMatching)
    WriteText(PathOf(name), "m");
  for (const wchar_t* name : kOthers)
    WriteText(PathOf(name), "o");
  SetReadOnly(PathOf(L"c.tmp"));
  const FilePath folder = PathOf(L"folder.tmp");
  ASSERT_TRUE(CreateDirectory(folder));
  WriteText(folder.Append(L"inner.txt"), "i");

  // Not recursive: folder.tmp matches but is skipped with its contents.
  EXPECT_TRUE(DeleteFile(PathOf(L"*.tmp"), false));
  for (const wchar_t* name : kMatching)
    EXPECT_FALSE(PathExists(PathOf(name))) << name;
  for (const wchar_t* name : kOthers)
    EXPECT_TRUE(PathExists(PathOf(name))) << name;
  // Not recursive: matching folders stay.
  EXPECT_TRUE(PathExists(folder.Append(L"inner.txt")));

  // '?' matches one character; recursive deletes the folder with inner.txt.
  EXPECT_TRUE(DeleteFile(PathOf(L"folder.tm?"), true));
  EXPECT_FALSE(PathExists(folder));
  for (const wchar_t* name : kOthers)
    EXPECT_TRUE(PathExists(PathOf(name))) << name;

  // A pattern in a missing folder deletes nothing and succeeds.
  EXPECT_TRUE(DeleteFile(PathOf(L"missing").Append(L"*.tmp"), true));
}

// Deleting a tree removes a link inside it, never what the link points to.
TEST_F(FileUtilTest, RecursiveDeleteDoesNotFollowLinks) {
  const FilePath target = PathOf(L"target");
  ASSERT_TRUE(CreateDirectory(target));
  WriteText(target.Append(L"keep.txt"), "k");
  const FilePath tree = PathOf(L"tree");
  ASSERT_TRUE(CreateDirectory(tree));
  const FilePath link = tree.Append(L"link");
  ::CreateSymbolicLinkW(link.value().c_str(), target.value().c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY);
  // Creating a link can be refused without the needed privilege, so its result is read back
  // through the attributes.
  const DWORD attributes = ::GetFileAttributesW(link.value().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    GTEST_SKIP() << "no directory links here";
  }
  // The link is a reparse point, so it is removed without entering it and keep.txt survives.
  EXPECT_TRUE(DeleteFile(tree, true));
  EXPECT_FALSE(PathExists(tree));
  EXPECT_TRUE(PathExists(target.Append(L"keep.txt")));
}

TEST_F(FileUtilTest, CopySingleFile) {
  const FilePath from = PathOf(L"from");
  const FilePath to = PathOf(L"to");
  WriteText(from, "source");
  // The copy keeps the source's attributes, so CopyFile must clear read-only itself.
  SetReadOnly(from);
  EXPECT_TRUE(CopyFile(from, to));
  EXPECT_EQ("source", ReadText(to));
  EXPECT_FALSE(IsReadOnly(to));  // The copy is writable.

  WriteText(to, "old");
  // Works because |to| became writable after the first copy.
  EXPECT_TRUE(CopyFile(from, to));  // Replaces a writable file.
  EXPECT_EQ("source", ReadText(to));

  // A read-only destination is not replaced.
  const FilePath protected_to = PathOf(L"protected");
  WriteText(protected_to, "keep");
  SetReadOnly(protected_to);
  // Refused by the read-only check before CopyFileW, so "keep" remains.
  EXPECT_FALSE(CopyFile(from, protected_to));
  EXPECT_EQ("keep", ReadText(protected_to));

  // A failed copy from a missing source leaves no file at the destination.
  EXPECT_FALSE(CopyFile(PathOf(L"missing"), PathOf(L"x")));
  EXPECT_FALSE(PathExists(PathOf(L"x")));
  ASSERT_TRUE(CreateDirectory(PathOf(L"sub")));
  // ".." in either argument is refused before anything is copied.
  EXPECT_FALSE(
      CopyFile(from, root().Append(L"sub").Append(L"..").Append(L"y")));
  EXPECT_FALSE(
      CopyFile(root().Append(L"sub").Append(L"..").Append(L"from"), to));
  EXPECT_FALSE(PathExists(PathOf(L"y")));
  // A 260-character destination is refused and nothing is created there.
  EXPECT_FALSE(CopyFile(from, LongPath(MAX_PATH)));
  EXPECT_FALSE(PathExists(LongPath(MAX_PATH)));
}

TEST_F(FileUtilTest, CopyDirectory) {
  const FilePath from = PathOf(L"from");
  ASSERT_TRUE(CreateDirectory(from.Append(L"sub").Append(L"deeper")));
  WriteText(from.Append(L"a.txt"), "a");
  WriteText(from.Append(L"sub").Append(L"b.txt"), "b");
  WriteText(from.Append(L"sub").Append(L"deeper").Append(L"c.txt"), "c");

  const FilePath flat = PathOf(L"flat");
  // Not recursive: only files are listed, so sub is never created.
  EXPECT_TRUE(CopyDirectory(from, flat, false));
  EXPECT_EQ("a", ReadText(flat.Append(L"a.txt")));
  EXPECT_FALSE(PathExists(flat.Append(L"sub")));

  const FilePath deep = PathOf(L"deep");
  EXPECT_TRUE(CopyDirectory(from, deep, true));
  EXPECT_EQ("a", ReadText(deep.Append(L"a.txt")));
  EXPECT_EQ("b", ReadText(deep.Append(L"sub").Append(L"b.txt")));
  EXPECT_EQ("c",
            ReadText(deep.Append(L"sub").Append(L"deeper").Append(L"c.txt")));
  EXPECT_TRUE(PathExists(from.Append(L"a.txt")));  // The source stays.

  // Into itself or its own sub-folder: refused.
  EXPECT_FALSE(CopyDirectory(from, from.Append(L"sub").Append(L"copy"), true));
  EXPECT_FALSE(PathExists(from.Append(L"sub").Append(L"copy")));
  EXPECT_FALSE(CopyDirectory(from, from, true));
  // Names differ from the folder's only in letter case: still itself.
  EXPECT_FALSE(CopyDirectory(from, PathOf(L"FROM").Append(L"copy"), true));
  EXPECT_FALSE(PathExists(from.Append(L"copy")));
  // The two names fold to the same folder and are refused.
  EXPECT_FALSE(CopyDirectory(PathOf(L"FROM"), from, true));
  // Refused for its ".." component although it names the existing source.
  EXPECT_FALSE(CopyDirectory(root().Append(L"from").Append(L"..").Append(L"from"),
                             PathOf(L"other"), true));
  // The missing source fails before CreateDirectory, so "other" never appears.
  EXPECT_FALSE(CopyDirectory(PathOf(L"missing"), PathOf(L"other"), true));
  EXPECT_FALSE(PathExists(PathOf(L"other")));
}

TEST_F(FileUtilTest, MoveFilesAndFolders) {
  const FilePath from = PathOf(L"from");
  const FilePath to = PathOf(L"to");
  WriteText(from, "data");
  EXPECT_TRUE(Move(from, to));
  EXPECT_FALSE(PathExists(from));
  EXPECT_EQ("data", ReadText(to));

  // Replaces an existing writable file.
  WriteText(from, "new");
  EXPECT_TRUE(Move(from, to));
  EXPECT_EQ("new", ReadText(to));

  // A read-only destination is not replaced; nothing is lost.
  WriteText(from, "newer");
  SetReadOnly(to);
  // Refused before any move, so both files keep their contents.
  EXPECT_FALSE(Move(from, to));
  EXPECT_EQ("newer", ReadText(from));
  EXPECT_EQ("new", ReadText(to));

  // Parent references and long paths are refused before anything moves.
  ASSERT_TRUE(CreateDirectory(PathOf(L"sub")));
  EXPECT_FALSE(Move(from, root().Append(L"sub").Append(L"..").Append(L"x")));
  EXPECT_FALSE(Move(root().Append(L"sub").Append(L"..").Append(L"from"),
                    PathOf(L"x")));
  EXPECT_FALSE(Move(from, LongPath(MAX_PATH)));
  EXPECT_EQ("newer", ReadText(from));
  // The rename fails and the source is not a folder, so no copy fallback runs.
  EXPECT_FALSE(Move(PathOf(L"missing"), PathOf(L"x")));

  const FilePath dir = PathOf(L"dir");
  ASSERT_TRUE(CreateDirectory(dir.Append(L"inner")));
  WriteText(dir.Append(L"inner").Append(L"f"), "f");
  const FilePath moved_dir = PathOf(L"moved_dir");
  // A folder on the same volume is renamed whole with its contents.
  EXPECT_TRUE(Move(dir, moved_dir));
  EXPECT_FALSE(PathExists(dir));
  EXPECT_EQ("f", ReadText(moved_dir.Append(L"inner").Append(L"f")));
}

// A folder that cannot be renamed onto an existing folder is copied into it;
// when the copy fails part way, the source must stay complete.
TEST_F(FileUtilTest, MoveFolderKeepsSourceWhenCopyFails) {
  const FilePath from = PathOf(L"from");
  ASSERT_TRUE(CreateDirectory(from));
  WriteText(from.Append(L"a"), "a");
  WriteText(from.Append(L"b"), "b");
  WriteText(from.Append(L"c"), "c");
  const FilePath to = PathOf(L"to");
  ASSERT_TRUE(CreateDirectory(to));
  WriteText(to.Append(L"b"), "old");
  SetReadOnly(to.Append(L"b"));

  // The folder cannot be renamed onto the existing one, so it is copied; copying b stops on the
  // read-only file. Files may already be in |to|, but the source is never deleted.
  EXPECT_FALSE(Move(from, to));
  EXPECT_EQ("a", ReadText(from.Append(L"a")));
  EXPECT_EQ("b", ReadText(from.Append(L"b")));
  EXPECT_EQ("c", ReadText(from.Append(L"c")));
  EXPECT_EQ("old", ReadText(to.Append(L"b")));

  // Once the obstacle is gone the move completes and removes the source.
  ASSERT_TRUE(DeleteFile(to.Append(L"b"), false));
  // Now the copy overwrites every file, and only then is the source deleted.
  EXPECT_TRUE(Move(from, to));
  EXPECT_FALSE(PathExists(from));
  EXPECT_EQ("a", ReadText(to.Append(L"a")));
  EXPECT_EQ("b", ReadText(to.Append(L"b")));
  EXPECT_EQ("c", ReadText(to.Append(L"c")));
}

TEST_F(FileUtilTest, ReplaceFile) {
  const FilePath from = PathOf(L"from");
  const FilePath to = PathOf(L"to");
  File::Error error = File::FILE_OK;
  WriteText(from, "first");
  // |to| is missing, so MoveFileW alone does the work.
  EXPECT_TRUE(ReplaceFile(from, to, &error));  // |to| did not exist.
  EXPECT_EQ("first", ReadText(to));
  EXPECT_FALSE(PathExists(from));

  WriteText(from, "second");
  // |to| exists, so MoveFileW fails and ReplaceFileW puts |from| in its place.
  EXPECT_TRUE(ReplaceFile(from, to, &error));
  EXPECT_EQ("second", ReadText(to));
  EXPECT_FALSE(PathExists(from));

  // Both calls fail, and |error| is mapped from the last error.
  EXPECT_FALSE(ReplaceFile(PathOf(L"missing"), to, &error));
  EXPECT_NE(File::FILE_OK, error);
  EXPECT_EQ("second", ReadText(to));

  WriteText(from, "third");
  SetReadOnly(to);
  error = File::FILE_OK;
  // Refused before either system call, so both files keep their contents.
  EXPECT_FALSE(ReplaceFile(from, to, &error));
  EXPECT_EQ(File::FILE_ERROR_ACCESS_DENIED, error);
  EXPECT_EQ("second", ReadText(to));
  EXPECT_EQ("third", ReadText(from));

  ASSERT_TRUE(CreateDirectory(PathOf(L"sub")));
  error = File::FILE_OK;
  EXPECT_FALSE(ReplaceFile(from, root().Append(L"sub").Append(L"..").Append(L"x"),
                           &error));
  EXPECT_EQ(File::FILE_ERROR_ACCESS_DENIED, error);
  // A null |error| is accepted; |to| is new, so MoveFileW succeeds.
  EXPECT_TRUE(ReplaceFile(from, PathOf(L"y"), nullptr));
  EXPECT_EQ("third", ReadText(PathOf(L"y")));
}

TEST_F(FileUtilTest, CreateFolders) {
  const FilePath deep = root().Append(L"a").Append(L"b").Append(L"c");
  File::Error error = File::FILE_OK;
  // Missing parents a and b are created first, from the top down.
  EXPECT_TRUE(CreateDirectoryAndGetError(deep, &error));
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_TRUE(CreateDirectory(deep));  // Existing: fine.

  const FilePath file = PathOf(L"file");
  WriteText(file, "x");
  EXPECT_FALSE(CreateDirectoryAndGetError(file, &error));
  EXPECT_EQ(File::FILE_ERROR_NOT_A_DIRECTORY, error);
  error = File::FILE_OK;
  // The walk up reaches "file", which reports NOT_A_DIRECTORY for the whole call.
  EXPECT_FALSE(CreateDirectoryAndGetError(file.Append(L"sub"), &error));
  EXPECT_EQ(File::FILE_ERROR_NOT_A_DIRECTORY, error);
  EXPECT_EQ("x", ReadText(file));

  error = File::FILE_OK;
  // An empty path stops the walk at once with NOT_FOUND.
  EXPECT_FALSE(CreateDirectoryAndGetError(FilePath(), &error));
  EXPECT_EQ(File::FILE_ERROR_NOT_FOUND, error);
  // A drive that does not exist: the walk up ends at its root.
  error = File::FILE_OK;
  // The walk climbs to "Q:\", whose DirName is itself, and fails there; only some error is
  // required.
  EXPECT_FALSE(CreateDirectoryAndGetError(
      FilePath(L"Q:\\no\\such\\drive"), &error));
  EXPECT_NE(File::FILE_OK, error);
}

TEST_F(FileUtilTest, TemporaryFilesAndFolders) {
  FilePath first;
  FilePath second;
  ASSERT_TRUE(CreateTemporaryFileInDir(root(), &first));
  ASSERT_TRUE(CreateTemporaryFileInDir(root(), &second));
  // Each call creates its own file, so the names differ.
  EXPECT_NE(first, second);
  EXPECT_EQ(root(), first.DirName());
  int64_t size = -1;
  EXPECT_TRUE(GetFileSize(first, &size));
  // The file is created empty.
  EXPECT_EQ(0, size);
  // GetTempFileNameW fails in a missing folder.
  EXPECT_FALSE(CreateTemporaryFileInDir(PathOf(L"missing"), &first));
  // 255 characters exceed MAX_PATH - 14 = 246, so the folder is refused.
  EXPECT_FALSE(CreateTemporaryFileInDir(LongPath(MAX_PATH - 5), &first));

  FilePath temp_dir;
  ASSERT_TRUE(GetTempDir(&temp_dir));
  EXPECT_TRUE(DirectoryExists(temp_dir));
  // GetTempDir strips the trailing backslash.
  EXPECT_NE(L'\\', temp_dir.value().back());

  FilePath in_temp;
  ASSERT_TRUE(CreateTemporaryFile(&in_temp));
  EXPECT_TRUE(PathExists(in_temp));
  EXPECT_TRUE(DeleteFile(in_temp, false));

  FilePath dir1;
  FilePath dir2;
  ASSERT_TRUE(CreateTemporaryDirInDir(root(), L"pre", &dir1));
  ASSERT_TRUE(CreateTemporaryDirInDir(root(), L"pre", &dir2));
  // The shared counter gives each folder a different name.
  EXPECT_NE(dir1, dir2);
  EXPECT_TRUE(DirectoryExists(dir1));
  // The name starts with the prefix.
  EXPECT_EQ(0u, dir1.BaseName().value().find(L"pre"));

  FilePath new_temp;
  ASSERT_TRUE(CreateNewTempDirectory(L"x", &new_temp));
  EXPECT_TRUE(DirectoryExists(new_temp));
  EXPECT_TRUE(DeleteFile(new_temp, true));

  EXPECT_FALSE(GetHomeDir().empty());
}

TEST_F(FileUtilTest, CurrentDirectoryAndAbsolutePaths) {
  FilePath old_current;
  ASSERT_TRUE(GetCurrentDirectory(&old_current));
  ASSERT_TRUE(CreateDirectory(PathOf(L"sub")));
  // Changes the folder for the whole process; it is restored below.
  ASSERT_TRUE(SetCurrentDirectory(root()));
  FilePath current;
  EXPECT_TRUE(GetCurrentDirectory(&current));
  // Compared ignoring case, since the system may report a different letter case than the one
  // stored.
  EXPECT_TRUE(FilePath::CompareEqualIgnoreCase(root().value(), current.value()))
      << current.value();
  const FilePath absolute =
      MakeAbsoluteFilePath(FilePath(L"sub\\..\\file.txt"));
  EXPECT_TRUE(FilePath::CompareEqualIgnoreCase(
      PathOf(L"file.txt").value(), absolute.value()))
      << absolute.value();
  EXPECT_FALSE(SetCurrentDirectory(PathOf(L"missing")));
  EXPECT_TRUE(SetCurrentDirectory(old_current));
  // 270 characters exceed _wfullpath's MAX_PATH buffer, so the result is empty.
  EXPECT_TRUE(MakeAbsoluteFilePath(LongPath(MAX_PATH + 10)).empty());
}

}  // namespace
}  // namespace base
