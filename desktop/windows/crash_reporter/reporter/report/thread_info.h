// A thread of a crashed process: its id, priority, register context and the
// committed size of its stack above the stack pointer.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_THREAD_INFO_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_THREAD_INFO_H_

#include <windows.h>
#include <stdint.h>

#include "base/win/scoped_handle.h"

namespace crash_reporter {

class ThreadInfo {
 public:
  virtual ~ThreadInfo() = default;
  virtual DWORD GetThreadId() const = 0;
  virtual int GetPriority() const = 0;
  // The x86 register context.
  virtual const CONTEXT& GetContext() const = 0;
  // Bytes from the stack pointer to the end of its stack region; 0 unknown.
  virtual uint32_t GetStackSize() const = 0;
  virtual bool IsCrashed() const = 0;
};

class ThreadInfoImpl : public ThreadInfo {
 public:
  ThreadInfoImpl(DWORD thread_id, bool crashed);
  ThreadInfoImpl(const ThreadInfoImpl&) = delete;
  ThreadInfoImpl& operator=(const ThreadInfoImpl&) = delete;
  ~ThreadInfoImpl() override;

  // Opens the thread and reads its context, priority and stack size from
  // |process|. False (logged) when the thread cannot be opened or its
  // context read.
  bool Init(HANDLE process);
  // The same, but with |context| (read by the caller, e.g. from the
  // exception pointers) instead of the thread's current context.
  bool InitWithContext(HANDLE process, const CONTEXT& context);

  DWORD GetThreadId() const override { return thread_id_; }
  int GetPriority() const override { return priority_; }
  const CONTEXT& GetContext() const override { return context_; }
  uint32_t GetStackSize() const override { return stack_size_; }
  bool IsCrashed() const override { return crashed_; }

  // Bytes of the region described by |region| above |stack_pointer| when it
  // is committed, private, read-write stack memory holding the pointer;
  // else 0 (logged). |result| is what VirtualQueryEx returned.
  static uint32_t StackSizeFromRegion(uintptr_t stack_pointer,
                                      const MEMORY_BASIC_INFORMATION& region,
                                      SIZE_T result);

 private:
  bool OpenThread();
  void ReadPriorityAndStack(HANDLE process);

  base::win::ScopedHandle thread_;
  DWORD thread_id_;
  bool crashed_;
  int priority_ = 0;
  uint32_t stack_size_ = 0;
  CONTEXT context_;
};

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_THREAD_INFO_H_
