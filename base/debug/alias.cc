#include "base/debug/alias.h"

namespace base {
namespace debug {

// Kept out of line so the compiler cannot see that the address is unused.
__attribute__((noinline)) void Alias(const void* var) {
  asm volatile("" : : "r"(var) : "memory");
}

}  // namespace debug
}  // namespace base
