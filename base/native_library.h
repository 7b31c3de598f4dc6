// Loading libraries (DLLs) by path.

#ifndef BASE_NATIVE_LIBRARY_H_
#define BASE_NATIVE_LIBRARY_H_

#include <windows.h>

#include <string>

#include "base/files/file_path.h"

namespace base {

typedef HMODULE NativeLibrary;

struct NativeLibraryLoadError {
  // GetLastError() of the failed load.
  DWORD code = 0;

  std::string ToString() const;
};

// LoadLibraryW on |library_path|. While it loads, the current directory is
// the library's folder, so that libraries next to it are found too. On
// failure returns null and, when |error| is not null, stores the error.
NativeLibrary LoadNativeLibrary(const FilePath& library_path,
                                NativeLibraryLoadError* error);

void UnloadNativeLibrary(NativeLibrary library);

// GetProcAddress; null when |library| has no such export.
void* GetFunctionPointerFromNativeLibrary(NativeLibrary library,
                                          const char* name);

// Owns a loaded library and unloads it when destroyed.
class ScopedNativeLibrary {
 public:
  ScopedNativeLibrary();
  // Takes ownership of |library| (may be null).
  explicit ScopedNativeLibrary(NativeLibrary library);
  // Loads |library_path| (see LoadNativeLibrary).
  explicit ScopedNativeLibrary(const FilePath& library_path);
  ScopedNativeLibrary(const ScopedNativeLibrary&) = delete;
  ScopedNativeLibrary& operator=(const ScopedNativeLibrary&) = delete;
  ~ScopedNativeLibrary();

  bool is_valid() const { return library_ != nullptr; }
  NativeLibrary get() const { return library_; }

  // Null when not loaded or when the export is missing.
  void* GetFunctionPointer(const char* function_name) const;

  // Unloads what is held and takes ownership of |library|.
  void Reset(NativeLibrary library);

  // Gives up ownership without unloading.
  NativeLibrary Release();

 private:
  NativeLibrary library_;
};

}  // namespace base

#endif  // BASE_NATIVE_LIBRARY_H_
