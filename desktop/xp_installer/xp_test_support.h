// Helpers of the legacy-Windows downloader's tests: build-tree paths, the
// local test server, temporary folders and small file reads.
#ifndef DESKTOP_XP_INSTALLER_XP_TEST_SUPPORT_H_
#define DESKTOP_XP_INSTALLER_XP_TEST_SUPPORT_H_

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace xp_installer {
namespace test {

// "Z:" + the path with backslashes, for a path of the Linux build tree.
inline std::wstring WindowsPath(const std::string& linux_path) {
  std::wstring path;
  if (linux_path.rfind("Z:", 0) != 0)
    path = L"Z:";
  for (char c : linux_path)
    path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  return path;
}

inline std::string ReadFile(const std::wstring& path) {
  std::ifstream file(path.c_str(), std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline std::wstring SignedInstaller(const std::string& name) {
  return WindowsPath(std::string(XP_SIGNED_DIR) + "/" + name);
}

// http://127.0.0.1:<port> of the test entry's own server (TEST_SERVER_PORT,
// set by with_test_server.py).
inline std::wstring ServerBase() {
  const char* port = std::getenv("TEST_SERVER_PORT");
  const std::string text = port ? port : "";
  return L"http://127.0.0.1:" + std::wstring(text.begin(), text.end());
}

// A token that no other test or run of this process uses.
inline std::wstring UniqueToken(const std::string& name) {
  static int counter = 0;
  return std::wstring(name.begin(), name.end()) + L"-" +
         std::to_wstring(::GetCurrentProcessId()) + L"-" +
         std::to_wstring(++counter);
}

// The lines that the server recorded for `token`: the requests (".log"),
// or another record of them.
inline std::vector<std::string> ServerRecord(
    const std::wstring& token, const wchar_t* record = L".log") {
  const char* server_dir = std::getenv("TEST_SERVER_DIR");
  std::string text =
      ReadFile(WindowsPath(std::string(server_dir ? server_dir : "") +
                           "/records/") +
               token + record);
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  return lines;
}

// The server's `record` of `token` once it holds `lines` lines (the server
// may still be ending a request); what it holds after 10 s otherwise.
inline std::vector<std::string> ServerRecordOnceItHolds(
    size_t lines, const std::wstring& token, const wchar_t* record) {
  std::vector<std::string> found;
  for (int i = 0; i < 200; ++i) {
    found = ServerRecord(token, record);
    if (found.size() >= lines)
      break;
    ::Sleep(50);
  }
  return found;
}

// A new empty folder (ending in a backslash), removed with its files.
class ScopedTempFolder {
 public:
  ScopedTempFolder() {
    wchar_t base[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, base);
    static int counter = 0;
    path_ = std::wstring(base) + L"xp_installer_test_" +
            std::to_wstring(::GetCurrentProcessId()) + L"_" +
            std::to_wstring(++counter) + L"\\";
    ::CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~ScopedTempFolder() {
    for (const std::wstring& name : Files())
      ::DeleteFileW((path_ + name).c_str());
    ::RemoveDirectoryW(path_.c_str());
  }
  ScopedTempFolder(const ScopedTempFolder&) = delete;
  ScopedTempFolder& operator=(const ScopedTempFolder&) = delete;

  const std::wstring& path() const { return path_; }

  std::vector<std::wstring> Files() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((path_ + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
      return names;
    do {
      if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        names.push_back(data.cFileName);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return names;
  }

 private:
  std::wstring path_;
};

}  // namespace test
}  // namespace xp_installer

#endif  // DESKTOP_XP_INSTALLER_XP_TEST_SUPPORT_H_
