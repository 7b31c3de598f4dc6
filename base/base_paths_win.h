// Keys of base::PathService answered by the Windows provider.

#ifndef BASE_BASE_PATHS_WIN_H_
#define BASE_BASE_PATHS_WIN_H_

namespace base {

class FilePath;

enum BasePathKeyWin {
  PATH_WIN_START = 100,

  DIR_WINDOWS = 101,             // The Windows folder.
  DIR_SYSTEM = 102,              // The system folder.
  DIR_PROGRAM_FILES = 103,       // Program Files of this process's bitness.
  DIR_PROGRAM_FILESX86 = 104,    // The 32-bit Program Files.
  DIR_PROGRAM_FILES6432 = 105,   // The native Program Files, also under WOW64.
  DIR_IE_INTERNET_CACHE = 106,   // The Internet cache folder.
  DIR_COMMON_START_MENU = 107,   // All users' start-menu programs.
  DIR_START_MENU = 108,          // The user's start-menu programs.
  DIR_APP_DATA = 109,            // The user's roaming application data.
  DIR_LOCAL_APP_DATA = 110,      // The user's local application data.
  DIR_COMMON_APP_DATA = 111,     // All users' application data.
  DIR_APP_SHORTCUTS = 112,       // Application shortcuts (Windows 8 on).
  DIR_COMMON_DESKTOP = 113,      // All users' desktop.
  DIR_USER_QUICK_LAUNCH = 114,   // The user's Quick Launch folder.
  DIR_TASKBAR_PINS = 115,        // The user's taskbar pins.
  DIR_WINDOWS_FONTS = 116,       // The fonts folder.

  PATH_WIN_END
};

// The Windows provider: FILE_EXE, FILE_MODULE, DIR_SOURCE_ROOT,
// DIR_USER_DESKTOP and the keys above.
bool PathProviderWin(int key, FilePath* result);

}  // namespace base

#endif  // BASE_BASE_PATHS_WIN_H_
