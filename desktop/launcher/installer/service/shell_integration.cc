/*
 * Registers the browser with the Windows shell: the application class, protocol and extension
 * associations, and the start-menu internet client. It also checks whether the browser is the
 * default and resolves profile paths from the installer preferences in the install folder. The
 * process-wide instance is created lazily, deleted by its at-exit callback, and finds its install
 * folder from the running executable; the other constructors take the folder, optionally together
 * with an already loaded install status. Registrations expand registry template rows through a
 * placeholder resolver and execute them as one grouped operation, either in |transaction_| when
 * set or in a local transaction. The Windows version decides whether rows are written directly or
 * the shell is asked to set the default.
 */
#include "desktop/launcher/installer/service/shell_integration.h"

#include <windows.h>
#include <shobjidl.h>

#include <stdint.h>

#include <atomic>
#include <utility>
#include <vector>

#include "base/base_paths.h"
#include "base/base_paths_win.h"
#include "base/files/file_util.h"
#include "base/lazy_instance.h"
#include "base/logging.h"
#include "base/path_service.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/values.h"
#include "base/win/registry.h"
#include "components/prefs/json_pref_store.h"
#include "desktop/launcher/installer/service/application_class_templates.h"
#include "desktop/launcher/installer/service/installation_evidence.h"
#include "desktop/launcher/installer/service/null_sequenced_task_runner.h"
#include "desktop/launcher/installer/service/transactions/change_reg_value_operation.h"
#include "desktop/launcher/installer/service/transactions/create_registry_operation.h"
#include "desktop/launcher/installer/service/transactions/operation.h"
#include "desktop/launcher/installer/service/transactions/registry_template.h"
#include "desktop/launcher/installer/service/transactions/transaction.h"
#include "desktop/launcher/installer/service/utils.h"
#include "desktop/launcher/installer/service/windows_shell.h"
#include "desktop/product/branding_info.h"
#include "desktop/product/product_info.h"

namespace brivo {
namespace installer {

const wchar_t kInstallerPrefsFileName[] = L"installer_prefs.json";
const wchar_t kLauncherFileName[] = L"launcher.exe";
const wchar_t kSingleProfileFolderName[] = L"profile";
const wchar_t kPreviousDefaultBrowserValue[] = L"Previous Default Browser";
// The pref may contain <USERNAME>, which GetTemplateProfilePath replaces.
const char kProfilePathPref[] = "profile_path";
// Read as a boolean. A missing or non-boolean value means the installation is not single-profile.
const char kSingleProfilePref[] = "single_profile";

namespace {

using base::win::VERSION_VISTA;
using base::win::VERSION_WIN10;
using base::win::VERSION_WIN7;
using base::win::VERSION_WIN8;
using base::win::VERSION_XP;

// Replaced in the profile_path pref with the name from GetUserName.
const wchar_t kUserNamePlaceholder[] = L"<USERNAME>";
// Replaced in the branding profile template with the stream name.
const wchar_t kInternalStreamPlaceholder[] = L"{InternalStream}";
// Loaded by LoadStatus from the install folder.
const wchar_t kStatusFileName[] = L"installation_status.xml";

// 0: no instance, 1: being made, else the instance's address.
std::atomic<intptr_t> g_instance_state(0);

// For "http", this expands to Software\Classes\http.
#define PROTOCOL_CLASS L"Software\\Classes\\{Protocol}"

// The last row of each association table is the user's choice, which only
// some ways of registering clear.
const RegistryTemplateRow kProtocolRows[] = {
    {PROTOCOL_CLASS, L"EditFlags", REG_DWORD, NumberData(2), VERSION_XP,
     nullptr, 0, 0},
    {PROTOCOL_CLASS, L"URL Protocol", REG_SZ, TextData(L""), VERSION_XP,
     nullptr, 0, 0},
    {PROTOCOL_CLASS L"\\DefaultIcon", nullptr, REG_SZ,
     TextData(L"{InstallFolder}\\Launcher.exe,0"), VERSION_XP, nullptr, 0, 0},
    {PROTOCOL_CLASS L"\\shell\\open\\command", nullptr, REG_SZ,
     TextData(L"\"{InstallFolder}\\launcher.exe\" -noautoupdate -- \"%1\""),
     VERSION_XP, nullptr, 0, 0},
    {PROTOCOL_CLASS L"\\shell\\open\\ddeexec", nullptr, kRegistryDeleteKey,
     NoData(), VERSION_XP, HKEY_LOCAL_MACHINE, 0, 0},
    {PROTOCOL_CLASS L"\\shell\\open\\ddeexec", nullptr, REG_SZ, TextData(L""),
     VERSION_XP, HKEY_CURRENT_USER, 0, 0},
    {PROTOCOL_CLASS L"\\shell\\open\\ddeexec\\Application", nullptr, REG_SZ,
     TextData(L""), VERSION_XP, HKEY_CURRENT_USER, 0, 0},
    {PROTOCOL_CLASS L"\\shell\\open\\ddeexec\\Topic", nullptr, REG_SZ,
     TextData(L""), VERSION_XP, HKEY_CURRENT_USER, 0, 0},
    {L"Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\"
     L"{Protocol}\\UserChoice",
     L"Progid", kRegistryDeleteValue, NoData(), VERSION_VISTA,
     HKEY_CURRENT_USER, 0, 0},
};

// Maps the extension to {Product}{Stream}, which is the same string GetProgId builds.
const RegistryTemplateRow kExtensionRows[] = {
    {L"Software\\Classes\\{Extension}", nullptr, REG_SZ,
     TextData(L"{Product}{Stream}"), VERSION_XP, nullptr, 0, 0},
    {L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\"
     L"{Extension}\\UserChoice",
     L"Progid", kRegistryDeleteValue, NoData(), VERSION_VISTA,
     HKEY_CURRENT_USER, 0, 0},
};

// IsDefaultBrowser compares this default value with GetProgId on systems before Vista, and for
// per-user installs before Windows 8.
const RegistryTemplateRow kStartMenuRows[] = {
    {L"Software\\Clients\\StartMenuInternet", nullptr, REG_SZ,
     TextData(L"{Product}{Stream}"), VERSION_XP, nullptr, 0, 0},
};

// Written only by RememberPreviousDefaultBrowser. {PreviousDefaultBrowser} expands to the http
// open command that was in place before.
const RegistryTemplateRow kPreviousDefaultBrowserRow = {
    L"{CompanyRegistryKey}", kPreviousDefaultBrowserValue, REG_SZ,
    TextData(L"{PreviousDefaultBrowser}"), VERSION_XP, nullptr, 0, 0};

#undef PROTOCOL_CLASS

// Registered after the application class table, before Windows 8.
const wchar_t* const kLegacyAssociations[] = {
    L"https", L"ftp",        L".crx",   L".htm", L".html", L".nex",
    L".bvdownload", L".shtml", L".xht", L".xhtml"};

const wchar_t kStartMenuInternetKey[] = L"Software\\Clients\\StartMenuInternet";
// Passed to the shell as the start-menu client name for both the query and the set-as-default
// call.
const wchar_t kStartMenuInternetQuery[] = L"StartmenuInternet";

// ".htm" is an extension; "http" and "" are not.
bool IsExtension(const base::string16& name) {
  return !name.empty() && name[0] == L'.';
}

// Lower case by the invariant locale, so that paths compare as the file
// system compares them.
base::string16 ToLowerPath(const base::string16& text) {
  // Returned as is, so LCMapStringW is never called with a zero length.
  if (text.empty())
    return text;
  base::string16 lower(text.size(), L'\0');
  // The output buffer has the source's length. A result of 0 means failure, and the code then
  // falls back to ASCII lowering, which leaves non-ASCII letters unchanged.
  int length = ::LCMapStringW(LOCALE_INVARIANT, LCMAP_LOWERCASE, text.c_str(),
                              static_cast<int>(text.size()), &lower[0],
                              static_cast<int>(lower.size()));
  if (length <= 0)
    return base::ToLowerASCII(text);
  // Shrinks the string to the number of characters actually written.
  lower.resize(length);
  return lower;
}

// The placeholders of the shell's templates; records nothing into an
// install log. |name| is the extension or protocol being registered.
class ShellIntegrationResolver : public RegistryTemplateResolver {
 public:
  ShellIntegrationResolver(const base::FilePath& install_folder,
                           const base::string16& name,
                           const base::string16& previous_default_browser)
      : install_folder_(install_folder),
        name_(name),
        previous_default_browser_(previous_default_browser) {}
  ~ShellIntegrationResolver() override = default;

  // Placeholder names arrive without braces. An unknown name is returned as it is, for example
  // "Foo" becomes "Foo".
  base::string16 ExpandVariable(const base::string16& placeholder) override {
    if (placeholder == L"InstallFolder")
      return install_folder_.value();
    if (placeholder == L"Stream")
      return base::UTF8ToUTF16(product::GetChannelName());
    if (placeholder == L"Product")
      return base::UTF8ToUTF16(product::GetProductName());
    // |name_| is empty for the application-class and start-menu rows, so these placeholders expand
    // to nothing there.
    if (placeholder == L"Extension" || placeholder == L"Protocol")
      return name_;
    if (placeholder == L"CompanyRegistryKey")
      return GetProductRegistryKey();
    if (placeholder == L"PreviousDefaultBrowser")
      return previous_default_browser_;
    return placeholder;
  }
  // Returning null means no install log keys are recorded.
  RegistryKeyList* GetInstallLogKeys(HKEY root) override { return nullptr; }

 private:
  const base::FilePath install_folder_;
  const base::string16 name_;
  const base::string16 previous_default_browser_;
};

// The changes of a group of rows as one operation of a transaction: each
// row's change is a sub-operation (recorded, and undone, on its own); the
// first that fails fails the group, which undoes the others.
class RowGroupOperation : public Operation {
 public:
  // The row operations are handed over as raw pointers while |rows_| keeps ownership. This has to
  // happen before Do moves the rows out.
  explicit RowGroupOperation(std::vector<std::unique_ptr<Operation>> rows)
      : rows_(std::move(rows)) {
    std::vector<Operation*> operations;
    for (const std::unique_ptr<Operation>& row : rows_)
      operations.push_back(row.get());
    ShareValueChangeRecords(operations);
  }

  // Each row moves into the sub-transaction, so after Do the entries of |rows_| are null. Rows
  // executed before a failure stay in the sub-transaction.
  bool Do(Transaction* sub_transaction) override {
    for (std::unique_ptr<Operation>& row : rows_) {
      if (!sub_transaction->Execute(std::move(row)))
        return false;
    }
    return true;
  }

  // The rows are sub-operations: they undo themselves.
  void Rollback() override {}

 private:
  std::vector<std::unique_ptr<Operation>> rows_;
};

// The install folder of the running program: its own folder, or the parent
// when only the parent holds the launcher.
base::FilePath FindInstallFolder() {
  // If DIR_EXE cannot be resolved, the result is an empty path.
  base::FilePath exe_folder;
  if (!base::PathService::Get(base::DIR_EXE, &exe_folder))
    return base::FilePath();
  // Example: an executable in C:\App\1.0 with launcher.exe only in C:\App resolves to C:\App.
  if (!base::PathExists(exe_folder.Append(kLauncherFileName))) {
    // At a drive root DirName returns the same path, which the check below excludes.
    base::FilePath parent = exe_folder.DirName();
    // A run killed while the launcher was set aside left its record.
    if (parent != exe_folder &&
        (base::PathExists(parent.Append(kLauncherFileName)) ||
         HasUnfinishedRun(parent))) {
      return parent;
    }
  }
  return exe_folder;
}

const wchar_t* HiveName(HKEY hive) {
  // Any root other than HKLM is printed as HKCU. The name is used only in log messages.
  return hive == HKEY_LOCAL_MACHINE ? L"HKLM" : L"HKCU";
}

// The default value of a class key. The user's view of the classes shows
// the user's key where there is one, else the machine's: read them in that
// order rather than through HKEY_CLASSES_ROOT, which Wine does not merge.
LONG ReadClassesString(const base::string16& subkey,
                       bool machine,
                       base::string16* value) {
  const base::string16 path = L"Software\\Classes\\" + subkey;
  base::win::RegKey key;
  LONG result = ERROR_FILE_NOT_FOUND;
  // When |machine| is true the user's key is skipped, so the machine view is read directly.
  if (!machine)
    result = key.Open(HKEY_CURRENT_USER, path.c_str(), KEY_READ);
  // Only a missing user key falls through to HKLM. Any other error, such as access denied, is
  // returned unchanged.
  if (result == ERROR_FILE_NOT_FOUND)
    result = key.Open(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ);
  if (result != ERROR_SUCCESS)
    return result;
  // An empty value name reads the key's default value.
  return key.ReadValue(L"", value);
}

}  // namespace

// static
ShellIntegration* ShellIntegration::GetInstance() {
  // Follows the same lazy-instance pattern as the pref store factory. Only the thread for which
  // NeedsLazyInstance returns true constructs the instance, and the state is reloaded afterwards
  // so every caller gets the final address.
  intptr_t state = g_instance_state.load(std::memory_order_acquire);
  if (state == 0 || state == base::internal::kLazyInstanceStateCreating) {
    if (base::internal::NeedsLazyInstance(&g_instance_state)) {
      base::internal::CompleteLazyInstance(
          &g_instance_state, reinterpret_cast<intptr_t>(new ShellIntegration),
          &ShellIntegration::DestroyInstance, nullptr);
    }
    state = g_instance_state.load(std::memory_order_acquire);
  }
  return reinterpret_cast<ShellIntegration*>(state);
}

// static
void ShellIntegration::DestroyInstance(void* unused) {
  delete reinterpret_cast<ShellIntegration*>(
      g_instance_state.load(std::memory_order_acquire));
  // Resetting the state to 0 lets a later GetInstance create a new instance instead of using the
  // deleted one.
  g_instance_state.store(0, std::memory_order_release);
}

// Delegates to the folder constructor with the folder found from the running executable.
ShellIntegration::ShellIntegration()
    : ShellIntegration(FindInstallFolder()) {}

ShellIntegration::ShellIntegration(const base::FilePath& install_folder)
    : install_folder_(install_folder),
      status_loaded_(false),
      windows_shell_(new WindowsShell) {
  Initialize();
}

// |status_loaded_| starts true, so LoadStatus never reads the status file for this object.
ShellIntegration::ShellIntegration(const base::FilePath& install_folder,
                                   const InstallStatus& status)
    : install_folder_(install_folder),
      status_loaded_(true),
      status_(status),
      windows_shell_(new WindowsShell) {
  Initialize();
}

ShellIntegration::~ShellIntegration() = default;

// The profile_path pref is read once here, and later edits to the file are not seen. The
// registered name is "<product> <channel>" with a space, whereas GetProgId joins the two without
// one.
void ShellIntegration::Initialize() {
  const base::Value* value = nullptr;
  scoped_refptr<JsonPrefStore> prefs = GetInstallerPrefs();
  if (prefs->GetValue(kProfilePathPref, &value))
    value->GetAsString(&profile_path_pref_);
  registered_application_name_ = base::UTF8ToUTF16(
      product::GetProductName() + " " + product::GetChannelName());
}

void ShellIntegration::SetWindowsShellForTesting(
    std::unique_ptr<WindowsShell> windows_shell) {
  windows_shell_ = std::move(windows_shell);
}

// The store is created on first use and cached. Its null task runner stops it from posting file
// work to the background, and ReadPrefs reads the file on this thread. A missing file gives a
// store with no values.
scoped_refptr<JsonPrefStore> ShellIntegration::GetInstallerPrefs() {
  if (!installer_prefs_) {
    installer_prefs_ =
        new JsonPrefStore(install_folder_.Append(kInstallerPrefsFileName),
                          new NullSequencedTaskRunner, nullptr);
    installer_prefs_->ReadPrefs();
  }
  return installer_prefs_;
}

bool ShellIntegration::IsSingleProfile() {
  const base::Value* value = nullptr;
  bool single_profile = false;
  if (!GetInstallerPrefs()->GetValue(kSingleProfilePref, &value) ||
      !value->GetAsBoolean(&single_profile)) {
    return false;
  }
  return single_profile;
}

// The status is loaded at most once, even if loading fails. On failure a default InstallStatus
// stays in place.
void ShellIntegration::LoadStatus() {
  if (status_loaded_)
    return;
  status_loaded_ = true;
  if (!InstallLog::Load(&status_,
                        install_folder_.Append(kStatusFileName).value())) {
    VLOG(1) << "No installation status in " << install_folder_.value();
    status_ = InstallStatus();
  }
}

// Returns <install folder>\profile, without the "data" subfolder that GetProfilePath adds.
bool ShellIntegration::GetSingleProfilePath(base::FilePath* out) {
  if (!IsSingleProfile())
    return false;
  *out = install_folder_.Append(kSingleProfileFolderName);
  return true;
}

bool ShellIntegration::GetTemplateProfilePath(base::FilePath* out) {
  // The pref takes precedence over the branding template. If user-name lookup fails, the whole
  // result fails.
  if (!profile_path_pref_.empty()) {
    base::string16 path = profile_path_pref_;
    if (path.find(kUserNamePlaceholder) != base::string16::npos) {
      base::string16 user_name;
      if (!GetUserName(false, &user_name))
        return false;
      base::ReplaceSubstringsAfterOffset(&path, 0, kUserNamePlaceholder,
                                         user_name);
    }
    *out = base::FilePath(path);
    return true;
  }
  // Example: template "a/{InternalStream}/b" with stream "beta" becomes <AppData>\a\beta\b.
  base::FilePath app_data;
  if (!base::PathService::Get(base::DIR_APP_DATA, &app_data))
    return false;
  base::string16 relative =
      base::UTF8ToUTF16(branding::GetDefaultProfilePathTemplate());
  base::ReplaceSubstringsAfterOffset(&relative, 0, kInternalStreamPlaceholder,
                                     base::UTF8ToUTF16(GetStreamName()));
  std::replace(relative.begin(), relative.end(), L'/', L'\\');
  *out = app_data.Append(relative);
  return true;
}

// Resolution order: single-profile installs use <install folder>\profile\data; otherwise the
// template profile path is used.
bool ShellIntegration::GetProfilePath(base::FilePath* out,
                                      bool parent_of_user) {
  // The status names the installation when it was loaded; a process that
  // never loads it (the crash reporter) goes by its install folder.
  if (status_loaded_ ? status_.path.empty() : install_folder_.empty())
    return false;
  if (IsSingleProfile()) {
    *out = install_folder_.Append(kSingleProfileFolderName).Append(L"data");
    return true;
  }
  if (!GetTemplateProfilePath(out))
    return false;
  // Example: pref D:\P\<USERNAME> gives D:\P. The check reads the pref, so a path built from the
  // default template is never trimmed.
  if (parent_of_user && base::FilePath(profile_path_pref_)
                                .BaseName()
                                .value()
                                .find(kUserNamePlaceholder) !=
                            base::string16::npos) {
    *out = out->DirName();
  }
  return true;
}

void ShellIntegration::RebaseUserPath(const base::FilePath& path,
                                      base::FilePath* out) const {
  *out = path;
  // Rebasing happens only when there is no explicit profile pref.
  if (!profile_path_pref_.empty())
    return;
  base::FilePath roaming;
  base::FilePath local;
  if (!base::PathService::Get(base::DIR_APP_DATA, &roaming) ||
      !base::PathService::Get(base::DIR_LOCAL_APP_DATA, &local)) {
    return;
  }
  // Example: <Roaming>\X\Y becomes <Local>\X\Y. A path outside roaming AppData is left unchanged.
  base::FilePath rebased = local;
  if (roaming.AppendRelativePath(path, &rebased))
    *out = rebased;
}

// Product and channel joined with no separator, matching {Product}{Stream} in the templates.
base::string16 ShellIntegration::GetProgId() const {
  return base::UTF8ToUTF16(product::GetProductName() +
                           product::GetChannelName());
}

// Resolution order: the user's choice ProgId (Vista or later, user view only); then, for an
// extension, the class named by its default value, or for a protocol, the protocol itself; finally
// that class's shell\open\command.
bool ShellIntegration::ReadOpenCommand(const base::string16& name,
                                       bool machine,
                                       base::string16* command) {
  const bool extension = IsExtension(name);
  base::string16 prog_id;
  if (!machine && windows_shell_->GetVersion() >= VERSION_VISTA) {
    base::string16 choice_key =
        base::string16(L"Software\\Microsoft\\Windows\\") +
        (extension ? L"CurrentVersion\\Explorer\\FileExts\\"
                   : L"Shell\\Associations\\UrlAssociations\\") +
        name + L"\\UserChoice";
    base::win::RegKey key;
    LONG result = key.Open(HKEY_CURRENT_USER, choice_key.c_str(), KEY_READ);
    if (result == ERROR_SUCCESS)
      result = key.ReadValue(L"ProgId", &prog_id);
    // A missing UserChoice key or value falls through to the class lookup, but any other error
    // fails.
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND) {
      VLOG(1) << "Cannot read the user's choice for " << name << ": "
              << result;
      return false;
    }
  }

  base::string16 class_name = prog_id;
  if (class_name.empty()) {
    // Example: ".html" with no user choice and default value "X" reads X\shell\open\command.
    if (extension) {
      LONG result = ReadClassesString(name, machine, &class_name);
      if (result != ERROR_SUCCESS) {
        VLOG(1) << "No class for " << name << ": " << result;
        return false;
      }
    } else {
      class_name = name;
    }
  }
  LONG result = ReadClassesString(class_name + L"\\shell\\open\\command",
                                  machine, command);
  if (result != ERROR_SUCCESS) {
    VLOG(1) << "No open command for " << class_name << ": " << result;
    return false;
  }
  return true;
}

bool ShellIntegration::CommandPointsToInstallation(
    const base::string16& name,
    bool use_executable_name) {
  base::string16 command;
  // This always reads the user's view, whatever the install scope.
  if (!ReadOpenCommand(name, false, &command))
    return false;
  base::FilePath expected = install_folder_.Append(
      use_executable_name ? GetExecutableName() : kLauncherFileName);
  // Case-insensitive substring match, so a quoted command with arguments still counts when it
  // contains the expected path.
  return ToLowerPath(command).find(ToLowerPath(expected.value())) !=
         base::string16::npos;
}

// Both http and https must point at the launcher.
bool ShellIntegration::IsDefaultBrowser() {
  LoadStatus();
  if (!CommandPointsToInstallation(L"http", false) ||
      !CommandPointsToInstallation(L"https", false)) {
    return false;
  }
  const base::win::Version version = windows_shell_->GetVersion();
  // From Windows 8 on, the two commands are enough to decide.
  if (version >= VERSION_WIN8)
    return true;
  // On Vista through 7, an all-users install asks the shell instead of reading registry values.
  if (version >= VERSION_VISTA && status_.all_users) {
    return windows_shell_->QueryAppIsDefault(kStartMenuInternetQuery,
                                             AT_STARTMENUCLIENT,
                                             registered_application_name_);
  }
  base::string16 client;
  base::win::RegKey key;
  // The user's StartMenuInternet default value is tried first, then the machine's.
  if (key.Open(HKEY_CURRENT_USER, kStartMenuInternetKey, KEY_READ) !=
          ERROR_SUCCESS ||
      key.ReadValue(L"", &client) != ERROR_SUCCESS) {
    // The key is closed before being reopened on the other hive.
    key.Close();
    if (key.Open(HKEY_LOCAL_MACHINE, kStartMenuInternetKey, KEY_READ) !=
            ERROR_SUCCESS ||
        key.ReadValue(L"", &client) != ERROR_SUCCESS) {
      return false;
    }
  }
  return client == GetProgId();
}

// The result is a fresh check of the default state, not the outcome of registration. Individual
// association failures are ignored.
bool ShellIntegration::MakeDefaultBrowser(bool all_users) {
  if (IsSingleProfile()) {
    VLOG(1) << "A single-profile installation is never the default browser";
    return false;
  }
  if (RegisterApplicationClass(all_users)) {
    RegisterAssociation(all_users, L"http");
    // https is registered only here, through the legacy list, on systems before Windows 8.
    if (windows_shell_->GetVersion() < VERSION_WIN8) {
      for (const wchar_t* name : kLegacyAssociations)
        RegisterAssociation(all_users, name);
      RegisterStartMenuClient(all_users);
    }
  } else {
    LOG(ERROR) << "Could not register the application class";
  }
  return IsDefaultBrowser();
}

bool ShellIntegration::RegisterApplicationClass(bool all_users) {
  // An empty name expands {Extension} and {Protocol} to nothing.
  return ApplyRows(kApplicationClassTemplates,
                   std::size(kApplicationClassTemplates), all_users,
                   base::string16());
}

bool ShellIntegration::RegisterAssociation(bool all_users,
                                           const base::string16& name) {
  const bool extension = IsExtension(name);
  const RegistryTemplateRow* rows =
      extension ? kExtensionRows : kProtocolRows;
  const size_t count =
      extension ? std::size(kExtensionRows) : std::size(kProtocolRows);
  const base::win::Version version = windows_shell_->GetVersion();

  // Windows 10 never writes rows here: a per-user call opens the default-apps settings, and an
  // all-users call fails.
  if (version >= VERSION_WIN10) {
    if (all_users)
      return false;
    return windows_shell_->OpenDefaultAppsSettings();
  }
  if (version >= VERSION_WIN8) {
    if (all_users)
      return false;
    // The Open With dialog is shown only when the open command does not already point here. The
    // user's-choice row is never applied in this branch.
    if (!CommandPointsToInstallation(name, false)) {
      if (!windows_shell_->ShowOpenWithDialog(name))
        return false;
      windows_shell_->NotifyAssociationsChanged();
    }
    return ApplyRows(rows, count - 1, all_users, name);
  }
  LoadStatus();
  // Rows are written directly for all-users calls, for per-user installs, and before Vista. On
  // Vista through 7 this includes deleting the user's choice.
  if (all_users || !status_.all_users || version < VERSION_VISTA) {
    return ApplyRows(rows, version < VERSION_VISTA ? count - 1 : count,
                     all_users, name);
  }
  // A per-user call on an all-users install (Vista through 7) first asks the shell to make this
  // browser the default.
  if (!windows_shell_->SetAppAsDefault(
          registered_application_name_, name,
          extension ? AT_FILEEXTENSION : AT_URLPROTOCOL)) {
    return false;
  }
  return ApplyRows(rows, count - 1, all_users, name);
}

bool ShellIntegration::RegisterStartMenuClient(bool all_users) {
  const base::win::Version version = windows_shell_->GetVersion();
  // On Windows 8 and later, only per-user registration is attempted.
  if (version >= VERSION_WIN8 && all_users)
    return false;
  LoadStatus();
  if (version >= VERSION_VISTA && version < VERSION_WIN8 && !all_users &&
      status_.all_users &&
      !windows_shell_->SetAppAsDefault(registered_application_name_,
                                       kStartMenuInternetQuery,
                                       AT_STARTMENUCLIENT)) {
    return false;
  }
  return ApplyRows(kStartMenuRows, std::size(kStartMenuRows), all_users,
                   base::string16());
}

void ShellIntegration::RememberPreviousDefaultBrowser(bool all_users) {
  // Returns early so the browser never records itself as the previous default.
  if (CommandPointsToInstallation(L"http", false))
    return;
  base::string16 command;
  // |all_users| selects the machine view or the user's view for reading the command.
  if (!ReadOpenCommand(L"http", all_users, &command))
    return;
  if (!ApplyRows(&kPreviousDefaultBrowserRow, 1, all_users, base::string16(),
                 command)) {
    LOG(ERROR) << "Could not remember the previous default browser";
  }
}

bool ShellIntegration::ApplyRows(
    const RegistryTemplateRow* rows,
    size_t count,
    bool all_users,
    const base::string16& name,
    const base::string16& previous_default_browser) {
  // The target hive follows |all_users|. The conditions pass the Windows version and the stream id
  // to each row.
  const HKEY root = all_users ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  const RegistryTemplateConditions conditions = {
      static_cast<int>(windows_shell_->GetVersion()), product::GetStreamId()};
  ShellIntegrationResolver resolver(install_folder_, name,
                                    previous_default_browser);
  std::vector<std::unique_ptr<Operation>> operations;
  for (size_t i = 0; i < count; ++i) {
    std::unique_ptr<Operation> operation;
    // Any failure here aborts before anything is executed, so a bad row changes nothing.
    if (!CreateRegistryOperation(rows[i], root, &resolver, conditions,
                                 &operation)) {
      LOG(ERROR) << "Cannot register " << HiveName(root) << "\\"
                 << ExpandPlaceholders(rows[i].key, &resolver);
      return false;
    }
    // Success with no operation, for a row the conditions filter out, simply adds nothing.
    if (operation)
      operations.push_back(std::move(operation));
  }
  Transaction own_transaction;
  // The local transaction exists only for the duration of this call.
  Transaction* transaction = transaction_ ? transaction_ : &own_transaction;
  if (!transaction->Execute(
          std::make_unique<RowGroupOperation>(std::move(operations)))) {
    LOG(ERROR) << "Registering " << (name.empty() ? GetProgId() : name)
               << " failed in " << HiveName(root);
    return false;
  }
  return true;
}

// Lists every key and value the shell integration can write for |install_folder|, regardless of
// Windows version. The flag is true for delete-key rows. Example: 1 + 9 (http) + 2×9 (https, ftp)
// + 8×2 (extensions) + 1 (start menu) = 45 entries.
std::vector<ShellRegistryName> GetShellRegistryNames(
    const base::FilePath& install_folder) {
  std::vector<ShellRegistryName> names = {
      {GetProductRegistryKey(), kPreviousDefaultBrowserValue, false}};
  const auto add_rows = [&names, &install_folder](
                            const RegistryTemplateRow* rows, size_t count,
                            const base::string16& name) {
    ShellIntegrationResolver resolver(install_folder, name, base::string16());
    for (size_t i = 0; i < count; ++i) {
      names.push_back(
          {ExpandPlaceholders(rows[i].key, &resolver),
           rows[i].value_name
               ? ExpandPlaceholders(rows[i].value_name, &resolver)
               : base::string16(),
           rows[i].kind == kRegistryDeleteKey});
    }
  };
  // http is added first because it is not part of kLegacyAssociations.
  std::vector<base::string16> associations = {L"http"};
  associations.insert(associations.end(), std::begin(kLegacyAssociations),
                      std::end(kLegacyAssociations));
  for (const base::string16& name : associations) {
    if (IsExtension(name))
      add_rows(kExtensionRows, std::size(kExtensionRows), name);
    else
      add_rows(kProtocolRows, std::size(kProtocolRows), name);
  }
  // The start-menu row uses no name, so {Extension} and {Protocol} expand to nothing.
  add_rows(kStartMenuRows, std::size(kStartMenuRows), base::string16());
  return names;
}

}  // namespace installer
}  // namespace brivo
