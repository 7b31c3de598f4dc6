/*
 * Loads, queries and unloads Windows DLLs by wrapping LoadLibraryW, GetProcAddress and
 * FreeLibrary. During a load the process's current directory is switched to the library's folder,
 * so libraries next to it resolve, and it is restored afterwards. ScopedNativeLibrary owns one
 * module handle and frees it on Reset or destruction unless Release hands it off.
 */
#include "base/native_library.h"

#include "base/files/file_util.h"
#include "base/strings/stringprintf.h"

namespace base {

std::string NativeLibraryLoadError::ToString() const {
  // The code in decimal, e.g. "126" for ERROR_MOD_NOT_FOUND.
  return StringPrintf("%lu", code);
}

NativeLibrary LoadNativeLibrary(const FilePath& library_path,
                                NativeLibraryLoadError* error) {
  // Libraries that this one needs are looked for in the current directory
  // too: make that the library's folder for the load.
  bool restore_directory = false;
  FilePath current_directory;
  if (GetCurrentDirectory(&current_directory)) {
    const FilePath library_directory = library_path.DirName();
    if (!library_directory.empty()) {
      SetCurrentDirectory(library_directory);
      restore_directory = true;
    }
  }

  HMODULE module = ::LoadLibraryW(library_path.value().c_str());
  // The error is read right after the load, before SetCurrentDirectory can overwrite it.
  const DWORD load_error = module ? 0 : ::GetLastError();

  // Restored whether or not the load succeeded.
  if (restore_directory)
    SetCurrentDirectory(current_directory);

  if (!module && error)
    error->code = load_error;
  return module;
}

void UnloadNativeLibrary(NativeLibrary library) {
  ::FreeLibrary(library);
}

void* GetFunctionPointerFromNativeLibrary(NativeLibrary library,
                                          const char* name) {
  return reinterpret_cast<void*>(::GetProcAddress(library, name));
}

ScopedNativeLibrary::ScopedNativeLibrary() : library_(nullptr) {}

ScopedNativeLibrary::ScopedNativeLibrary(NativeLibrary library)
    : library_(library) {}

ScopedNativeLibrary::ScopedNativeLibrary(const FilePath& library_path)
    : library_(LoadNativeLibrary(library_path, nullptr)) {}

ScopedNativeLibrary::~ScopedNativeLibrary() {
  Reset(nullptr);
}

void* ScopedNativeLibrary::GetFunctionPointer(const char* function_name) const {
  if (!library_)
    return nullptr;
  return GetFunctionPointerFromNativeLibrary(library_, function_name);
}

void ScopedNativeLibrary::Reset(NativeLibrary library) {
  // Resetting to the handle already held keeps it loaded.
  if (library_ && library_ != library)
    UnloadNativeLibrary(library_);
  library_ = library;
}

NativeLibrary ScopedNativeLibrary::Release() {
  NativeLibrary library = library_;
  library_ = nullptr;
  return library;
}

}  // namespace base
