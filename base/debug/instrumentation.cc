/*
 * Reports whether this module carries both instrumentation sections, scanning its section headers
 * once and caching the answer in an atomic for later calls.
 */
#include "base/debug/instrumentation.h"

#include <windows.h>

#include <atomic>

#include "base/win/pe_image.h"

// The linker places this symbol at the start of the module that holds the code, so its address is
// the module base.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace base {
namespace debug {

namespace {

enum InstrumentationState {
  STATE_NOT_TESTED = 0,
  STATE_INSTRUMENTED = 1,
  STATE_NOT_INSTRUMENTED = 2,
};

// Racing threads compute the same value, so no lock is needed.
std::atomic<int> g_instrumentation_state{STATE_NOT_TESTED};

}  // namespace

namespace internal {

bool HasInstrumentationSections(const void* module_base) {
  win::PEImage image(module_base);
  return image.GetImageSectionHeaderByName(".thunks") != nullptr &&
         image.GetImageSectionHeaderByName(".syzygy") != nullptr;
}

}  // namespace internal

bool IsBinaryInstrumented() {
  // Relaxed ordering suffices: only this int is shared, and every thread that stores stores the
  // same value.
  int state = g_instrumentation_state.load(std::memory_order_relaxed);
  if (state == STATE_NOT_TESTED) {
    // On the first call, or calls racing it, the section headers are scanned; later calls return
    // the cached state.
    state = internal::HasInstrumentationSections(&__ImageBase)
                ? STATE_INSTRUMENTED
                : STATE_NOT_INSTRUMENTED;
    g_instrumentation_state.store(state, std::memory_order_relaxed);
  }
  return state == STATE_INSTRUMENTED;
}

}  // namespace debug
}  // namespace base
