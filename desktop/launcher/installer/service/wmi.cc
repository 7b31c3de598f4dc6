/*
 * Starts a process through the WMI Win32_Process.Create method. ConnectToWmi opens an
 * authenticated services proxy, and CreateWmiMethodParameters spawns an empty instance of the
 * method's input parameters. CreateProcessViaWmi fills in CommandLine, executes the method, and
 * reads ReturnValue and ProcessId from the output object through a VARIANT-converting helper.
 * Every step reports failure as false. The two helpers reset their out pointers first, and
 * |process_id| is written only on full success.
 */
#include "desktop/launcher/installer/service/wmi.h"

#include "base/win/scoped_bstr.h"
#include "base/win/scoped_variant.h"

namespace brivo {
namespace installer {

namespace {

// Reads an integer property of |object| into |out|.
bool GetIntegerProperty(IWbemClassObject* object,
                        const wchar_t* name,
                        long* out) {
  // The ScopedVariant frees whatever Get returned when the function ends.
  base::win::ScopedVariant value;
  if (FAILED(object->Get(name, 0, value.Receive(), nullptr, nullptr)))
    return false;
  VARIANT converted;
  ::VariantInit(&converted);
  // Converts the property to a 32-bit integer whatever variant type WMI returned it as; a value
  // that cannot be converted gives false.
  if (FAILED(::VariantChangeType(&converted, const_cast<VARIANT*>(value.get()), 0,
                                  VT_I4)))
    return false;
  *out = V_I4(&converted);
  return true;
}

}  // namespace

bool ConnectToWmi(base::win::ScopedComPtr<IWbemServices>* services) {
  // Emptied first so every false return leaves |services| empty.
  services->Reset();
  base::win::ScopedComPtr<IWbemLocator> locator;
  if (FAILED(locator.CreateInstance(CLSID_WbemLocator, CLSCTX_INPROC_SERVER)))
    return false;
  // The namespace that holds the Win32_Process class.
  base::win::ScopedBstr resource(L"ROOT\\CIMV2");
  base::win::ScopedComPtr<IWbemServices> connected;
  // Null user and password connect with the caller's own credentials.
  if (FAILED(locator->ConnectServer(resource.Get(), nullptr, nullptr, nullptr,
                                    0, nullptr, nullptr,
                                    connected.Receive()))) {
    return false;
  }
  // Sets authentication and impersonation on the proxy so that WMI acts with the caller's identity
  // for each call.
  if (FAILED(::CoSetProxyBlanket(connected.get(), RPC_C_AUTHN_WINNT,
                                 RPC_C_AUTHZ_NONE, nullptr,
                                 RPC_C_AUTHN_LEVEL_CALL,
                                 RPC_C_IMP_LEVEL_IMPERSONATE, nullptr,
                                 EOAC_NONE))) {
    return false;
  }
  // Success is judged by whether |services| ended up set, not by the HRESULT of QueryInterface.
  connected.QueryInterface(services);
  return static_cast<bool>(*services);
}

bool CreateWmiMethodParameters(
    IWbemServices* services,
    const wchar_t* class_name,
    const wchar_t* method_name,
    base::win::ScopedComPtr<IWbemClassObject>* params) {
  params->Reset();
  base::win::ScopedBstr class_bstr(class_name);
  base::win::ScopedComPtr<IWbemClassObject> class_object;
  // Looks up the class definition by name; an unknown class fails here.
  if (FAILED(services->GetObject(class_bstr.Get(), 0, nullptr,
                                 class_object.Receive(), nullptr)) ||
      !class_object) {
    return false;
  }
  base::win::ScopedComPtr<IWbemClassObject> in_class;
  // Fetches the input-parameter signature; a failure or a method without input parameters gives
  // false.
  if (FAILED(class_object->GetMethod(method_name, 0, in_class.Receive(),
                                     nullptr)) ||
      !in_class) {
    return false;
  }
  // Spawns a fillable instance of the signature; a null result counts as failure even when the
  // HRESULT succeeds.
  return SUCCEEDED(in_class->SpawnInstance(0, params->Receive())) &&
         static_cast<bool>(*params);
}

bool CreateProcessViaWmi(const base::string16& command_line,
                         DWORD* process_id) {
  const wchar_t kClassName[] = L"Win32_Process";
  const wchar_t kMethodName[] = L"Create";

  base::win::ScopedComPtr<IWbemServices> services;
  if (!ConnectToWmi(&services))
    return false;
  base::win::ScopedComPtr<IWbemClassObject> params;
  if (!CreateWmiMethodParameters(services.get(), kClassName, kMethodName,
                                 &params)) {
    return false;
  }

  // The ScopedVariant owns the BSTR; AsInput hands Put a copy of the VARIANT that does not own it.
  base::win::ScopedVariant command_line_variant(command_line.c_str());
  VARIANT input = command_line_variant.AsInput();
  if (FAILED(params->Put(L"CommandLine", 0, &input, 0)))
    return false;

  base::win::ScopedBstr class_bstr(kClassName);
  base::win::ScopedBstr method_bstr(kMethodName);
  base::win::ScopedComPtr<IWbemClassObject> output;
  // Synchronous call (flags 0, no call-result object); a missing output object also counts as
  // failure.
  if (FAILED(services->ExecMethod(class_bstr.Get(), method_bstr.Get(), 0,
                                  nullptr, params.get(), output.Receive(),
                                  nullptr)) ||
      !output) {
    return false;
  }

  // Starts at -1 so that an unread value is never taken for success; only 0 means the process was
  // created.
  long return_value = -1;
  if (!GetIntegerProperty(output.get(), L"ReturnValue", &return_value) ||
      return_value != 0) {
    return false;
  }
  long pid = 0;
  // A process id of 0 is also treated as failure.
  if (!GetIntegerProperty(output.get(), L"ProcessId", &pid) || pid == 0)
    return false;
  if (process_id)
    *process_id = static_cast<DWORD>(pid);
  return true;
}

}  // namespace installer
}  // namespace brivo
