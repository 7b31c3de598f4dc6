#include "base/debug/stack_trace.h"

#include "gtest/gtest.h"

namespace base {
namespace debug {
namespace {

// Captures inside a function of its own, whose return address into the test
// must then be among the addresses.
__attribute__((noinline)) StackTrace CaptureHere(const void** return_address) {
  *return_address = __builtin_return_address(0);
  StackTrace trace;
  asm volatile("" ::: "memory");  // Keeps this frame a real call.
  return trace;
}

TEST(StackTraceTest, HoldsTheCallersReturnAddresses) {
  const void* return_address = nullptr;
  StackTrace trace = CaptureHere(&return_address);

  size_t count = 0;
  const void* const* addresses = trace.Addresses(&count);
  ASSERT_LT(1u, count);
  EXPECT_LE(count, StackTrace::kMaxTraces);
  EXPECT_EQ(count, trace.count());
  bool found = false;
  for (size_t i = 0; i < count; ++i)
    found |= addresses[i] == return_address;
  EXPECT_TRUE(found);
}

// Deeper than the limit: the trace stops at 62 addresses.
__attribute__((noinline)) size_t CountAtDepth(int depth) {
  if (depth == 0)
    return StackTrace().count();
  size_t count = CountAtDepth(depth - 1);
  asm volatile("" ::: "memory");
  return count;
}

TEST(StackTraceTest, AtMostTheLimit) {
  EXPECT_EQ(StackTrace::kMaxTraces, CountAtDepth(100));
}

}  // namespace
}  // namespace debug
}  // namespace base
