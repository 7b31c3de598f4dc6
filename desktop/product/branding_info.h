// The branding record: everything that differs between builds of the product
// for different brands (names, the expected code signer, server URLs and a
// few switches). It is a JSON object in the resource of type "TXT", id 133,
// of the process's main module: the crash reporter program itself, or the
// installer executable that loaded the installer library. It is parsed once,
// on first use, and kept until the process ends.
//
//   std::string product = brivo::branding::GetProductName();
//   std::string crash_url = brivo::branding::GetUrl("crash");
//
// A key that is missing or holds another type reads as "", 0 or false.

#ifndef DESKTOP_PRODUCT_BRANDING_INFO_H_
#define DESKTOP_PRODUCT_BRANDING_INFO_H_

#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "base/strings/string_piece.h"

namespace base {
class DictionaryValue;
}

namespace brivo {
namespace branding {

// Where the record lives.
extern const wchar_t kBrandingResourceType[];  // "TXT"
constexpr int kBrandingResourceId = 133;

// Module that carries the record for test automation when the main module
// has none. It is loaded only from the folder of the module that holds this
// code, never through the library search path.
extern const wchar_t kTestAutomationModuleName[];  // "_pavlitlib.pyd"

class BrandingInfo {
 public:
  // An empty record.
  BrandingInfo();
  // |record| may be null (an empty record).
  explicit BrandingInfo(std::unique_ptr<base::DictionaryValue> record);
  BrandingInfo(BrandingInfo&& other);
  BrandingInfo& operator=(BrandingInfo&& other);
  BrandingInfo(const BrandingInfo&) = delete;
  BrandingInfo& operator=(const BrandingInfo&) = delete;
  ~BrandingInfo();

  // The record of this process, loaded by LoadBrandingResource() on first
  // use and destroyed at process exit.
  static const BrandingInfo& Get();

  // A record parsed from JSON text (see ParseBrandingResource).
  static BrandingInfo FromJson(base::StringPiece json);

  // False when no record could be loaded or parsed.
  bool has_record() const { return record_ != nullptr; }

  std::string GetCompanyName() const;
  std::string GetCrashLogProductSuffix() const;
  std::string GetDefaultProfilePathTemplate() const;
  std::string GetDomain() const;
  std::string GetExpectedSigner() const;
  std::string GetFileNameBase() const;
  std::string GetProductName() const;
  std::string GetShortcutSuffix() const;
  std::string GetUserAgentName() const;
  std::string GetVisibleProductName() const;
  int GetMajorDelta() const;
  bool ShouldScheduleAutoupdateTask() const;
  bool UseChromiumMajorForMinor() const;
  bool IsWhiteLabeled() const;
  // The string at "urls.<name>".
  std::string GetUrl(base::StringPiece name) const;

 private:
  // Values at a dotted path; the default when missing or of another type.
  std::string GetString(base::StringPiece path) const;
  int GetInteger(base::StringPiece path) const;
  bool GetBoolean(base::StringPiece path) const;

  std::unique_ptr<base::DictionaryValue> record_;
};

// Reads the record's resource from the main module or, when the main module
// has none, from the test-automation module beside this code's module, and
// parses it. Null (logged) when neither has the resource or its text is not
// a JSON object.
std::unique_ptr<base::DictionaryValue> LoadBrandingResource();

// Parses the record's text. Null (logged) when it is not valid JSON or its
// root is not an object. Keys the system reads that are missing or of
// another type are logged once here.
std::unique_ptr<base::DictionaryValue> ParseBrandingResource(
    base::StringPiece text);

// The full path of the test-automation module: the folder of the module
// holding this code, then kTestAutomationModuleName. Empty on failure.
base::FilePath GetTestAutomationModulePath();

// The accessors of BrandingInfo::Get().
std::string GetCompanyName();
std::string GetCrashLogProductSuffix();
std::string GetDefaultProfilePathTemplate();
std::string GetDomain();
std::string GetExpectedSigner();
std::string GetFileNameBase();
std::string GetProductName();
std::string GetShortcutSuffix();
std::string GetUserAgentName();
std::string GetVisibleProductName();
int GetMajorDelta();
bool ShouldScheduleAutoupdateTask();
bool UseChromiumMajorForMinor();
bool IsWhiteLabeled();
std::string GetUrl(base::StringPiece name);

}  // namespace branding
}  // namespace brivo

#endif  // DESKTOP_PRODUCT_BRANDING_INFO_H_
