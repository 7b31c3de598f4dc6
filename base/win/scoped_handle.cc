/*
 * Routes the static traits of ScopedHandle to the verifier returned by HandleVerifier::Get().
 * Every close, start of tracking and stop of tracking therefore goes through that one object.
 */
#include "base/win/scoped_handle.h"

#include "base/win/handle_verifier.h"

namespace base {
namespace win {

// static
bool HandleTraits::CloseHandle(HANDLE handle) {
  return HandleVerifier::Get()->CloseHandle(handle);
}

// static
void VerifierTraits::StartTracking(HANDLE handle, const void* owner,
                                   const void* pc1, const void* pc2) {
  HandleVerifier::Get()->StartTracking(handle, owner, pc1, pc2);
}

// static
void VerifierTraits::StopTracking(HANDLE handle, const void* owner,
                                  const void* pc1, const void* pc2) {
  HandleVerifier::Get()->StopTracking(handle, owner, pc1, pc2);
}

}  // namespace win
}  // namespace base
