/* The browser library of the demo package ("brivo.dll"). */
#include <windows.h>

#ifndef DEMO_VERSION
#error DEMO_VERSION names the package version
#endif

__declspec(dllexport) const char* BrivoVersion(void) {
  return DEMO_VERSION;
}
