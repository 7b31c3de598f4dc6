#ifndef BASE_FILES_FILE_H_
#define BASE_FILES_FILE_H_

#include <windows.h>

#include <stdint.h>

#include <string>

#include "base/files/file_path.h"
#include "base/time/time.h"
#include "base/win/scoped_handle.h"

namespace base {

// An open file with positional reads and writes. Owns its handle. Failures
// are reported through results and error_details(); nothing throws.
class File {
 public:
  // Open flags. Exactly one of the first five chooses the disposition.
  enum Flags {
    FLAG_OPEN = 1 << 0,            // OPEN_EXISTING
    FLAG_CREATE = 1 << 1,          // CREATE_NEW
    FLAG_OPEN_ALWAYS = 1 << 2,     // OPEN_ALWAYS
    FLAG_CREATE_ALWAYS = 1 << 3,   // CREATE_ALWAYS
    FLAG_OPEN_TRUNCATED = 1 << 4,  // TRUNCATE_EXISTING
    FLAG_READ = 1 << 5,
    FLAG_WRITE = 1 << 6,
    FLAG_APPEND = 1 << 7,  // FILE_APPEND_DATA in place of GENERIC_WRITE.
    FLAG_EXCLUSIVE_READ = 1 << 8,
    FLAG_EXCLUSIVE_WRITE = 1 << 9,
    FLAG_ASYNC = 1 << 10,
    FLAG_TEMPORARY = 1 << 11,
    FLAG_HIDDEN = 1 << 12,
    FLAG_DELETE_ON_CLOSE = 1 << 13,
    FLAG_WRITE_ATTRIBUTES = 1 << 14,
    FLAG_SHARE_DELETE = 1 << 15,
    FLAG_BACKUP_SEMANTICS = 1 << 17,
    FLAG_EXECUTE = 1 << 18,
    FLAG_SEQUENTIAL_SCAN = 1 << 19,
  };

  enum Error {
    FILE_OK = 0,
    FILE_ERROR_FAILED = -1,
    FILE_ERROR_IN_USE = -2,
    FILE_ERROR_EXISTS = -3,
    FILE_ERROR_NOT_FOUND = -4,
    FILE_ERROR_ACCESS_DENIED = -5,
    FILE_ERROR_TOO_MANY_OPENED = -6,
    FILE_ERROR_NO_MEMORY = -7,
    FILE_ERROR_NO_SPACE = -8,
    FILE_ERROR_NOT_A_DIRECTORY = -9,
    FILE_ERROR_INVALID_OPERATION = -10,
    FILE_ERROR_IO = -16,
  };

  struct Info {
    // Fills every field from |data|: a WIN32_FILE_ATTRIBUTE_DATA or a
    // BY_HANDLE_FILE_INFORMATION, which name these members alike.
    template <class FileData>
    void FromFileData(const FileData& data) {
      size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) |
             data.nFileSizeLow;
      is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      is_symbolic_link =
          (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      last_modified = Time::FromFileTime(data.ftLastWriteTime);
      last_accessed = Time::FromFileTime(data.ftLastAccessTime);
      creation_time = Time::FromFileTime(data.ftCreationTime);
    }

    int64_t size = 0;
    bool is_directory = false;
    bool is_symbolic_link = false;
    Time last_modified;
    Time last_accessed;
    Time creation_time;
  };

  File();
  // Opens |path| as |flags| says; see IsValid() and error_details().
  File(const FilePath& path, uint32_t flags);
  // Takes ownership of |handle|.
  explicit File(HANDLE handle);
  explicit File(Error error_details);
  File(File&& other);
  File& operator=(File&& other);
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // A path with a ".." component fails with FILE_ERROR_ACCESS_DENIED.
  void Initialize(const FilePath& path, uint32_t flags);

  bool IsValid() const;
  bool created() const { return created_; }
  bool async() const { return async_; }
  Error error_details() const { return error_details_; }

  HANDLE GetPlatformFile() const;
  // Gives up ownership of the handle.
  HANDLE TakePlatformFile();

  void Close();

  // Reads up to |size| bytes at |offset|. Bytes read, 0 at end of file,
  // -1 on failure. Read and Write also wait for the result on a handle
  // opened with FLAG_ASYNC.
  int Read(int64_t offset, char* data, int size);
  // Writes |size| bytes at |offset|. Bytes written or -1.
  int Write(int64_t offset, const char* data, int size);

  // -1 on failure.
  int64_t GetLength();
  bool SetLength(int64_t length);
  bool Flush();
  bool GetInfo(Info* info);

  static Error OSErrorToFileError(DWORD last_error);
  static Error GetLastFileError();
  static std::string ErrorToString(Error error);

 private:
  void DoInitialize(const FilePath& path, uint32_t flags);
  void SetPlatformFile(HANDLE file);

  win::ScopedHandle file_;
  FilePath tracing_path_;
  Error error_details_;
  bool created_;
  bool async_;
};

}  // namespace base

#endif  // BASE_FILES_FILE_H_
