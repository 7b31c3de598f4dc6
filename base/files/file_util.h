#ifndef BASE_FILES_FILE_UTIL_H_
#define BASE_FILES_FILE_UTIL_H_

// <windows.h> first: several names below (DeleteFile, CopyFile,
// CreateDirectory, ...) are Win32 macros, and every user must see the same
// spelling of them.
#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "base/files/file.h"
#include "base/files/file_path.h"

namespace base {

// Paths of this many characters or more are refused by the operations that
// say so.
const size_t kMaxPathLength = MAX_PATH;

bool PathExists(const FilePath& path);
bool DirectoryExists(const FilePath& path);
// Whether a file can be added to |path| (a folder) or |path| can be written.
bool PathIsWritable(const FilePath& path);

bool GetFileInfo(const FilePath& path, File::Info* info);
bool GetFileSize(const FilePath& path, int64_t* file_size);

// Reads up to |max_size| bytes from the start of |path|. Bytes read or -1.
int ReadFile(const FilePath& path, char* data, int max_size);

// Reads the whole file into |contents| (cleared first; may be null to just
// test readability). Refuses a path with a ".." component. False on a read
// error or when the file is larger than |max_size|; the first |max_size|
// bytes then stay in |contents|.
bool ReadFileToString(const FilePath& path, std::string* contents);
bool ReadFileToStringWithMaxSize(const FilePath& path,
                                 std::string* contents,
                                 size_t max_size);

// Creates or truncates |path| and writes |size| bytes. Bytes written, or -1
// on failure or a short write.
int WriteFile(const FilePath& path, const char* data, int size);
// Appends to an existing file.
bool AppendToFile(const FilePath& path, const char* data, int size);

// Copies one file, replacing |to|; the copy is not read-only. Refuses ".."
// components and long paths. A copy that fails leaves no new file at |to|,
// and the thread's last error is the copy's.
bool CopyFile(const FilePath& from, const FilePath& to);
// Copies the files of folder |from| (and its sub-folders when |recursive|)
// into |to|. Refuses ".." components.
bool CopyDirectory(const FilePath& from, const FilePath& to, bool recursive);

// Moves a file or folder, replacing |to|. Refuses ".." components and long
// paths. A folder that cannot be moved is copied, and the source deleted only
// after the whole copy succeeded.
bool Move(const FilePath& from, const FilePath& to);

// Replaces |to| with |from|. Refuses ".." components. On failure stores the
// mapped error in |error| (may be null).
bool ReplaceFile(const FilePath& from, const FilePath& to, File::Error* error);

// Deletes a file, or a folder (with its contents when |recursive|). A base
// name with '*' or '?' deletes the matching entries of its folder. An empty
// or missing path counts as deleted. Long paths and ".." components are
// refused.
bool DeleteFile(const FilePath& path, bool recursive);
// Schedules |path| for deletion at the next reboot.
bool DeleteFileAfterReboot(const FilePath& path);

// Creates |path| and any missing parents. An existing folder succeeds.
bool CreateDirectory(const FilePath& path);
bool CreateDirectoryAndGetError(const FilePath& path, File::Error* error);

// Whether |dir| holds no entries.
bool IsDirectoryEmpty(const FilePath& dir);

// Creates a unique empty file in |dir| and returns its path.
bool CreateTemporaryFileInDir(const FilePath& dir, FilePath* temp_file);
// Same in the temporary folder.
bool CreateTemporaryFile(FilePath* path);
// Creates a unique new folder in |base_dir| whose name starts with |prefix|.
bool CreateTemporaryDirInDir(const FilePath& base_dir,
                             const FilePath::StringType& prefix,
                             FilePath* new_dir);
// Same in the temporary folder.
bool CreateNewTempDirectory(const FilePath::StringType& prefix,
                            FilePath* new_temp_path);

// The temporary folder without trailing separators.
bool GetTempDir(FilePath* path);
// The user's profile folder; else the temporary folder; else "C:\".
FilePath GetHomeDir();

bool GetCurrentDirectory(FilePath* path);
bool SetCurrentDirectory(const FilePath& path);

// The absolute form of |input|; the empty path on failure.
FilePath MakeAbsoluteFilePath(const FilePath& input);

}  // namespace base

#endif  // BASE_FILES_FILE_UTIL_H_
