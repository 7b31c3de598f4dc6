/*
 * Keeps a stack of injected write faults, linked from the newest through previous_, and tells the
 * caller whether a write should fail. Each ScopedWriteFaultForTesting pushes itself when built and
 * pops itself when destroyed, so they must end in reverse order of creation. Without
 * INSTALLER_TEST_SEAMS, InjectedWriteError always returns ERROR_SUCCESS.
 */
#include "desktop/launcher/installer/service/injected_write_error.h"

namespace brivo {
namespace installer {

#if defined(INSTALLER_TEST_SEAMS)
namespace {
internal::ScopedWriteFaultForTesting* g_write_fault = nullptr;
}  // namespace
#endif

DWORD InjectedWriteError(InjectableWrite write) {
#if defined(INSTALLER_TEST_SEAMS)
  // The newest fault for |write| wins, and only that one counts the failure.
  for (internal::ScopedWriteFaultForTesting* fault = g_write_fault; fault;
       fault = fault->previous_) {
    if (fault->write_ == write) {
      ++fault->failed_;
      return fault->error_;
    }
  }
#endif
  return ERROR_SUCCESS;
}

#if defined(INSTALLER_TEST_SEAMS)
namespace internal {

ScopedWriteFaultForTesting::ScopedWriteFaultForTesting(InjectableWrite write,
                                                       DWORD error)
    : write_(write), error_(error), previous_(g_write_fault) {
  g_write_fault = this;
}

ScopedWriteFaultForTesting::~ScopedWriteFaultForTesting() {
  g_write_fault = previous_;
}

}  // namespace internal
#endif  // defined(INSTALLER_TEST_SEAMS)

}  // namespace installer
}  // namespace brivo
