/*
 * Builds test installers by copying the host, rewriting the branding resource's autoupdate URL,
 * and then appending the payload, so the resource update comes before the appended bytes.
 */
#include "test_fixtures/installer_packages/installer_builder.h"

#include <windows.h>

#include <memory>

#include "base/files/file_util.h"
#include "base/json/json_reader.h"
#include "base/json/json_writer.h"
#include "base/logging.h"
#include "base/values.h"

namespace brivo {
namespace test {

namespace {

// These must match the record the installer reads; the read finds any language, the write replaces
// the neutral one.
const int kBrandingResourceId = 133;
const wchar_t kBrandingResourceType[] = L"TXT";
const WORD kBrandingLanguage = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);

// Mapped as data only, so no code of the executable runs; the bytes are copied out before
// FreeLibrary unmaps them.
bool ReadBranding(const base::FilePath& executable, std::string* text) {
  HMODULE module = ::LoadLibraryExW(
      executable.value().c_str(), nullptr,
      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module)
    return false;
  bool read = false;
  HRSRC resource = ::FindResourceW(
      module, MAKEINTRESOURCEW(kBrandingResourceId), kBrandingResourceType);
  HGLOBAL loaded = resource ? ::LoadResource(module, resource) : nullptr;
  const void* data = loaded ? ::LockResource(loaded) : nullptr;
  if (data) {
    text->assign(static_cast<const char*>(data),
                 ::SizeofResource(module, resource));
    read = true;
  }
  ::FreeLibrary(module);
  return read;
}

bool SetAutoupdateUrl(const base::FilePath& executable,
                      const std::string& url) {
  std::string text;
  if (!ReadBranding(executable, &text)) {
    LOG(ERROR) << "No branding record in " << executable.value();
    return false;
  }
  std::unique_ptr<base::Value> value = base::JSONReader::Read(text);
  base::DictionaryValue* branding = nullptr;
  if (!value || !value->GetAsDictionary(&branding)) {
    LOG(ERROR) << "The branding record is no JSON object";
    return false;
  }
  // The dotted path sets "autoupdate" inside a "urls" dictionary, creating it if absent and
  // replacing any earlier value.
  branding->SetString("urls.autoupdate", url);
  if (!base::JSONWriter::Write(*branding, &text))
    return false;
  HANDLE update = ::BeginUpdateResourceW(executable.value().c_str(), FALSE);
  if (!update) {
    PLOG(ERROR) << "BeginUpdateResource";
    return false;
  }
  if (!::UpdateResourceW(
          update, kBrandingResourceType, MAKEINTRESOURCEW(kBrandingResourceId),
          kBrandingLanguage, &text[0], static_cast<DWORD>(text.size()))) {
    PLOG(ERROR) << "UpdateResource";
    ::EndUpdateResourceW(update, TRUE);
    return false;
  }
  if (!::EndUpdateResourceW(update, FALSE)) {
    PLOG(ERROR) << "EndUpdateResource";
    return false;
  }
  return true;
}

}  // namespace

// Example: data "ab" gives "QZT", "ab", then the bytes 02 00 00 00; sizes of 4 GiB or more keep
// only their low 32 bits.
std::string InstallerPayload(const std::string& data) {
  std::string length(4, '\0');
  for (int i = 0; i < 4; ++i)
    length[i] = static_cast<char>(data.size() >> (8 * i));
  return "QZT" + data + length;
}

bool BuildInstaller(const base::FilePath& host,
                    const std::string& autoupdate_url,
                    const std::string& payload,
                    const base::FilePath& output) {
  if (!base::CopyFile(host, output)) {
    LOG(ERROR) << "Could not copy " << host.value();
    return false;
  }
  // An empty URL keeps the host's record unchanged.
  bool built =
      autoupdate_url.empty() || SetAutoupdateUrl(output, autoupdate_url);
  if (built && !payload.empty()) {
    const std::string tail = InstallerPayload(payload);
    built =
        base::AppendToFile(output, tail.data(), static_cast<int>(tail.size()));
  }
  // Removes the partial copy so a failure leaves no output.
  if (!built)
    base::DeleteFile(output, false);
  return built;
}

}  // namespace test
}  // namespace brivo
