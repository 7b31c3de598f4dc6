/*
 * Declares FileTracing hooks with empty bodies, so calls to OnFileOpened, OnFileClosed and
 * ScopedTrace compile but record nothing.
 */
#ifndef BASE_FILES_FILE_TRACING_H_
#define BASE_FILES_FILE_TRACING_H_

#include <stdint.h>

namespace base {

class File;

class FileTracing {
 public:
  static void OnFileOpened(const File* file) {}
  static void OnFileClosed(const File* file) {}

  class ScopedTrace {
   public:
    ScopedTrace(const File* file, const char* name, int64_t size) {}
    ScopedTrace(const ScopedTrace&) = delete;
    ScopedTrace& operator=(const ScopedTrace&) = delete;
  };
};

}  // namespace base

#endif  // BASE_FILES_FILE_TRACING_H_
