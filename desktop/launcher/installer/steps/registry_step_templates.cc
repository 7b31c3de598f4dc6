/*
 * Builds the write-registry step's row table once, the application class rows followed by the file
 * association, App Paths, compatibility, StartMenuInternet client, capabilities,
 * RegisteredApplications and uninstall-entry rows, and turns the rows into operations.
 * GetRegistryStepRows hands out pointers into that table and appends the separate hide row on
 * request. BuildRegistryStepOperations converts each such row through the resolver, and
 * ExecuteRegistryStepOperations runs the results in the same order through a transaction. Only
 * failures of rows keyed by the uninstall template end the run. FindFreeUninstallKeyPath picks the
 * uninstall key name that the resolver is then to answer for that template.
 */
#include "desktop/launcher/installer/steps/registry_step_templates.h"

#include <iterator>
#include <string>
#include <utility>

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/registry.h"
#include "base/win/windows_version.h"
#include "desktop/launcher/installer/service/application_class_templates.h"
#include "desktop/launcher/installer/service/transactions/change_reg_value_operation.h"
#include "desktop/launcher/installer/service/transactions/operation.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"

namespace brivo {
namespace installer {

const char kHideFromProgramsFeature[] =
    "installer-hide-from-program-and-features";
const wchar_t kUninstallKeyParent[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// IsFatalRegistryRow compares a row's key text with this exactly, so the uninstall rows must use
// it verbatim.
const wchar_t kUninstallKeyTemplate[] = L"{Uninstall}";

namespace {

// Minimum-Windows-version column: kAny for rows written from XP on, kVista for the capabilities,
// RegisteredApplications and compatibility rows.
constexpr int kAny = base::win::VERSION_XP;
constexpr int kVista = base::win::VERSION_VISTA;
// A null value name targets the key's default value; DescribeRow prints it as "default value".
constexpr const wchar_t* kDefault = nullptr;

// The macros join literals, so placeholders such as {Product}{Stream} stay in the text until a row
// is converted through the resolver; with Product Brivo and Stream Stable, CLIENT_KEY becomes
// Software\Clients\StartMenuInternet\BrivoStable.
#define CLIENT_KEY L"Software\\Clients\\StartMenuInternet\\{Product}{Stream}"
#define CAPABILITIES CLIENT_KEY L"\\Capabilities"
#define APP_PATHS \
  L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\{Executable}"
#define LAUNCHER L"{InstallFolder}\\Launcher.exe"
// The quotes keep an install folder with spaces as one argument in the command lines built from
// it.
#define QUOTED_LAUNCHER L"\"" LAUNCHER L"\""

// The application class, then the rest. Columns: key, value name, kind,
// data, minimum Windows version, hive, minimum stream, clean level.
std::vector<RegistryTemplateRow> MakeInstallRegistryTemplates() {
  // Every row below leaves the hive column null, as do the hide and last-install-path rows.
  const HKEY any = nullptr;
  // Copied first, so the application class rows precede the rest in table order.
  std::vector<RegistryTemplateRow> rows(std::begin(kApplicationClassTemplates),
                                        std::end(kApplicationClassTemplates));
  // The last column is the clean level. The Applications command row at level 4 owns
  // Software\Classes\Applications\{Executable}, three levels up. CLIENT_KEY\shell\open\command at
  // 2 owns CLIENT_KEY. Level 1 owns the row's own key. Level 0 owns only the written values, as
  // for .htm\OpenWithProgIDs or the shared RegisteredApplications key.
  const RegistryTemplateRow more[] = {
      {L"Software\\Classes\\.vlx", kDefault, REG_SZ,
       TextData(L"{Product}{Stream}.Extension"), kAny, any, 0, 1},
      {L"Software\\Classes\\.vlx\\OpenWithProgIDs", L"{Product}{Stream}",
       REG_NONE, NoData(), kAny, any, 0, 1},
      {L"Software\\Classes\\.bvdownload\\OpenWithProgIDs", L"{Product}{Stream}",
       REG_NONE, NoData(), kAny, any, 0, 0},
      {L"Software\\Classes\\.htm\\OpenWithProgIDs", L"{Product}{Stream}",
       REG_NONE, NoData(), kAny, any, 0, 0},
      {L"Software\\Classes\\.html\\OpenWithProgIDs", L"{Product}{Stream}",
       REG_NONE, NoData(), kAny, any, 0, 0},
      {L"Software\\Classes\\.pdf\\OpenWithProgIDs", L"{Product}{Stream}",
       REG_NONE, NoData(), kAny, any, 0, 0},
      {L"Software\\Classes\\.shtml\\OpenWithProgIDs", L"{Product}{Stream}",
       REG_NONE, NoData(), kAny, any, 0, 0},
      {L"Software\\Classes\\.xht\\OpenWithProgIDs", L"{Product}{Stream}",
       REG_NONE, NoData(), kAny, any, 0, 0},
      {L"Software\\Classes\\.xhtml\\OpenWithProgIDs", L"{Product}{Stream}",
       REG_NONE, NoData(), kAny, any, 0, 0},
      {L"Software\\Classes\\Applications\\{Executable}\\shell\\open\\command",
       kDefault, REG_SZ, TextData(QUOTED_LAUNCHER L" \"%1\""), kAny, any, 4,
       4},
      {APP_PATHS, kDefault, REG_SZ, TextData(QUOTED_LAUNCHER), kAny, any, 4,
       0},
      {APP_PATHS, L"Path", REG_SZ, TextData(L"\"{InstallFolder}\""), kAny, any,
       4, 0},
      {L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\"
       L"Compatibility Assistant\\Persisted",
       LAUNCHER, REG_DWORD, NumberData(32), kVista, any, 0, 0},
      {L"Software\\RegisteredApplications", L"{Product} {Stream}", REG_SZ,
       TextData(CAPABILITIES), kVista, any, 0, 0},
      {CLIENT_KEY, kDefault, REG_SZ, TextData(L"{Product} {Stream}"), kAny, any,
       0, 1},
      {CLIENT_KEY L"\\DefaultIcon", kDefault, REG_SZ, TextData(LAUNCHER L",0"),
       kAny, any, 0, 1},
      {CLIENT_KEY L"\\InstallInfo", L"ShowIconsCommand", REG_SZ,
       TextData(QUOTED_LAUNCHER L" --showicons"), kAny, any, 0, 1},
      {CLIENT_KEY L"\\InstallInfo", L"HideIconsCommand", REG_SZ,
       TextData(QUOTED_LAUNCHER L" --hideicons"), kAny, any, 0, 1},
      {CLIENT_KEY L"\\InstallInfo", L"ReinstallCommand", REG_SZ,
       TextData(QUOTED_LAUNCHER L" --makedefaultbrowser"), kAny, any, 0, 1},
      {CLIENT_KEY L"\\InstallInfo", L"IconsVisible", REG_DWORD, NumberData(1),
       kAny, any, 0, 1},
      {CLIENT_KEY L"\\shell\\open\\command", kDefault, REG_SZ,
       TextData(QUOTED_LAUNCHER), kAny, any, 0, 2},
      {CAPABILITIES, L"ApplicationDescription", REG_SZ,
       TextData(L"Do more on the web"), kVista, any, 0, 1},
      {CAPABILITIES, L"ApplicationIcon", REG_SZ,
       TextData(QUOTED_LAUNCHER L",0"), kVista, any, 0, 1},
      {CAPABILITIES, L"ApplicationName", REG_SZ,
       TextData(L"{Product} {Stream}"), kVista, any, 0, 1},
      {CAPABILITIES L"\\FileAssociations", L".crx", REG_SZ,
       TextData(L"{Product}{Stream}"), kVista, any, 0, 1},
      {CAPABILITIES L"\\FileAssociations", L".htm", REG_SZ,
       TextData(L"{Product}{Stream}"), kVista, any, 0, 1},
      {CAPABILITIES L"\\FileAssociations", L".html", REG_SZ,
       TextData(L"{Product}{Stream}"), kVista, any, 0, 1},
      {CAPABILITIES L"\\FileAssociations", L".nex", REG_SZ,
       TextData(L"{Product}{Stream}"), kVista, any, 0, 1},
      {CAPABILITIES L"\\FileAssociations", L".bvdownload", REG_SZ,
       TextData(L"{Product}{Stream}"), kVista, any, 0, 1},
      {CAPABILITIES L"\\FileAssociations", L".pdf", REG_SZ,
       TextData(L"{Product}{Stream}"), kVista, any, 0, 1},
      {CAPABILITIES L"\\FileAssociations", L".shtml", REG_SZ,
       TextData(L"{Product}{Stream}"), kVista, any, 0, 1},
      {CAPABILITIES L"\\FileAssociations", L".xht", REG_SZ,
       TextData(L"{Product}{Stream}"), kVista, any, 0, 1},
      {CAPABILITIES L"\\FileAssociations", L".xhtml", REG_SZ,
       TextData(L"{Product}{Stream}"), kVista, any, 0, 1},
      {CAPABILITIES L"\\Startmenu", L"StartMenuInternet", REG_SZ,
       TextData(L"{Product}{Stream}"), kVista, any, 0, 1},
      {CAPABILITIES L"\\UrlAssociations", L"http", REG_SZ,
       TextData(L"{Product}{Stream}"), kVista, any, 0, 1},
      {CAPABILITIES L"\\UrlAssociations", L"https", REG_SZ,
       TextData(L"{Product}{Stream}"), kVista, any, 0, 1},
      {CAPABILITIES L"\\UrlAssociations", L"ftp", REG_SZ,
       TextData(L"{Product}{Stream}"), kVista, any, 0, 1},
      {CAPABILITIES L"\\UrlAssociations", L"mailto", REG_SZ,
       TextData(L"{Product}{Stream}"), kVista, any, 0, 1},
      {kUninstallKeyTemplate, L"DisplayName", REG_SZ,
       TextData(L"{Product} {Stream} {Version}"), kAny, any, 0, 1},
      {kUninstallKeyTemplate, L"DisplayIcon", REG_SZ,
       TextData(QUOTED_LAUNCHER L",0"), kAny, any, 0, 1},
      {kUninstallKeyTemplate, L"DisplayVersion", REG_SZ, TextData(L"{Version}"),
       kAny, any, 0, 1},
      {kUninstallKeyTemplate, L"HelpLink", REG_SZ, TextData(L"{HelpURL}"), kAny,
       any, 0, 1},
      {kUninstallKeyTemplate, L"InstallLocation", REG_SZ,
       TextData(L"{InstallFolder}"), kAny, any, 0, 1},
      {kUninstallKeyTemplate, L"NoModify", REG_DWORD, NumberData(1), kAny, any,
       0, 1},
      {kUninstallKeyTemplate, L"NoRepair", REG_DWORD, NumberData(1), kAny, any,
       0, 1},
      {kUninstallKeyTemplate, L"Publisher", REG_SZ, TextData(L"{Company}"),
       kAny, any, 0, 1},
      {kUninstallKeyTemplate, L"UninstallString", REG_SZ,
       TextData(QUOTED_LAUNCHER L" /uninstall"), kAny, any, 0, 1},
      {kUninstallKeyTemplate, L"URLInfoAbout", REG_SZ,
       TextData(L"{CompanyURL}"), kAny, any, 0, 1},
      {kUninstallKeyTemplate, L"URLUpdateInfo", REG_SZ,
       TextData(L"{DownloadsURL}"), kAny, any, 0, 1},
  };
  // Appended after the application class rows; the table is never changed after this.
  rows.insert(rows.end(), std::begin(more), std::end(more));
  return rows;
}

#undef CLIENT_KEY
#undef CAPABILITIES
#undef APP_PATHS
#undef LAUNCHER
#undef QUOTED_LAUNCHER

// The step's log line for a row: "value <name> to key <key>" or "default
// value to key <key>", with the template texts.
std::string DescribeRow(const RegistryTemplateRow& row) {
  // Uses the template texts, unresolved, so log lines show placeholders rather than the written
  // paths.
  std::wstring text = row.value_name
                          ? std::wstring(L"value ") + row.value_name
                          : std::wstring(L"default value");
  return base::WideToUTF8(text + L" to key " + row.key);
}

}  // namespace

const std::vector<RegistryTemplateRow>& GetInstallRegistryTemplates() {
  // Allocated once and never freed, so nothing is destroyed at exit. The pointers handed out by
  // GetRegistryStepRows and kept in RegistryStepOperation::row stay valid for the whole process.
  // Initialization of a function-local static is thread-safe.
  static const std::vector<RegistryTemplateRow>* const rows =
      new std::vector<RegistryTemplateRow>(MakeInstallRegistryTemplates());
  return *rows;
}

const RegistryTemplateRow& GetHideFromProgramsRow() {
  // Kept out of the table; GetRegistryStepRows appends it only on request. Its key is the
  // uninstall template, so its failure is fatal like the other uninstall rows.
  static const RegistryTemplateRow row = {
      kUninstallKeyTemplate, L"SystemComponent", REG_DWORD, NumberData(1),
      kAny, nullptr, 0, 1};
  return row;
}

const RegistryTemplateRow& GetLastInstallPathRow() {
  // Not among the step's rows. With clean level 0 the guard owns only this value of the shared
  // company key, e.g. "Last Stable Install Path" under Software\Brivo Software.
  static const RegistryTemplateRow row = {
      L"{CompanyRegistryKey}", L"Last {Stream} Install Path", REG_SZ,
      TextData(L"{InstallFolder}\\"), kAny, nullptr, 0, 0};
  return row;
}

std::vector<const RegistryTemplateRow*> GetRegistryStepRows(
    bool hide_from_programs) {
  // Pointers into the static table, so the returned vector may outlive any caller's scope.
  std::vector<const RegistryTemplateRow*> rows;
  for (const RegistryTemplateRow& row : GetInstallRegistryTemplates())
    rows.push_back(&row);
  if (hide_from_programs)
    rows.push_back(&GetHideFromProgramsRow());
  return rows;
}

bool IsFatalRegistryRow(const RegistryTemplateRow& row) {
  // A plain text comparison; row.key must not be null, since constructing std::wstring from a null
  // pointer is undefined.
  return std::wstring(row.key) == kUninstallKeyTemplate;
}

base::string16 FindFreeUninstallKeyPath(HKEY root,
                                        const base::string16& product,
                                        const base::string16& version) {
  // For Brivo and 38.0.2220.62 it tries "...\Uninstall\Brivo 38.0.2220.62", then "...621",
  // "...622" and so on, and returns the first path that does not open for reading.
  const base::string16 stem =
      base::string16(kUninstallKeyParent) + L"\\" + product + L" " + version;
  base::string16 path = stem;
  for (unsigned suffix = 1;; ++suffix) {
    // Declared inside the loop, so each opened key is closed before the next name is tried.
    base::win::RegKey key;
    if (key.Open(root, path.c_str(), KEY_READ) != ERROR_SUCCESS)
      return path;
    // The digits follow the version with no separator, so suffix 12 reads "...6212".
    path = stem + std::to_wstring(suffix);
  }
}

RegistryStepOperation::RegistryStepOperation() = default;
RegistryStepOperation::RegistryStepOperation(RegistryStepOperation&& other) =
    default;
RegistryStepOperation& RegistryStepOperation::operator=(
    RegistryStepOperation&& other) = default;
RegistryStepOperation::~RegistryStepOperation() = default;

std::vector<RegistryStepOperation> BuildRegistryStepOperations(
    HKEY root,
    bool hide_from_programs,
    RegistryTemplateResolver* resolver,
    const RegistryTemplateConditions& conditions) {
  // One entry per row, even when conversion fails, so execution can still tell whether a failed
  // row is fatal.
  std::vector<RegistryStepOperation> operations;
  for (const RegistryTemplateRow* row :
       GetRegistryStepRows(hide_from_programs)) {
    RegistryStepOperation converted;
    converted.row = row;
    // Returns whether the row converted; the operation is left null when the row does not apply
    // here.
    converted.converted = CreateRegistryOperation(*row, root, resolver,
                                                  conditions,
                                                  &converted.operation);
    operations.push_back(std::move(converted));
  }
  return operations;
}

bool ExecuteRegistryStepOperations(
    std::vector<RegistryStepOperation> operations,
    Transaction* transaction) {
  // Raw pointers are taken before any operation is moved into the transaction; null operations are
  // included.
  std::vector<Operation*> changes;
  for (const RegistryStepOperation& entry : operations)
    changes.push_back(entry.operation.get());
  // Runs over the whole step before anything executes.
  ShareValueChangeRecords(changes);
  for (RegistryStepOperation& entry : operations) {
    // An unconverted row counts as failed; a converted row without an operation is skipped and
    // counts as done.
    bool ok = entry.converted;
    if (ok && entry.operation) {
      VLOG(1) << "Writing " << DescribeRow(*entry.row);
      // Ownership of the operation passes to the transaction.
      ok = transaction->Execute(std::move(entry.operation));
    } else if (ok) {
      VLOG(2) << "Skipping inapplicable operation: "
              << DescribeRow(*entry.row);
    }
    // Later rows are not executed; those already executed stay in the transaction.
    if (!ok && IsFatalRegistryRow(*entry.row)) {
      LOG(ERROR) << "Failed writing uninstallation information";
      return false;
    }
  }
  // Reached when every fatal row was written or skipped as inapplicable.
  return true;
}

}  // namespace installer
}  // namespace brivo
