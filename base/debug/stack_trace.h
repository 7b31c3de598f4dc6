#ifndef BASE_DEBUG_STACK_TRACE_H_
#define BASE_DEBUG_STACK_TRACE_H_

#include <stddef.h>

namespace base {
namespace debug {

// The return addresses of the calling thread's stack at construction,
// innermost first (the first lies in the constructor's caller or in the
// constructor itself).
class StackTrace {
 public:
  static constexpr size_t kMaxTraces = 62;

  StackTrace();

  // The addresses; |count| gets how many there are.
  const void* const* Addresses(size_t* count) const;
  size_t count() const { return count_; }

 private:
  void* trace_[kMaxTraces];
  size_t count_;
};

}  // namespace debug
}  // namespace base

#endif  // BASE_DEBUG_STACK_TRACE_H_
