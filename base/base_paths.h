// Keys of base::PathService answered by the base provider.

#ifndef BASE_BASE_PATHS_H_
#define BASE_BASE_PATHS_H_

namespace base {

class FilePath;

enum BasePathKey {
  PATH_START = 0,

  DIR_CURRENT = 1,       // The current directory; never cached.
  DIR_EXE = 2,           // Folder of FILE_EXE.
  DIR_MODULE = 3,        // Folder of FILE_MODULE.
  DIR_TEMP = 4,          // The temporary folder.
  DIR_HOME = 5,          // The user's profile folder.
  FILE_EXE = 6,          // The process's executable file.
  FILE_MODULE = 7,       // The module that holds this code.
  DIR_SOURCE_ROOT = 8,   // Two folders above DIR_EXE.
  DIR_USER_DESKTOP = 9,  // The user's desktop folder.
  DIR_TEST_DATA = 10,    // DIR_SOURCE_ROOT\base\test\data, when it exists.

  PATH_END
};

// The base provider: DIR_EXE, DIR_MODULE, DIR_TEMP, DIR_HOME, DIR_TEST_DATA.
bool PathProvider(int key, FilePath* result);

}  // namespace base

#endif  // BASE_BASE_PATHS_H_
