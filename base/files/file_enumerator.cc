/*
 * Walks folders depth-first, using a stack of pending folders and keeping at most one Win32 find
 * handle open at a time. Next() pops a folder, starts a search in it and returns one matching
 * entry per call. When recursion is on, folders met along the way are pushed for later. The
 * pattern is cleared as soon as the first search ends, so it filters the root alone. GetInfo()
 * hands out the find data of the entry Next() last returned, or a zeroed record when there is
 * none.
 */
#include "base/files/file_enumerator.h"

#include <string.h>

namespace base {

namespace {

// FindFirstFileExW's basic information and large fetch exist from Windows 7.
bool IsWindows7OrLater() {
  // Worked out once; the function-local static keeps the answer for every later call.
  static const bool is_win7 = [] {
    OSVERSIONINFOEXW version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    version.dwMajorVersion = 6;
    version.dwMinorVersion = 1;
    DWORDLONG mask = 0;
    mask = ::VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = ::VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    return ::VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION,
                                mask) != FALSE;
  }();
  return is_win7;
}

const WIN32_FIND_DATAW& EmptyFindData() {
  // Zero-initialized, so cFileName is an empty string and every attribute and size field is 0.
  static const WIN32_FIND_DATAW empty = {};
  return empty;
}

}  // namespace

FileEnumerator::FileEnumerator(const FilePath& root_path,
                               bool recursive,
                               int file_type)
    : FileEnumerator(root_path, recursive, file_type, FilePath::StringType()) {}

FileEnumerator::FileEnumerator(const FilePath& root_path,
                               bool recursive,
                               int file_type,
                               const FilePath::StringType& pattern)
    : has_find_data_(false),
      find_data_(),
      find_handle_(INVALID_HANDLE_VALUE),
      root_path_(root_path),
      recursive_(recursive),
      file_type_(file_type),
      pattern_(pattern) {
  pending_paths_.push_back(root_path);
}

FileEnumerator::~FileEnumerator() {
  CloseFind();
}

void FileEnumerator::CloseFind() {
  if (find_handle_ != INVALID_HANDLE_VALUE)
    ::FindClose(find_handle_);
  // Reset so that Next() sees the search as finished and the destructor does not close the handle
  // a second time.
  find_handle_ = INVALID_HANDLE_VALUE;
}

const WIN32_FIND_DATAW& FileEnumerator::GetInfo() const {
  return has_find_data_ ? find_data_ : EmptyFindData();
}

FilePath FileEnumerator::Next() {
  for (;;) {
    if (find_handle_ == INVALID_HANDLE_VALUE) {
      has_find_data_ = false;
      if (pending_paths_.empty())
        return FilePath();
      // Last in, first out: the folder pushed most recently is searched next, so the walk goes
      // deep before wide.
      root_path_ = pending_paths_.back();
      pending_paths_.pop_back();

      const FilePath src =
          root_path_.Append(pattern_.empty() ? FilePath::StringType(L"*")
                                             : pattern_);
      if (IsWindows7OrLater()) {
        find_handle_ = ::FindFirstFileExW(
            src.value().c_str(), FindExInfoBasic, &find_data_,
            FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
      } else {
        find_handle_ = ::FindFirstFileW(src.value().c_str(), &find_data_);
      }
      // A folder that is missing, unreadable or holds no match is skipped; a missing root ends the
      // walk with nothing found.
      if (find_handle_ == INVALID_HANDLE_VALUE) {
        // Only the root is searched with the pattern.
        pattern_.clear();
        continue;
      }
    } else if (!::FindNextFileW(find_handle_, &find_data_)) {
      CloseFind();
      has_find_data_ = false;
      pattern_.clear();
      continue;
    }
    has_find_data_ = true;

    const wchar_t* name = find_data_.cFileName;
    if (wcscmp(name, L".") == 0)
      continue;
    const bool is_dot_dot = wcscmp(name, L"..") == 0;
    if (is_dot_dot && !(file_type_ & INCLUDE_DOT_DOT))
      continue;

    // Built from the folder being searched, which may be a sub-folder popped earlier rather than
    // the caller's root.
    const FilePath current = root_path_.Append(FilePath::StringType(name));
    if (find_data_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // ".." would walk back up for ever; reparse points lead elsewhere.
      if (recursive_ && !is_dot_dot &&
          !(find_data_.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        pending_paths_.push_back(current);
      }
      // A folder is queued even when DIRECTORIES is not set, so the files below it are still
      // found.
      if (file_type_ & DIRECTORIES)
        return current;
    } else if (file_type_ & FILES) {
      return current;
    }
  }
}

}  // namespace base
