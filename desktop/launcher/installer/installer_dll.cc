// The installer library's module: its exported entry and the processor
// check at load. The library exports RunInstaller and GetHandleVerifier,
// both with plain names; thread exits run the destructors of the base
// library's thread-local slots through its TLS callback.

#include <windows.h>

#include "desktop/launcher/installer/installer_main.h"

namespace {

// The library is built for SSE2; without it nothing can run.
void CheckSSE2Support() {
  if (!::IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE)) {
    ::MessageBoxW(nullptr,
                  L"This program requires a computer that supports SSE2 "
                  L"instructions.",
                  L"Error", MB_OK);
    ::ExitProcess(1);
  }
}

}  // namespace

// Takes everything from the process command line; 1 when the mode was
// handled or succeeded, 0 when it failed. Nothing thrown inside (an
// allocation failure) crosses into the host.
extern "C" __declspec(dllexport) unsigned char __stdcall RunInstaller() {
  try {
    return brivo::installer::RunInstallerMain();
  } catch (...) {
    return 0;
  }
}

// Runs after every static initialiser of the library, before RunInstaller
// can be called.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH)
    CheckSSE2Support();
  return TRUE;
}
