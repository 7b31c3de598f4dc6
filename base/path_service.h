#ifndef BASE_PATH_SERVICE_H_
#define BASE_PATH_SERVICE_H_

#include "base/base_paths.h"
#include "base/base_paths_win.h"

namespace base {

class FilePath;

// Which folder or file a numeric key stands for, for the whole process.
// Keys come from base_paths.h, base_paths_win.h and the providers that
// programs register. Answers are cached until the next override. Any thread
// may call any of these.
class PathService {
 public:
  // Stores the path for |key| in |path| and returns true; false, leaving
  // |path| alone, when no provider answers or the answer is empty. DIR_CURRENT
  // is read afresh each time.
  static bool Get(int key, FilePath* path);

  // OverrideAndCreateIfNeeded(key, path, false, true).
  static bool Override(int key, const FilePath& path);

  // Makes |key| stand for |path| from now on. With |create|, a missing |path|
  // is created as a folder (parents included); unless |is_absolute|, |path|
  // is made absolute. Clears the whole cache, since other keys may derive
  // from |key|. False, changing nothing, when creating or making absolute
  // fails.
  static bool OverrideAndCreateIfNeeded(int key,
                                        const FilePath& path,
                                        bool is_absolute,
                                        bool create);

  // Answers |key| into |result|; false when it does not know the key.
  typedef bool (*ProviderFunc)(int key, FilePath* result);

  // Adds |provider| ahead of every provider registered before it. The key
  // range describes what it serves and is not checked.
  static void RegisterProvider(ProviderFunc provider,
                               int key_start,
                               int key_end);
};

}  // namespace base

#endif  // BASE_PATH_SERVICE_H_
