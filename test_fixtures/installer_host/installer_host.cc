// A stand-in for the installer executable that carries the installer library:
// a GUI-subsystem program that loads a library and calls its export
//
//   unsigned char RunInstaller();   // no arguments; 1 success, 0 failure
//
// and exits with that result. The library takes everything else from the
// process command line and from this executable's resources
// (installer_host.rc): the branding record, the language list, the string
// tables and the compatibility manifest.
//
// Which library: the switch --host-library=<file> names it; a bare file name
// means that file beside this executable. Without the switch it is
// dravmoor_installer_lib.dll beside this executable. The library is always
// loaded by full path, never through the search path. The switch stays on the
// command line, so a copy of this program that the library starts with its
// own command line (its crash reporter) loads the same library.
//
// RunInstaller takes no arguments, so __stdcall and cdecl entries are called
// alike; the export must carry the plain name "RunInstaller".
//
// Exit codes: RunInstaller's result (0-255); 1000 when the library cannot be
// loaded; 1001 when it has no RunInstaller export.
//
// Built with PACKAGE_INSTALLER_HOST it stands in for the installer.exe of a
// package, which those who start it (the installer runner, the step
// engine's hand-over) judge by the usual convention: it exits with 0 when
// RunInstaller returned 1 and with 1 when it returned 0. It also appends
// its process id, one line each, to the file named by the environment
// variable BRIVO_TEST_HOST_PID_FILE, so that a test can wait for every
// installer process it caused, and takes screenshots of its windows on
// request (see screenshot_service.h).
#include <windows.h>
#include <shellapi.h>

#include <stdio.h>

#include <string>

#if defined(PACKAGE_INSTALLER_HOST)
#include "screenshot_service.h"
#endif

namespace {

const wchar_t kHostLibrarySwitch[] = L"--host-library=";
const wchar_t kDefaultLibrary[] = L"dravmoor_installer_lib.dll";

const int kExitLibraryNotLoaded = 1000;
const int kExitNoEntry = 1001;

using RunInstallerFunction = unsigned char (*)();

// The folder of this executable, with a trailing backslash.
std::wstring GetHostFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = ::GetModuleFileNameW(nullptr, &path[0],
                                        static_cast<DWORD>(path.size()));
    if (length == 0)
      return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L'\\') + 1);
}

bool IsBareFileName(const std::wstring& name) {
  return name.find_first_of(L"\\/:") == std::wstring::npos;
}

std::wstring GetLibraryPath() {
  std::wstring library = kDefaultLibrary;
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv) {
    const size_t prefix_length = wcslen(kHostLibrarySwitch);
    for (int i = 1; i < argc; ++i) {
      if (_wcsnicmp(argv[i], kHostLibrarySwitch, prefix_length) == 0) {
        library = argv[i] + prefix_length;
        break;
      }
    }
    ::LocalFree(argv);
  }
  if (IsBareFileName(library))
    library = GetHostFolder() + library;
  return library;
}

}  // namespace

#if defined(PACKAGE_INSTALLER_HOST)
void NoteProcessId() {
  wchar_t path[MAX_PATH] = {};
  if (!::GetEnvironmentVariableW(L"BRIVO_TEST_HOST_PID_FILE", path, MAX_PATH))
    return;
  // Appends of processes that start together lose lines under Wine: one
  // process at a time.
  HANDLE mutex = ::CreateMutexW(nullptr, FALSE, L"Local\\brivo_test_host_pid_file");
  const DWORD wait = mutex ? ::WaitForSingleObject(mutex, 10000) : WAIT_FAILED;
  const bool owned = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  HANDLE file = ::CreateFileW(path, FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    // The id with the start time: Windows reuses the ids of ended
    // processes, and a test must not take another process for this one.
    FILETIME created = {}, exited = {}, kernel = {}, user = {};
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel,
                      &user);
    char line[48];
    const int length = snprintf(
        line, sizeof(line), "%lu %llu\n", ::GetCurrentProcessId(),
        static_cast<unsigned long long>(created.dwHighDateTime) << 32 |
            created.dwLowDateTime);
    DWORD written = 0;
    ::WriteFile(file, line, length, &written, nullptr);
    ::CloseHandle(file);
  }
  if (owned)
    ::ReleaseMutex(mutex);
  if (mutex)
    ::CloseHandle(mutex);
}
#endif

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
#if defined(PACKAGE_INSTALLER_HOST)
  NoteProcessId();
  StartScreenshotService();
#endif
  std::wstring library_path = GetLibraryPath();
  HMODULE library = ::LoadLibraryExW(library_path.c_str(), nullptr,
                                     LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!library)
    return kExitLibraryNotLoaded;
  auto run_installer = reinterpret_cast<RunInstallerFunction>(
      ::GetProcAddress(library, "RunInstaller"));
  if (!run_installer)
    return kExitNoEntry;
#if defined(PACKAGE_INSTALLER_HOST)
  return run_installer() ? 0 : 1;
#else
  return run_installer();
#endif
}
