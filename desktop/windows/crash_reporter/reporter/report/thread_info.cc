/*
 * Collects one thread of another process for a crash report. OpenThread opens the thread, then
 * either Init reads its live register context or InitWithContext copies one the caller supplies.
 * Both paths end in ReadPriorityAndStack, which reads the priority and asks VirtualQueryEx about
 * the region holding the stack pointer, and StackSizeFromRegion turns that answer into a byte
 * count. The thread handle stays open until the object is destroyed.
 */
#include "desktop/windows/crash_reporter/reporter/report/thread_info.h"

#include <string.h>

#include "base/logging.h"

namespace crash_reporter {

ThreadInfoImpl::ThreadInfoImpl(DWORD thread_id, bool crashed)
    : thread_id_(thread_id), crashed_(crashed) {
  // Zeroed so GetContext returns defined bytes even when Init fails or is never called.
  memset(&context_, 0, sizeof(context_));
}

ThreadInfoImpl::~ThreadInfoImpl() = default;

bool ThreadInfoImpl::OpenThread() {
  // THREAD_GET_CONTEXT is the right GetThreadContext needs and THREAD_QUERY_INFORMATION the one
  // GetThreadPriority needs; the handle is not inheritable.
  thread_.Set(::OpenThread(THREAD_GET_CONTEXT | THREAD_QUERY_INFORMATION,
                           FALSE, thread_id_));
  if (!thread_.IsValid()) {
    LOG(WARNING) << "OpenThread failed for 0x" << std::hex << thread_id_;
    return false;
  }
  return true;
}

bool ThreadInfoImpl::Init(HANDLE process) {
  if (!OpenThread())
    return false;
  // ContextFlags selects which register groups GetThreadContext fills, so it must be set before
  // the call.
  context_.ContextFlags = CONTEXT_FULL | CONTEXT_FLOATING_POINT;
  if (!::GetThreadContext(thread_.Get(), &context_)) {
    LOG(WARNING) << "GetThreadContext failed for 0x" << std::hex
                 << thread_id_;
    return false;
  }
  ReadPriorityAndStack(process);
  return true;
}

bool ThreadInfoImpl::InitWithContext(HANDLE process, const CONTEXT& context) {
  if (!OpenThread())
    return false;
  // Copied before ReadPriorityAndStack, which takes the stack pointer from context_.
  context_ = context;
  ReadPriorityAndStack(process);
  return true;
}

void ThreadInfoImpl::ReadPriorityAndStack(HANDLE process) {
  int priority = ::GetThreadPriority(thread_.Get());
  if (priority == THREAD_PRIORITY_ERROR_RETURN) {
    LOG(WARNING) << "GetThreadPriority failed for 0x" << std::hex
                 << thread_id_;
    // A failed query is recorded as priority 0 and does not fail the thread.
    priority = 0;
  }
  priority_ = priority;

  // Esp is the x86 stack pointer, so only a 32-bit context is read here.
  uintptr_t stack_pointer = context_.Esp;
  MEMORY_BASIC_INFORMATION region = {};
  SIZE_T result = ::VirtualQueryEx(
      process, reinterpret_cast<const void*>(stack_pointer), &region,
      sizeof(region));
  stack_size_ = StackSizeFromRegion(stack_pointer, region, result);
}

// static
uint32_t ThreadInfoImpl::StackSizeFromRegion(
    uintptr_t stack_pointer,
    const MEMORY_BASIC_INFORMATION& region,
    SIZE_T result) {
  // VirtualQueryEx returns the bytes it wrote and 0 on failure; any shorter count means region was
  // not filled.
  if (result != sizeof(MEMORY_BASIC_INFORMATION)) {
    LOG(WARNING) << "VirtualQueryEx failed, address=0x" << std::hex
                 << stack_pointer << std::dec << ", result=" << result
                 << ", expected=" << sizeof(MEMORY_BASIC_INFORMATION);
    return 0;
  }
  uintptr_t base = reinterpret_cast<uintptr_t>(region.BaseAddress);
  uintptr_t end = base + region.RegionSize;
  // The region must be committed, private, plain read-write memory that contains the stack
  // pointer; a guard page or any other protection fails the exact PAGE_READWRITE comparison.
  if (region.State != MEM_COMMIT || region.Type != MEM_PRIVATE ||
      region.Protect != PAGE_READWRITE || stack_pointer < base ||
      stack_pointer >= end) {
    LOG(WARNING) << "Sanity checks failed: state=0x" << std::hex
                 << region.State << ", type=0x" << region.Type
                 << ", protect=0x" << region.Protect << ", sp=0x"
                 << stack_pointer << ", base=0x" << base << ", size=0x"
                 << region.RegionSize;
    return 0;
  }
  // Example: base 0x1000 with size 0x3000 gives end 0x4000, so a stack pointer of 0x3800 yields
  // 0x800 bytes.
  return static_cast<uint32_t>(end - stack_pointer);
}

}  // namespace crash_reporter
