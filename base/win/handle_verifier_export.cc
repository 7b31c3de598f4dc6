// The exported entry through which the other modules of a process find its
// handle verifier. Linked only into the modules that export it; link them
// with plain export names (brivo_plain_exports).
#include "base/win/handle_verifier.h"

extern "C" __declspec(dllexport) void* __stdcall GetHandleVerifier() {
  return base::win::HandleVerifier::Get();
}
