/*
 * Implements WindowsShell by calling the Windows shell and COM APIs directly, keeping no state
 * between calls, so the methods can be called in any order. Each association query or change
 * creates a fresh IApplicationAssociationRegistration through one shared helper. Any failing
 * HRESULT is logged in hex and turned into a plain false. The default-apps page is opened through
 * an activation manager whose interface is declared here by hand and called through a cast
 * pointer. The COM-based methods rely on COM already being initialised on the calling thread,
 * since nothing here initialises it.
 */
#include "desktop/launcher/installer/service/windows_shell.h"

#include <objbase.h>
#include <shlobj.h>

#include "base/logging.h"
#include "base/win/scoped_comptr.h"

namespace brivo {
namespace installer {

namespace {

// IApplicationActivationManager (Windows 8 on); the SDK headers declare it
// only for Windows 8 targets.
const CLSID kApplicationActivationManager = {
    0x45ba127d, 0x10a8, 0x46ea, {0x8a, 0xb7, 0x56, 0xea, 0x90, 0x78, 0x94, 0x3c}};
// Passed with the CLSID to CoCreateInstance in OpenDefaultAppsSettings, so the returned pointer
// really is this interface.
const IID kIApplicationActivationManager = {
    0x2e941141, 0x7f97, 0x4756, {0xba, 0x1d, 0x9d, 0xec, 0xde, 0x89, 0x4a, 0x3d}};

// The methods must stay in this order after IUnknown, because ActivateApplication is reached
// through a cast of the raw pointer; reordering them would call a different vtable slot.
struct ApplicationActivationManager : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE ActivateApplication(LPCWSTR app_user_model_id,
                                                        LPCWSTR arguments,
                                                        int options,
                                                        DWORD* process_id) = 0;
  virtual HRESULT STDMETHODCALLTYPE ActivateForFile(LPCWSTR app_user_model_id,
                                                    IShellItemArray* items,
                                                    LPCWSTR verb,
                                                    DWORD* process_id) = 0;
  virtual HRESULT STDMETHODCALLTYPE ActivateForProtocol(
      LPCWSTR app_user_model_id,
      IShellItemArray* items,
      DWORD* process_id) = 0;
};

// The settings app's AppUserModelID given to ActivateApplication; kDefaultAppsPage is the argument
// string that selects its default-apps page.
const wchar_t kSettingsAppId[] =
    L"windows.immersivecontrolpanel_cw5n1h2txyewy"
    L"!microsoft.windows.immersivecontrolpanel";
const wchar_t kDefaultAppsPage[] = L"page=SettingsPageAppsDefaults";

// Both callers return false at once when this fails, so the failure is logged only here.
bool CreateAssociationRegistration(
    base::win::ScopedComPtr<IApplicationAssociationRegistration>* out) {
  HRESULT hr = out->CreateInstance(CLSID_ApplicationAssociationRegistration,
                                   CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER);
  if (FAILED(hr)) {
    LOG(ERROR) << "Could not create the association registration: 0x"
               << std::hex << hr;
    return false;
  }
  return true;
}

}  // namespace

WindowsShell::WindowsShell() = default;

WindowsShell::~WindowsShell() = default;

// Virtual like every method here, so tests can report any Windows version and drive each version's
// path.
base::win::Version WindowsShell::GetVersion() {
  return base::win::GetVersion();
}

bool WindowsShell::QueryAppIsDefault(const base::string16& query,
                                     ASSOCIATIONTYPE type,
                                     const base::string16& app_name) {
  base::win::ScopedComPtr<IApplicationAssociationRegistration> registration;
  if (!CreateAssociationRegistration(&registration))
    return false;
  BOOL is_default = FALSE;
  // AL_EFFECTIVE asks about the association actually in force for the user, whatever level it was
  // set at.
  HRESULT hr = registration->QueryAppIsDefault(
      query.c_str(), type, AL_EFFECTIVE, app_name.c_str(), &is_default);
  if (FAILED(hr)) {
    LOG(WARNING) << "QueryAppIsDefault failed: 0x" << std::hex << hr;
    // A failed query reads as "not default", so callers cannot tell a failure from a negative
    // answer.
    return false;
  }
  // Normalises the Win32 BOOL, which may be any nonzero value, to a C++ bool.
  return is_default != FALSE;
}

bool WindowsShell::SetAppAsDefault(const base::string16& app_name,
                                   const base::string16& query,
                                   ASSOCIATIONTYPE type) {
  base::win::ScopedComPtr<IApplicationAssociationRegistration> registration;
  if (!CreateAssociationRegistration(&registration))
    return false;
  // The argument order here puts the application name first, unlike QueryAppIsDefault.
  HRESULT hr =
      registration->SetAppAsDefault(app_name.c_str(), query.c_str(), type);
  if (FAILED(hr)) {
    LOG(ERROR) << "SetAppAsDefault failed for " << query << ": 0x" << std::hex
               << hr;
    return false;
  }
  return true;
}

bool WindowsShell::OpenDefaultAppsSettings() {
  base::win::ScopedComPtr<IUnknown> unknown;
  // The activation manager runs out of process, hence CLSCTX_LOCAL_SERVER.
  HRESULT hr =
      ::CoCreateInstance(kApplicationActivationManager, nullptr,
                         CLSCTX_LOCAL_SERVER, kIApplicationActivationManager,
                         unknown.ReceiveVoid());
  if (FAILED(hr)) {
    LOG(ERROR) << "Could not create the activation manager: 0x" << std::hex
               << hr;
    return false;
  }
  ::CoAllowSetForegroundWindow(unknown.get(), nullptr);
  DWORD process_id = 0;
  // The cast is valid only because the pointer was requested with kIApplicationActivationManager.
  // The options value 0 asks for default activation, and the returned process id is not used.
  hr = static_cast<ApplicationActivationManager*>(unknown.get())
           ->ActivateApplication(kSettingsAppId, kDefaultAppsPage, 0,
                                 &process_id);
  if (FAILED(hr)) {
    LOG(ERROR) << "Could not open the default apps settings: 0x" << std::hex
               << hr;
    return false;
  }
  return true;
}

bool WindowsShell::ShowOpenWithDialog(const base::string16& name) {
  OPENASINFO info = {};
  info.pcszFile = name.c_str();
  // Asks the dialog to register the user's choice, and to do so even without the user asking for
  // it.
  info.oaifInFlags = OAIF_REGISTER_EXT | OAIF_FORCE_REGISTRATION;
  // Names not starting with a dot are treated as protocols: ".htm" stays an extension, while
  // "http" and an empty name get OAIF_URL_PROTOCOL.
  if (name.empty() || name[0] != L'.')
    info.oaifInFlags |= OAIF_URL_PROTOCOL;
  HRESULT hr = ::SHOpenWithDialog(nullptr, &info);
  if (FAILED(hr)) {
    LOG(ERROR) << "The open-with dialog failed for " << name << ": 0x"
               << std::hex << hr;
    return false;
  }
  return true;
}

// SHCNE_ASSOCCHANGED takes no items, so both item pointers are null; nothing is returned.
void WindowsShell::NotifyAssociationsChanged() {
  ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

}  // namespace installer
}  // namespace brivo
