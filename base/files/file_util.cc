/*
 * Wraps Win32 file calls into the path-level helpers the header declares: existence and info
 * queries, whole-file reads and writes, copy, move, replace, delete, folder creation and temporary
 * names. Most entry points first refuse paths with ".." components or of kMaxPathLength characters
 * or more, then call the system and report failure as false or -1, with the cause left in the
 * thread's last error; FailWith and ScopedLastError keep that error intact across cleanup calls.
 * Wildcard and recursive deletion goes through DeleteByPattern, and Move falls back on
 * DoCopyDirectory then DeleteFile, so they share the copy and delete rules.
 */
#include "base/files/file_util.h"

#include <windows.h>

#include <shlobj.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include "base/files/file_enumerator.h"
#include "base/logging.h"
#include "base/strings/pattern.h"

namespace base {

namespace {

// Requests every kind of sharing, so this handle can open alongside others however they access the
// path and does not block them while it is held.
const DWORD kFileShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A path of exactly 260 characters (MAX_PATH) already counts as long; 259 passes. Callers that
// check this refuse before touching the file system.
bool IsLongPath(const FilePath& path) {
  return path.value().length() >= kMaxPathLength;
}

// Restores the thread's last error when it goes out of scope.
class ScopedLastError {
 public:
  // Captures whatever last error is current at construction.
  ScopedLastError() : error_(::GetLastError()) {}
  // Or a chosen value: passing ERROR_SUCCESS leaves the last error cleared on every return path.
  explicit ScopedLastError(DWORD error) : error_(error) {}
  ScopedLastError(const ScopedLastError&) = delete;
  ScopedLastError& operator=(const ScopedLastError&) = delete;
  ~ScopedLastError() { ::SetLastError(error_); }

 private:
  // Value written back by the destructor.
  DWORD error_;
};

// Closes |file| without changing the thread's last error.
void CloseKeepingLastError(HANDLE file) {
  // CloseHandle can overwrite the last error left by the failed read or write; restoring it lets
  // callers see the real cause.
  ScopedLastError keep_error;
  ::CloseHandle(file);
}

// Opens |path| unshared with |access| and |disposition| and writes all |size|
// bytes. Each failure is logged at verbose level 1 and leaves the failing
// call's error as the thread's last error.
bool WriteWholeFile(const FilePath& path,
                    DWORD access,
                    DWORD disposition,
                    const char* data,
                    int size) {
  // Checked before CreateFileW, so a negative size never truncates an existing file under
  // CREATE_ALWAYS.
  if (size < 0)
    return false;
  // Share mode 0: no other handle can open the file while it is being written.
  HANDLE file = ::CreateFileW(path.value().c_str(), access, 0, nullptr,
                              disposition, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    VLOG(1) << "CreateFile failed for path " << path;
    return false;
  }
  DWORD written = 0;
  // size is non-negative here, so the DWORD cast keeps its value.
  const BOOL ok =
      ::WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseKeepingLastError(file);
  // A successful call that wrote fewer bytes still fails; written never exceeds size, so the int
  // cast holds.
  if (ok && static_cast<int>(written) == size)
    return true;
  if (!ok)
    VLOG(1) << "Writing file " << path << " failed";
  else
    VLOG(1) << "Only wrote " << written << " out of " << size
            << " byte(s) to " << path;
  return false;
}

// Fails with |error| as the thread's last error.
bool FailWith(DWORD error) {
  ::SetLastError(error);
  return false;
}

// The second code also covers a missing parent folder, as in "missing\deeper".
bool IsMissingError(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// Uppercases in place with the system's case mapping so comparisons ignore letter case; an empty
// string is returned unchanged.
FilePath::StringType FoldCase(FilePath::StringType text) {
  if (!text.empty())
    ::CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

// Whether |name| matches the wildcard |pattern| as file names do: letters
// ignore case, and a trailing ".*" also matches a name without extension.
// The file system's own search also matches 8.3 short names, so every name
// it returns is checked again here.
bool NameMatchesPattern(const FilePath::StringType& name,
                        const FilePath::StringType& pattern) {
  const FilePath::StringType folded_name = FoldCase(name);
  const FilePath::StringType folded_pattern = FoldCase(pattern);
  if (MatchPattern(folded_name, folded_pattern))
    return true;
  // Example: pattern "README.*" and name "readme": folded "README" has no dot, so "README." is
  // tested against the pattern and matches. A name that already has a dot gets only the first
  // MatchPattern.
  const size_t n = folded_pattern.size();
  return n >= 2 && folded_pattern.compare(n - 2, 2, L".*") == 0 &&
         folded_name.find(L'.') == FilePath::StringType::npos &&
         MatchPattern(folded_name + L".", folded_pattern);
}

// True when the bit is already clear; otherwise writes back the same attributes minus read-only,
// because deleting a read-only file or removing a read-only folder is refused by the system.
bool ClearReadOnly(const FilePath& path, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_READONLY))
    return true;
  return ::SetFileAttributesW(path.value().c_str(),
                              attributes & ~FILE_ATTRIBUTE_READONLY) != FALSE;
}

// Deletes the entries of |folder| whose names match |pattern|. Sub-folders
// are deleted with their contents only when |recursive|; a folder that is a
// reparse point (junction, link) is removed without touching its target.
// Stops at the first failure.
bool DeleteByPattern(const FilePath& folder,
                     const FilePath::StringType& pattern,
                     bool recursive) {
  // Lists one level only; the pattern given to the enumerator is a first filter that
  // NameMatchesPattern then narrows.
  FileEnumerator traversal(folder, false,
                           FileEnumerator::FILES | FileEnumerator::DIRECTORIES,
                           pattern);
  for (FilePath current = traversal.Next(); !current.empty();
       current = traversal.Next()) {
    // Drops extra hits of the system search, e.g. "gamma.tmpx" found by "*.tmp" through its short
    // name.
    if (!NameMatchesPattern(current.BaseName().value(), pattern))
      continue;
    const DWORD attributes = traversal.GetInfo().dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      // Not recursive: matching folders are skipped and keep their contents.
      if (!recursive)
        continue;
      if (!ClearReadOnly(current, attributes))
        return false;
      // Contents go first because RemoveDirectoryW only removes an empty folder; a reparse point
      // is removed directly so the walk never enters its target.
      if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
          !DeleteByPattern(current, L"*", true)) {
        return false;
      }
      if (!::RemoveDirectoryW(current.value().c_str()))
        return false;
    } else {
      if (!ClearReadOnly(current, attributes))
        return false;
      if (!::DeleteFileW(current.value().c_str()))
        return false;
    }
  }
  // Also reached when the folder is missing or nothing matches, e.g. "missing\*.tmp".
  return true;
}

// Refuses what Windows refuses but some file systems let through: replacing
// a read-only file.
bool IsReadOnlyFile(const FilePath& path) {
  // INVALID_FILE_ATTRIBUTES (missing or unreadable) counts as not read-only and leaves the
  // decision to the following call.
  const DWORD attributes = ::GetFileAttributesW(path.value().c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         (attributes & FILE_ATTRIBUTE_READONLY);
}

// Checks run before the copy in this order, so a refused call changes nothing on disk.
bool DoCopyFile(const FilePath& from, const FilePath& to) {
  if (from.ReferencesParent() || to.ReferencesParent())
    return FailWith(ERROR_ACCESS_DENIED);
  if (IsLongPath(from) || IsLongPath(to))
    return FailWith(ERROR_FILENAME_EXCED_RANGE);
  if (IsReadOnlyFile(to))
    return FailWith(ERROR_ACCESS_DENIED);
  // Recorded before copying so the cleanup below deletes only a file this call created, never one
  // that was already there.
  const bool existed =
      ::GetFileAttributesW(to.value().c_str()) != INVALID_FILE_ATTRIBUTES;
  if (!::CopyFileW(from.value().c_str(), to.value().c_str(), FALSE)) {
    // A copy cut short (a full disk) leaves its partial file under Wine, and
    // may on Windows: a file this call made goes again.
    if (!existed) {
      // Keeps CopyFileW's error through the DeleteFileW call.
      ScopedLastError keep_error;
      ::DeleteFileW(to.value().c_str());
    }
    return false;
  }

  // The copy keeps the source's attributes; it must be writable.
  ScopedLastError keep_error(ERROR_SUCCESS);
  // Attributes are re-read from the destination; a failure to clear read-only is not reported, and
  // the scoped value leaves the last error as ERROR_SUCCESS.
  const DWORD attributes = ::GetFileAttributesW(to.value().c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES)
    ClearReadOnly(to, attributes);
  return true;
}

bool DoCopyDirectory(const FilePath& from, const FilePath& to, bool recursive) {
  if (from.ReferencesParent() || to.ReferencesParent())
    return FailWith(ERROR_ACCESS_DENIED);
  if (IsLongPath(from) || IsLongPath(to))
    return FailWith(ERROR_FILENAME_EXCED_RANGE);

  // A missing source fails here with the query's error, before any folder is created.
  const DWORD attributes = ::GetFileAttributesW(from.value().c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return false;
  // A plain file source is copied on its own.
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return DoCopyFile(from, to);

  // A folder copied into itself would grow while being walked. Names that
  // differ only in letter case are the same folder.
  const FilePath folded_from(FoldCase(from.StripTrailingSeparators().value()));
  // Example: "C:\T\from" and "C:\T\FROM\copy" fold to "C:\T\FROM" and "C:\T\FROM\COPY"; IsParent
  // holds, so the call is refused. Stripping separators makes "from\" equal "from".
  const FilePath folded_to(FoldCase(to.StripTrailingSeparators().value()));
  if (folded_from == folded_to || folded_from.IsParent(folded_to))
    return FailWith(ERROR_INVALID_PARAMETER);

  // Also succeeds when |to| already exists as a folder, so the copy merges into it; MoveUnsafe
  // depends on this.
  if (!CreateDirectory(to))
    return false;

  // Without |recursive| only top-level files are listed; sub-folders are neither created nor
  // entered.
  int file_types = FileEnumerator::FILES;
  if (recursive)
    file_types |= FileEnumerator::DIRECTORIES;
  FileEnumerator traversal(from, recursive, file_types);
  for (FilePath current = traversal.Next(); !current.empty();
       current = traversal.Next()) {
    FilePath target = to;
    // Maps the part of |current| below |from| onto |to|, e.g. from\sub\b.txt becomes to\sub\b.txt.
    if (!from.AppendRelativePath(current, &target))
      return FailWith(ERROR_INVALID_PARAMETER);
    if (traversal.GetInfo().dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!CreateDirectory(target))
        return false;
    } else if (!DoCopyFile(current, target)) {
      return false;
    }
  }
  return true;
}

// Has no ".." check of its own; Move makes it before calling.
bool MoveUnsafe(const FilePath& from, const FilePath& to) {
  if (IsLongPath(from) || IsLongPath(to))
    return FailWith(ERROR_FILENAME_EXCED_RANGE);
  if (IsReadOnlyFile(to))
    return FailWith(ERROR_ACCESS_DENIED);

  // REPLACE_EXISTING lets a file replace a file; COPY_ALLOWED lets a file cross volumes.
  if (::MoveFileExW(from.value().c_str(), to.value().c_str(),
                    MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING)) {
    return true;
  }

  // A folder that cannot be moved (another volume) is copied; the source is
  // deleted only after the whole copy succeeded.
  const DWORD first_error = ::GetLastError();
  // Reached e.g. when a folder meets an existing folder at |to|. DeleteFile(from, true) runs only
  // after every file was copied, so a failed copy keeps the whole source; a file source is not
  // retried.
  if (DirectoryExists(from) && DoCopyDirectory(from, to, true) &&
      DeleteFile(from, true)) {
    return true;
  }
  // Reports the rename's error rather than any later copy or delete error.
  return FailWith(first_error);
}

}  // namespace

bool PathExists(const FilePath& path) {
  // Any failed attribute query gives false, not only a missing path.
  return ::GetFileAttributesW(path.value().c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool DirectoryExists(const FilePath& path) {
  const DWORD attributes = ::GetFileAttributesW(path.value().c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathIsWritable(const FilePath& path) {
  // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder; FILE_ADD_FILE asks for the right to
  // create files in it, and OPEN_EXISTING makes a missing path fail. The handle only probes access
  // and is closed at once.
  HANDLE dir = ::CreateFileW(path.value().c_str(), FILE_ADD_FILE,
                             kFileShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (dir == INVALID_HANDLE_VALUE)
    return false;
  ::CloseHandle(dir);
  return true;
}

bool GetFileInfo(const FilePath& path, File::Info* info) {
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  // Standard attribute data is read by path, with no handle opened.
  if (!::GetFileAttributesExW(path.value().c_str(), GetFileExInfoStandard,
                              &attributes)) {
    return false;
  }
  info->FromFileData(attributes);
  return true;
}

bool GetFileSize(const FilePath& path, int64_t* file_size) {
  File::Info info;
  // On failure |file_size| is left unwritten.
  if (!GetFileInfo(path, &info))
    return false;
  *file_size = info.size;
  return true;
}

int ReadFile(const FilePath& path, char* data, int max_size) {
  if (max_size < 0)
    return -1;
  // Read and write sharing lets the file be read while another handle writes it.
  HANDLE file = ::CreateFileW(path.value().c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return -1;
  DWORD read = 0;
  // One read call: the result may be shorter than |max_size| at end of file, and 0 for an empty
  // file.
  const BOOL ok =
      ::ReadFile(file, data, static_cast<DWORD>(max_size), &read, nullptr);
  CloseKeepingLastError(file);
  // |read| never exceeds |max_size|, so it fits in an int.
  return ok ? static_cast<int>(read) : -1;
}

bool ReadFileToString(const FilePath& path, std::string* contents) {
  // The largest size_t as limit means no practical cap.
  return ReadFileToStringWithMaxSize(path, contents,
                                     std::numeric_limits<size_t>::max());
}

bool ReadFileToStringWithMaxSize(const FilePath& path,
                                 std::string* contents,
                                 size_t max_size) {
  // Cleared before any check so each early failure leaves it empty.
  if (contents)
    contents->clear();
  if (path.ReferencesParent())
    return false;
  FILE* file = _wfopen(path.value().c_str(), L"rb");
  if (!file)
    return false;

  // 64 KiB chunks, kept on the heap.
  const size_t kBufferSize = 1 << 16;
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);
  size_t size = 0;
  size_t len;
  bool read_status = true;
  while ((len = fread(buffer.get(), 1, kBufferSize, file)) > 0) {
    // Appends only what still fits; |max_size - size| never wraps because |size| grows only while
    // the chunk fits.
    if (contents)
      contents->append(buffer.get(), std::min(len, max_size - size));
    // Example: a 100-byte file with max_size 10 reads len 100, appends 10, and since 10 < 100
    // fails. With max_size 100, 100 < 100 is false, size becomes 100, the next fread returns 0 and
    // the call succeeds.
    if (max_size - size < len) {
      read_status = false;
      break;
    }
    size += len;
  }
  // The loop ends on end of file or on a read error; ferror tells them apart.
  read_status = read_status && !ferror(file);
  fclose(file);
  return read_status;
}

int WriteFile(const FilePath& path, const char* data, int size) {
  // WriteWholeFile already refused negative sizes and short writes, so |size| is the byte count on
  // success.
  return WriteWholeFile(path, GENERIC_WRITE, CREATE_ALWAYS, data, size) ? size
                                                                         : -1;
}

bool AppendToFile(const FilePath& path, const char* data, int size) {
  // FILE_APPEND_DATA puts each write at the end; OPEN_EXISTING makes a missing file fail rather
  // than be created.
  return WriteWholeFile(path, FILE_APPEND_DATA, OPEN_EXISTING, data, size);
}

bool CopyFile(const FilePath& from, const FilePath& to) {
  return DoCopyFile(from, to);
}

bool CopyDirectory(const FilePath& from, const FilePath& to, bool recursive) {
  return DoCopyDirectory(from, to, recursive);
}

bool Move(const FilePath& from, const FilePath& to) {
  if (from.ReferencesParent() || to.ReferencesParent())
    return FailWith(ERROR_ACCESS_DENIED);
  return MoveUnsafe(from, to);
}

bool ReplaceFile(const FilePath& from, const FilePath& to, File::Error* error) {
  if (from.ReferencesParent() || to.ReferencesParent()) {
    if (error)
      *error = File::FILE_ERROR_ACCESS_DENIED;
    return FailWith(ERROR_ACCESS_DENIED);
  }
  // Refused before any rename, so a read-only target keeps its contents.
  if (IsReadOnlyFile(to)) {
    if (error)
      *error = File::FILE_ERROR_ACCESS_DENIED;
    return FailWith(ERROR_ACCESS_DENIED);
  }
  // MoveFileW succeeds when |to| does not exist yet.
  if (::MoveFileW(from.value().c_str(), to.value().c_str()))
    return true;
  // ReplaceFileW takes the file being replaced first and its replacement second, the reverse of
  // this function's order; attribute and ACL merge errors are ignored.
  if (::ReplaceFileW(to.value().c_str(), from.value().c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
    return true;
  }
  // Mapped from ReplaceFileW's last error.
  if (error)
    *error = File::GetLastFileError();
  return false;
}

bool DeleteFile(const FilePath& path, bool recursive) {
  // An empty path counts as deleted without any system call.
  if (path.empty())
    return true;
  if (IsLongPath(path))
    return FailWith(ERROR_FILENAME_EXCED_RANGE);
  if (path.ReferencesParent())
    return FailWith(ERROR_ACCESS_DENIED);

  const FilePath::StringType base_name = path.BaseName().value();
  // Only the base name is searched for wildcards: "C:\d\*.tmp" deletes matches in "C:\d".
  if (base_name.find_first_of(L"*?") != FilePath::StringType::npos)
    return DeleteByPattern(path.DirName(), base_name, recursive);

  const DWORD attributes = ::GetFileAttributesW(path.value().c_str());
  // A missing file or missing parent counts as deleted; any other query error fails.
  if (attributes == INVALID_FILE_ATTRIBUTES)
    return IsMissingError(::GetLastError());
  // Cleared for folders too, before either removal call.
  if (!ClearReadOnly(path, attributes))
    return false;

  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
    return ::DeleteFileW(path.value().c_str()) != FALSE;

  // Not recursive: a non-empty folder keeps its contents and RemoveDirectoryW fails.
  if (recursive && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      !DeleteByPattern(path, L"*", true)) {
    return false;
  }
  return ::RemoveDirectoryW(path.value().c_str()) != FALSE;
}

bool DeleteFileAfterReboot(const FilePath& path) {
  if (IsLongPath(path))
    return FailWith(ERROR_FILENAME_EXCED_RANGE);
  if (path.ReferencesParent())
    return FailWith(ERROR_ACCESS_DENIED);
  // A null new name with DELAY_UNTIL_REBOOT registers a deletion instead of a move; nothing is
  // removed now.
  return ::MoveFileExW(path.value().c_str(), nullptr,
                       MOVEFILE_DELAY_UNTIL_REBOOT |
                           MOVEFILE_REPLACE_EXISTING) != FALSE;
}

bool CreateDirectory(const FilePath& path) {
  return CreateDirectoryAndGetError(path, nullptr);
}

bool CreateDirectoryAndGetError(const FilePath& path, File::Error* error) {
  const DWORD attributes = ::GetFileAttributesW(path.value().c_str());
  // An existing folder succeeds; an existing file fails with NOT_A_DIRECTORY.
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
      return true;
    if (error)
      *error = File::FILE_ERROR_NOT_A_DIRECTORY;
    return FailWith(ERROR_FILE_EXISTS);
  }

  const FilePath parent_path = path.DirName();
  // The walk up stops at an empty path or a root whose DirName is itself, e.g. "Q:\" on an absent
  // drive, giving NOT_FOUND.
  if (path.empty() || parent_path.value() == path.value()) {
    if (error)
      *error = File::FILE_ERROR_NOT_FOUND;
    return FailWith(ERROR_PATH_NOT_FOUND);
  }
  // Parents are created first, top down. "file\sub" gets NOT_A_DIRECTORY from the check on "file".
  if (!CreateDirectoryAndGetError(parent_path, error))
    return false;

  if (::CreateDirectoryW(path.value().c_str(), nullptr))
    return true;
  const DWORD error_code = ::GetLastError();
  // ERROR_ALREADY_EXISTS alone could also mean a file appeared meanwhile; DirectoryExists tells
  // the two apart.
  if (error_code == ERROR_ALREADY_EXISTS && DirectoryExists(path)) {
    // Another thread or process made it first.
    return true;
  }
  if (error)
    *error = File::OSErrorToFileError(error_code);
  return FailWith(error_code);
}

bool IsDirectoryEmpty(const FilePath& dir) {
  FileEnumerator files(dir, false,
                       FileEnumerator::FILES | FileEnumerator::DIRECTORIES);
  // A missing folder lists nothing and counts as empty too.
  return files.Next().empty();
}

bool CreateTemporaryFileInDir(const FilePath& dir, FilePath* temp_file) {
  // GetTempFileNameW writes up to MAX_PATH characters: the folder plus a
  // 14-character name.
  if (dir.value().length() > MAX_PATH - 14)
    return FailWith(ERROR_FILENAME_EXCED_RANGE);
  wchar_t temp_name[MAX_PATH + 1];
  // An empty prefix and unique 0 make the system pick a number and create the empty file, so the
  // name is reserved once this returns.
  if (!::GetTempFileNameW(dir.value().c_str(), L"", 0, temp_name))
    return false;

  wchar_t long_temp_name[MAX_PATH + 1];
  // Expands 8.3 components. 0 means failure and a value above MAX_PATH means the buffer was too
  // small; either way the short name is kept.
  const DWORD long_name_len =
      ::GetLongPathNameW(temp_name, long_temp_name, MAX_PATH);
  if (long_name_len == 0 || long_name_len > MAX_PATH) {
    *temp_file = FilePath(temp_name);
    return true;
  }
  *temp_file = FilePath(FilePath::StringType(long_temp_name, long_name_len));
  return true;
}

bool CreateTemporaryFile(FilePath* path) {
  FilePath temp_dir;
  return GetTempDir(&temp_dir) && CreateTemporaryFileInDir(temp_dir, path);
}

bool CreateTemporaryDirInDir(const FilePath& base_dir,
                             const FilePath::StringType& prefix,
                             FilePath* new_dir) {
  // Shared by every call in the process; InterlockedIncrement gives each attempt its own count
  // even across threads.
  static volatile LONG s_counter = 0;
  for (int attempt = 0; attempt < 50; ++attempt) {
    const LONG count = ::InterlockedIncrement(&s_counter);
    FilePath::StringType name = prefix;
    // Example: prefix "pre", process 1234, tick count 5678 and count 3 give "pre1234_5678_3".
    name += std::to_wstring(::GetCurrentProcessId()) + L"_" +
            std::to_wstring(::GetTickCount()) + L"_" + std::to_wstring(count);
    const FilePath path = base_dir.Append(name);
    if (::CreateDirectoryW(path.value().c_str(), nullptr)) {
      *new_dir = path;
      return true;
    }
    // Only a name collision retries; any other error fails at once, and 50 collisions in a row
    // give false.
    if (::GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
  }
  return false;
}

bool CreateNewTempDirectory(const FilePath::StringType& prefix,
                            FilePath* new_temp_path) {
  FilePath system_temp_dir;
  return GetTempDir(&system_temp_dir) &&
         CreateTemporaryDirInDir(system_temp_dir, prefix, new_temp_path);
}

bool GetTempDir(FilePath* path) {
  wchar_t temp_path[MAX_PATH + 1];
  // Returns the length without the terminator; 0 is an error and a value of MAX_PATH or more is
  // the size a larger buffer would need. The trailing backslash is stripped below.
  const DWORD path_len = ::GetTempPathW(MAX_PATH, temp_path);
  if (path_len >= MAX_PATH || path_len == 0)
    return false;
  *path = FilePath(FilePath::StringType(temp_path, path_len))
              .StripTrailingSeparators();
  return true;
}

FilePath GetHomeDir() {
  wchar_t result[MAX_PATH];
  if (SUCCEEDED(::SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr,
                                   SHGFP_TYPE_CURRENT, result)) &&
      result[0]) {
    return FilePath(result);
  }
  FilePath temp;
  if (GetTempDir(&temp))
    return temp;
  // Last fallback when neither folder is available.
  return FilePath(L"C:\\");
}

bool GetCurrentDirectory(FilePath* dir) {
  wchar_t system_buffer[MAX_PATH];
  const DWORD len = ::GetCurrentDirectoryW(MAX_PATH, system_buffer);
  // Same convention: MAX_PATH or more means the buffer was too small.
  if (len == 0 || len >= MAX_PATH)
    return false;
  *dir = FilePath(FilePath::StringType(system_buffer, len))
             .StripTrailingSeparators();
  return true;
}

bool SetCurrentDirectory(const FilePath& directory) {
  return ::SetCurrentDirectoryW(directory.value().c_str()) != FALSE;
}

FilePath MakeAbsoluteFilePath(const FilePath& input) {
  wchar_t file_path[MAX_PATH];
  // _wfullpath also collapses "." and ".." and returns null when the result needs more than
  // MAX_PATH characters.
  if (!_wfullpath(file_path, input.value().c_str(), MAX_PATH))
    return FilePath();
  return FilePath(file_path);
}

}  // namespace base
