// Loads handle_verifier_module.dll from its own folder and exercises the
// handle verifier that the module ends up with:
//   adopt         exit 10 when the module shares this executable's verifier,
//                 11 when it has one of its own, 1 for anything else;
//   double-track  the module gives one handle to two owners (exit 0 when it
//                 goes unnoticed);
//   failed-close  the module closes an invalid handle (exit 0 if it survives).
// Failures to set up exit with 2.
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <string>

#include "base/win/handle_verifier.h"

namespace {

using GetHandleVerifierFunction = void*(__stdcall*)();
using ModuleFunction = void(__stdcall*)();

HMODULE LoadModuleBesideExecutable() {
  wchar_t path[MAX_PATH];
  DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return nullptr;
  std::wstring module_path(path, length);
  module_path.erase(module_path.find_last_of(L'\\') + 1);
  module_path += L"handle_verifier_module.dll";
  return ::LoadLibraryW(module_path.c_str());
}

FARPROC Lookup(HMODULE module, const char* name) {
  FARPROC function = ::GetProcAddress(module, name);
  if (!function)
    fprintf(stderr, "no export %s\n", name);
  return function;
}

int Adopt(HMODULE module) {
  auto module_get = reinterpret_cast<GetHandleVerifierFunction>(
      Lookup(module, "GetHandleVerifier"));
  if (!module_get)
    return 2;
  // The module asks first, so an exporting host installs its verifier when
  // the module calls the export.
  auto* module_verifier =
      static_cast<base::win::HandleVerifier*>(module_get());
  base::win::HandleVerifier* own = base::win::HandleVerifier::Get();
  HMODULE executable = ::GetModuleHandleW(nullptr);
  if (!module_verifier || own->GetModule() != executable)
    return 1;
  if (module_verifier == own)
    return 10;
  if (module_verifier->GetModule() == module)
    return 11;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  if (argc != 2)
    return 2;
  HMODULE module = LoadModuleBesideExecutable();
  if (!module) {
    fprintf(stderr, "cannot load the module: %lu\n", ::GetLastError());
    return 2;
  }
  if (strcmp(argv[1], "adopt") == 0)
    return Adopt(module);

  const char* function_name = nullptr;
  if (strcmp(argv[1], "double-track") == 0)
    function_name = "TrackHandleTwice";
  else if (strcmp(argv[1], "failed-close") == 0)
    function_name = "CloseInvalidHandle";
  else
    return 2;
  auto function =
      reinterpret_cast<ModuleFunction>(Lookup(module, function_name));
  if (!function)
    return 2;
  function();
  return 0;
}
