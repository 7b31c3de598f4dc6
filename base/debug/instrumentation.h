#ifndef BASE_DEBUG_INSTRUMENTATION_H_
#define BASE_DEBUG_INSTRUMENTATION_H_

namespace base {
namespace debug {

// Whether the module that holds this code was built with instrumentation:
// it has both a ".thunks" and a ".syzygy" section. Tested once.
bool IsBinaryInstrumented();

namespace internal {

// The test above for the module mapped at |module_base|.
bool HasInstrumentationSections(const void* module_base);

}  // namespace internal

}  // namespace debug
}  // namespace base

#endif  // BASE_DEBUG_INSTRUMENTATION_H_
