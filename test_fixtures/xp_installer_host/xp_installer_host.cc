// A stand-in for the executable that carries the legacy-Windows downloader:
// loads the library named at build time and calls RunInstaller. With
// XP_INSTALLER_TEST_URL set it first points the test build of the library at
// that URL and at the signer in XP_INSTALLER_TEST_SIGNER; with
// XP_INSTALLER_TEST_ANSWER_MS set, it also bounds each answer by that many
// milliseconds and the retries in a row by XP_INSTALLER_TEST_RETRIES.
//
// Exit codes: RunInstaller's result; 1000 when the library cannot be loaded;
// 1001 when an export is missing.
#include <windows.h>

#include <string>

namespace {

using RunInstallerFunction = int(__stdcall*)();
using SetOverridesFunction = void(__stdcall*)(const wchar_t*, const wchar_t*);
using SetBoundsFunction = void(__stdcall*)(DWORD, int);

std::wstring WindowsPath(const char* linux_path) {
  std::wstring path = L"Z:";
  for (const char* c = linux_path; *c; ++c)
    path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
  return path;
}

std::wstring Environment(const wchar_t* name) {
  wchar_t value[2048] = {};
  DWORD length = ::GetEnvironmentVariableW(name, value, ARRAYSIZE(value));
  return length > 0 && length < ARRAYSIZE(value) ? value : L"";
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  HMODULE library =
      ::LoadLibraryW(WindowsPath(XP_INSTALLER_LIBRARY_PATH).c_str());
  if (!library)
    return 1000;
  auto run = reinterpret_cast<RunInstallerFunction>(
      ::GetProcAddress(library, "RunInstaller"));
  if (!run)
    return 1001;
  std::wstring url = Environment(L"XP_INSTALLER_TEST_URL");
  if (!url.empty()) {
    auto set_overrides = reinterpret_cast<SetOverridesFunction>(
        ::GetProcAddress(library, "SetTestOverridesForTesting"));
    if (!set_overrides)
      return 1001;
    std::wstring signer = Environment(L"XP_INSTALLER_TEST_SIGNER");
    set_overrides(url.c_str(), signer.c_str());
  }
  std::wstring answer_ms = Environment(L"XP_INSTALLER_TEST_ANSWER_MS");
  if (!answer_ms.empty()) {
    auto set_bounds = reinterpret_cast<SetBoundsFunction>(
        ::GetProcAddress(library, "SetTestBoundsForTesting"));
    if (!set_bounds)
      return 1001;
    set_bounds(wcstoul(answer_ms.c_str(), nullptr, 10),
               _wtoi(Environment(L"XP_INSTALLER_TEST_RETRIES").c_str()));
  }
  return run();
}
