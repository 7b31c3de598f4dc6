/*
 * Reads the product's branding record, a JSON object stored as a Windows resource, and answers
 * typed lookups on it. LoadBrandingResource takes the resource text from the process's main
 * module, or from the test-automation module when the main module has none. ParseBrandingResource
 * turns that text into a dictionary and logs each expected key that is missing or mistyped.
 * BrandingInfo owns the dictionary, and BrandingInfo::Get builds the process's single instance on
 * first call. Expanding BRANDING_KEYS generates the expected-key table, the member accessors and
 * the free functions, so a key is added in one place.
 */
#include "desktop/product/branding_info.h"

#include <windows.h>

#include <vector>

#include "base/json/json_reader.h"
#include "base/logging.h"
#include "base/values.h"

namespace brivo {
namespace branding {

const wchar_t kBrandingResourceType[] = L"TXT";
const wchar_t kTestAutomationModuleName[] = L"_pavlitlib.pyd";

namespace {

// The record's keys, each with its accessor, the accessor's result type, the
// JSON type and the BrandingInfo reader for it.
#define BRANDING_KEYS(X)                                                      \
  X(GetCompanyName, std::string, "company_name", STRING, GetString)           \
  X(GetCrashLogProductSuffix, std::string, "crash_log_product_sufix", STRING, \
    GetString)                                                                \
  X(GetDefaultProfilePathTemplate, std::string,                               \
    "default_profile_path_template", STRING, GetString)                       \
  X(GetDomain, std::string, "domain", STRING, GetString)                      \
  X(GetExpectedSigner, std::string, "expected_signer", STRING, GetString)     \
  X(GetFileNameBase, std::string, "file_name_base", STRING, GetString)        \
  X(GetMajorDelta, int, "major_delta", INTEGER, GetInteger)                   \
  X(GetProductName, std::string, "product_name", STRING, GetString)           \
  X(GetShortcutSuffix, std::string, "shortcut_suffix", STRING, GetString)     \
  X(ShouldScheduleAutoupdateTask, bool, "schedule_autoupdate_task", BOOLEAN,  \
    GetBoolean)                                                               \
  X(UseChromiumMajorForMinor, bool, "use_chromium_major_for_minor", BOOLEAN,  \
    GetBoolean)                                                               \
  X(GetUserAgentName, std::string, "user_agent_name", STRING, GetString)      \
  X(GetVisibleProductName, std::string, "visible_product_name", STRING,       \
    GetString)                                                                \
  X(IsWhiteLabeled, bool, "white_labeled", BOOLEAN, GetBoolean)

// Key of the nested URL object. It is checked as a dictionary in kExpectedKeys and is the first
// component of the dotted path GetUrl builds.
const char kUrls[] = "urls";

struct ExpectedKey {
  const char* path;
  base::Value::Type type;
};

// The table follows BRANDING_KEYS automatically; urls is added by hand because it is read through
// GetUrl, not a generated accessor.
const ExpectedKey kExpectedKeys[] = {
#define EXPECTED_KEY(accessor, result, key, json_type, reader) \
  {key, base::Value::TYPE_##json_type},
    BRANDING_KEYS(EXPECTED_KEY)
#undef EXPECTED_KEY
    {kUrls, base::Value::TYPE_DICTIONARY},
};

// The URL names the system reads.
const char* const kExpectedUrls[] = {
    "autoupdate", "crash", "download", "download_full_windows",
    "help",       "homepage",
};

// Logs each key the system reads that |record| lacks or holds with another
// type; the accessors then give their defaults.
void LogUnexpectedKeys(const base::DictionaryValue& record) {
  // Keys are matched literally, without path expansion. An absent key only warns because its
  // accessor still returns a default, while a present key of the wrong type is an error. Keys the
  // record holds but the system doesn't read are never reported.
  for (const ExpectedKey& key : kExpectedKeys) {
    const base::Value* value = nullptr;
    if (!record.GetWithoutPathExpansion(key.path, &value)) {
      LOG(WARNING) << "Branding record lacks the key \"" << key.path << "\"";
    } else if (!value->IsType(key.type)) {
      LOG(ERROR) << "Branding record key \"" << key.path
                 << "\" has the wrong type; it reads as empty";
    }
  }
  // When urls is missing or not an object, the first loop has already reported it, so the URL
  // checks are skipped.
  const base::DictionaryValue* urls = nullptr;
  if (!record.GetDictionaryWithoutPathExpansion(kUrls, &urls))
    return;
  for (const char* name : kExpectedUrls) {
    const base::Value* value = nullptr;
    if (!urls->GetWithoutPathExpansion(name, &value)) {
      LOG(WARNING) << "Branding record lacks the URL \"" << name << "\"";
    } else if (!value->IsType(base::Value::TYPE_STRING)) {
      LOG(ERROR) << "Branding record URL \"" << name
                 << "\" is not a string; it reads as empty";
    }
  }
}

// kNotFound lets the caller try another module. kUnreadable means the resource exists but couldn't
// be loaded or locked, so no other module is tried.
enum class ResourceResult { kNotFound, kUnreadable, kRead };

// Copies the record's resource out of |module|.
ResourceResult ReadBrandingResource(HMODULE module, std::string* text) {
  HRSRC resource = ::FindResourceW(
      module, MAKEINTRESOURCEW(kBrandingResourceId), kBrandingResourceType);
  if (!resource)
    return ResourceResult::kNotFound;
  HGLOBAL loaded = ::LoadResource(module, resource);
  if (!loaded) {
    PLOG(ERROR) << "Failed to load the branding resource";
    return ResourceResult::kUnreadable;
  }
  const void* data = ::LockResource(loaded);
  DWORD size = ::SizeofResource(module, resource);
  // A zero-size resource may lock to null. It then counts as read with empty text, which
  // ParseBrandingResource reports as empty.
  if (!data && size != 0) {
    PLOG(ERROR) << "Failed to lock the branding resource";
    return ResourceResult::kUnreadable;
  }
  if (size == 0)
    text->clear();
  else
    text->assign(static_cast<const char*>(data), size);
  return ResourceResult::kRead;
}

// Finds the module that contains this function, which differs from the executable when this code
// is linked into a library. Because the reference count is unchanged, the handle needs no
// FreeLibrary.
HMODULE GetCurrentModule() {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&GetCurrentModule),
                            &module)) {
    PLOG(ERROR) << "Cannot find the module holding the branding code";
    return nullptr;
  }
  return module;
}

// The full path of |module|'s file; empty on failure.
std::wstring GetModulePath(HMODULE module) {
  std::vector<wchar_t> buffer(MAX_PATH);
  // GetModuleFileNameW returns the buffer size when it truncates, so the buffer doubles until the
  // name fits: 260, 520, 1040 and so on up to 33280. That is the first size at or above 32768, and
  // a name still truncated there gives an empty result.
  for (;;) {
    DWORD length = ::GetModuleFileNameW(module, buffer.data(),
                                        static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      PLOG(ERROR) << "GetModuleFileNameW failed";
      return std::wstring();
    }
    if (length < buffer.size())
      return std::wstring(buffer.data(), length);
    if (buffer.size() >= 32768)
      return std::wstring();
    buffer.resize(buffer.size() * 2);
  }
}

// Loads the test-automation module from beside this code's module. It stays
// loaded for the rest of the process.
HMODULE LoadTestAutomationModule() {
  base::FilePath path = GetTestAutomationModulePath();
  if (path.empty())
    return nullptr;
  // An absent file is the normal case outside test automation, so it returns null without logging.
  // Only a failed load of an existing file is logged.
  if (::GetFileAttributesW(path.value().c_str()) == INVALID_FILE_ATTRIBUTES)
    return nullptr;
  // A full path: the loader takes exactly this file, and looks for its own
  // dependencies beside it first.
  HMODULE module = ::LoadLibraryExW(path.value().c_str(), nullptr,
                                    LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module)
    PLOG(ERROR) << "Failed to load " << path.value();
  return module;
}

}  // namespace

BrandingInfo::BrandingInfo() = default;

BrandingInfo::BrandingInfo(std::unique_ptr<base::DictionaryValue> record)
    : record_(std::move(record)) {}

BrandingInfo::BrandingInfo(BrandingInfo&& other) = default;

BrandingInfo& BrandingInfo::operator=(BrandingInfo&& other) = default;

BrandingInfo::~BrandingInfo() = default;

// static
const BrandingInfo& BrandingInfo::Get() {
  // A function-local static is initialized once, even with concurrent first callers, so the
  // resource is read and parsed at most once per process.
  static const BrandingInfo branding_info(LoadBrandingResource());
  return branding_info;
}

// static
BrandingInfo BrandingInfo::FromJson(base::StringPiece json) {
  return BrandingInfo(ParseBrandingResource(json));
}

// One const member per BRANDING_KEYS entry, e.g. GetMajorDelta() returns
// GetInteger("major_delta").
#define MEMBER_ACCESSOR(accessor, result, key, json_type, reader) \
  result BrandingInfo::accessor() const { return reader(key); }
BRANDING_KEYS(MEMBER_ACCESSOR)
#undef MEMBER_ACCESSOR

std::string BrandingInfo::GetUrl(base::StringPiece name) const {
  // For the name "crash" the path is "urls.crash", and GetString expands the dot to read inside
  // the urls object. An empty name gives "urls.", which matches nothing and reads as empty.
  std::string path(kUrls);
  path += '.';
  path.append(name.data(), name.size());
  return GetString(path);
}

// Each reader returns its initial value when record_ is null or the path is missing or of another
// type, so callers never need has_record() to get a default.
std::string BrandingInfo::GetString(base::StringPiece path) const {
  std::string value;
  if (record_)
    record_->GetString(path, &value);
  return value;
}

int BrandingInfo::GetInteger(base::StringPiece path) const {
  int value = 0;
  if (record_)
    record_->GetInteger(path, &value);
  return value;
}

bool BrandingInfo::GetBoolean(base::StringPiece path) const {
  bool value = false;
  if (record_)
    record_->GetBoolean(path, &value);
  return value;
}

std::unique_ptr<base::DictionaryValue> LoadBrandingResource() {
  std::string text;
  // GetModuleHandleW(nullptr) names the process's executable, not the library holding this code,
  // so an installer library reads its host executable's record.
  ResourceResult result = ReadBrandingResource(::GetModuleHandleW(nullptr),
                                               &text);
  // Only a missing resource falls back to the test-automation module. If that module is absent or
  // fails to load, result stays kNotFound and the error below is logged.
  if (result == ResourceResult::kNotFound) {
    HMODULE test_module = LoadTestAutomationModule();
    if (test_module)
      result = ReadBrandingResource(test_module, &text);
  }
  if (result == ResourceResult::kNotFound) {
    LOG(ERROR) << "No branding resource (type TXT, id " << kBrandingResourceId
               << ") in the main module; the branding record is empty";
    return nullptr;
  }
  if (result == ResourceResult::kUnreadable)
    return nullptr;
  return ParseBrandingResource(text);
}

std::unique_ptr<base::DictionaryValue> ParseBrandingResource(
    base::StringPiece text) {
  if (text.empty()) {
    LOG(ERROR) << "The branding resource is empty";
    return nullptr;
  }
  int error_code = 0;
  std::string error_message;
  int error_line = 0;
  int error_column = 0;
  // JSON_PARSE_RFC is strict; for example, a trailing comma fails, as the tests check.
  std::unique_ptr<base::Value> root = base::JSONReader::ReadAndReturnError(
      text, base::JSON_PARSE_RFC, &error_code, &error_message, &error_line,
      &error_column);
  if (!root) {
    LOG(ERROR) << "The branding resource is not valid JSON (line "
               << error_line << ", column " << error_column
               << "): " << error_message;
    return nullptr;
  }
  base::DictionaryValue* dictionary = nullptr;
  if (!root->GetAsDictionary(&dictionary)) {
    LOG(ERROR) << "The branding resource is not a JSON object";
    return nullptr;
  }
  // dictionary points at the object root owns, so releasing root and rewrapping moves ownership
  // without a copy or a double delete.
  root.release();
  std::unique_ptr<base::DictionaryValue> record(dictionary);
  // The checks run only here, once per parse, so later accessor calls log nothing.
  LogUnexpectedKeys(*record);
  return record;
}

base::FilePath GetTestAutomationModulePath() {
  // The folder used is that of the module holding this code, so inside an installer library the
  // automation module is looked for beside the library, not the executable.
  HMODULE module = GetCurrentModule();
  if (!module)
    return base::FilePath();
  std::wstring module_path = GetModulePath(module);
  if (module_path.empty())
    return base::FilePath();
  return base::FilePath(module_path).DirName().Append(
      kTestAutomationModuleName);
}

// Free functions forwarding to the process record. Whichever is called first triggers loading.
#define PROCESS_ACCESSOR(accessor, result, key, json_type, reader) \
  result accessor() { return BrandingInfo::Get().accessor(); }
BRANDING_KEYS(PROCESS_ACCESSOR)
#undef PROCESS_ACCESSOR

std::string GetUrl(base::StringPiece name) {
  return BrandingInfo::Get().GetUrl(name);
}

}  // namespace branding
}  // namespace brivo

#undef BRANDING_KEYS
