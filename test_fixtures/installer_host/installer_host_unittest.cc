// The test installer host carries the resources that the installer library
// reads from its main module, in the formats it reads them.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/base_paths.h"
#include "base/files/file_path.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/string_split.h"
#include "base/strings/string_util.h"
#include "base/values.h"
#include "desktop/product/branding_info.h"
#include "gtest/gtest.h"

namespace {

bool g_logged = false;

bool NoteLogLine(int, const char*, int, size_t, const std::string&) {
  g_logged = true;
  return true;
}

class InstallerHostResourcesTest : public testing::Test {
 protected:
  void SetUp() override {
    base::FilePath exe_folder;
    ASSERT_TRUE(base::PathService::Get(base::DIR_EXE, &exe_folder));
    base::FilePath host = exe_folder.Append(L"installer_host.exe");
    host_ = ::LoadLibraryExW(host.value().c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_TRUE(host_) << host.value();
  }

  void TearDown() override {
    if (host_)
      ::FreeLibrary(host_);
  }

  // The bytes of resource |id| of |type| in |language|; empty when missing.
  std::string Resource(const wchar_t* type, int id, WORD language) {
    HRSRC resource =
        ::FindResourceExW(host_, type, MAKEINTRESOURCEW(id), language);
    if (!resource)
      return std::string();
    HGLOBAL loaded = ::LoadResource(host_, resource);
    const char* data = static_cast<const char*>(::LockResource(loaded));
    if (!data)
      return std::string();
    return std::string(data, ::SizeofResource(host_, resource));
  }

  // Message |id| of the string table in |language|: block id / 16 + 1, entry
  // id % 16, each entry a length and that many UTF-16 units.
  std::wstring String(int id, WORD language) {
    std::string block = Resource(RT_STRING, id / 16 + 1, language);
    const wchar_t* entry = reinterpret_cast<const wchar_t*>(block.data());
    const wchar_t* end = entry + block.size() / sizeof(wchar_t);
    for (int i = 0; entry < end; ++i) {
      size_t length = static_cast<WORD>(*entry++);
      if (length > static_cast<size_t>(end - entry))
        return std::wstring();
      if (i == id % 16)
        return std::wstring(entry, length);
      entry += length;
    }
    return std::wstring();
  }

  HMODULE host_ = nullptr;
};

TEST_F(InstallerHostResourcesTest, CompatibilityManifest) {
  std::string manifest =
      Resource(RT_MANIFEST, 1, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  ASSERT_FALSE(manifest.empty());
  const char* const kSupportedOs[] = {
      "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
      "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
      "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
      "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10
  };
  for (const char* id : kSupportedOs)
    EXPECT_NE(std::string::npos, manifest.find(id)) << id;
}

TEST_F(InstallerHostResourcesTest, InstallerWindowResources) {
  const WORD neutral = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
  const struct {
    const wchar_t* type;
    int id;
    const char* starts_with;  // The format's signature, when it has one.
  } kResources[] = {
      {RT_DIALOG, 101, ""},           {RT_DIALOG, 138, ""},
      {L"JPG", 139, "\xFF\xD8\xFF"}, {L"PNG", 140, "\x89PNG"},
      {L"PNG", 141, "\x89PNG"},        {RT_GROUP_ICON, 1, ""},
  };
  for (const auto& resource : kResources) {
    std::string bytes = Resource(resource.type, resource.id, neutral);
    EXPECT_FALSE(bytes.empty()) << resource.id;
    EXPECT_EQ(0u, bytes.find(resource.starts_with)) << resource.id;
  }
}

TEST_F(InstallerHostResourcesTest, BrandingRecordIsComplete) {
  std::string record = Resource(L"TXT", 133, 0);
  ASSERT_FALSE(record.empty());
  g_logged = false;
  logging::SetLogMessageHandler(&NoteLogLine);
  bool parsed = brivo::branding::ParseBrandingResource(record) != nullptr;
  logging::SetLogMessageHandler(nullptr);
  EXPECT_TRUE(parsed);
  // Every key the system reads is there with its type.
  EXPECT_FALSE(g_logged);
}

TEST_F(InstallerHostResourcesTest, LanguagesAndTheirStringTables) {
  std::string list = Resource(L"TXT", 134, 0);
  ASSERT_FALSE(list.empty());
  EXPECT_TRUE(base::IsStringASCII(list));
  std::vector<std::string> codes = base::SplitString(
      list, "\n", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
  struct Language {
    const char* code;
    WORD id;
    const wchar_t* name;  // Message 37046 in the language itself.
  };
  const Language kLanguages[] = {
      {"en", MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), L"English"},
      {"de", MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), L"Deutsch"},
      {"fr", MAKELANGID(LANG_FRENCH, SUBLANG_FRENCH), L"Fran\x00E7" L"ais"},
  };
  for (const Language& language : kLanguages) {
    EXPECT_NE(codes.end(), std::find(codes.begin(), codes.end(),
                                     std::string(language.code)))
        << language.code;
    EXPECT_EQ(language.name, String(37046, language.id)) << language.code;
    // The installer window's and its controller's texts, the error messages
    // included.
    for (int id = 37000; id <= 37060; ++id)
      EXPECT_FALSE(String(id, language.id).empty()) << language.code << id;
    // Messages shown with a replacement: the Windows version, the file.
    for (int id : {37059, 37057}) {
      EXPECT_NE(std::wstring::npos, String(id, language.id).find(L"$1"))
          << language.code << id;
    }
  }
}

}  // namespace
