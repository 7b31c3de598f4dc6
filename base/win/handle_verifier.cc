#include "base/win/handle_verifier.h"

#include <intrin.h>
#include <string.h>
#include <wchar.h>

#include <atomic>

#include "base/hash/hash.h"

// The start of this module's image, provided by the linker.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace base {
namespace win {

namespace {

// Spin count of the critical sections of the base library.
constexpr DWORD kLockSpinCount = 2000;

std::atomic<CRITICAL_SECTION*> g_lock{nullptr};
std::atomic<HandleVerifier*> g_active_verifier{nullptr};

// Keeps the value at |var| in memory, where a crash dump of this stack shows
// it.
inline void KeepOnStack(const void* var) {
  asm volatile("" : : "r"(var) : "memory");
}

// Ends the process through a breakpoint, so that the crash handler records
// the caller's stack with the values it kept there.
[[noreturn]] __attribute__((noinline)) void CrashForHandleError() {
  __debugbreak();
  // Resumed by a debugger or a handler that continues: end anyway.
  ::TerminateProcess(::GetCurrentProcess(), EXCEPTION_BREAKPOINT);
  __builtin_unreachable();
}

// The lock that guards verifier records and the choice of the process's
// verifier. Created on first use; the thread that loses the race to publish
// its lock discards it.
CRITICAL_SECTION* GetVerifierLock() {
  CRITICAL_SECTION* lock = g_lock.load(std::memory_order_acquire);
  if (lock)
    return lock;
  CRITICAL_SECTION* created = new CRITICAL_SECTION;
  if (!::InitializeCriticalSectionAndSpinCount(created, kLockSpinCount))
    CrashForHandleError();
  if (g_lock.compare_exchange_strong(lock, created, std::memory_order_acq_rel))
    return created;
  ::DeleteCriticalSection(created);
  delete created;
  return lock;
}

class AutoCriticalSection {
 public:
  explicit AutoCriticalSection(CRITICAL_SECTION* lock) : lock_(lock) {
    ::EnterCriticalSection(lock_);
  }
  AutoCriticalSection(const AutoCriticalSection&) = delete;
  AutoCriticalSection& operator=(const AutoCriticalSection&) = delete;
  ~AutoCriticalSection() { ::LeaveCriticalSection(lock_); }

 private:
  CRITICAL_SECTION* const lock_;
};

HMODULE ThisModule() {
  return reinterpret_cast<HMODULE>(&__ImageBase);
}

HMODULE ModuleOfAddress(const void* address) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module)) {
    return nullptr;
  }
  return module;
}

// Object type information as NtQueryObject returns it: a counted string
// followed by further fields and the name's characters.
struct ObjectTypeInformation {
  USHORT length;  // In bytes.
  USHORT maximum_length;
  wchar_t* buffer;
};

constexpr int kObjectTypeInformationClass = 2;

using NtQueryObjectFunction = LONG(WINAPI*)(HANDLE handle, int info_class,
                                             void* info, ULONG length,
                                             ULONG* result_length);

// Copies the type name of the object behind |handle| ("Process", "Event"...)
// into |name|; empty when it cannot be had.
void GetObjectTypeName(HANDLE handle, wchar_t* name, size_t name_size) {
  name[0] = L'\0';
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (!ntdll)
    return;
  auto query = reinterpret_cast<NtQueryObjectFunction>(
      reinterpret_cast<void*>(::GetProcAddress(ntdll, "NtQueryObject")));
  if (!query)
    return;
  alignas(8) char buffer[1024];
  ULONG result_length = 0;
  if (query(handle, kObjectTypeInformationClass, buffer, sizeof(buffer),
            &result_length) < 0) {
    return;
  }
  const auto* info = reinterpret_cast<const ObjectTypeInformation*>(buffer);
  if (!info->buffer)
    return;
  size_t count = info->length / sizeof(wchar_t);
  if (count >= name_size)
    count = name_size - 1;
  memcpy(name, info->buffer, count * sizeof(wchar_t));
  name[count] = L'\0';
}

// Closes |handle|. On failure keeps the error, the object's type and its
// handle flags on the stack and ends the process, unless the handle is a
// process handle protected from close: that returns false.
__attribute__((noinline)) bool CloseHandleOrCrash(HANDLE handle) {
  if (::CloseHandle(handle))
    return true;

  HANDLE failed_handle = handle;
  DWORD last_error = ::GetLastError();
  wchar_t type_name[64];
  GetObjectTypeName(handle, type_name, sizeof(type_name) / sizeof(wchar_t));
  DWORD handle_flags = 0;
  const bool have_flags = ::GetHandleInformation(handle, &handle_flags) != 0;
  KeepOnStack(&failed_handle);
  KeepOnStack(&last_error);
  KeepOnStack(type_name);
  KeepOnStack(&handle_flags);

  if (have_flags && (handle_flags & HANDLE_FLAG_PROTECT_FROM_CLOSE) &&
      wcscmp(type_name, L"Process") == 0) {
    ::SetLastError(last_error);
    return false;
  }
  CrashForHandleError();
}

}  // namespace

size_t HandleVerifier::HandleHash::operator()(HANDLE handle) const {
  return SuperFastHash(reinterpret_cast<const char*>(&handle), sizeof(handle));
}

HandleVerifier::HandleVerifier(bool enabled)
    : enabled_(enabled),
      closing_slot_(::TlsAlloc()),
      lock_(GetVerifierLock()) {
  creation_stack_.count = ::RtlCaptureStackBackTrace(
      1, kMaxFrames, creation_stack_.frames, nullptr);
  if (closing_slot_ == TLS_OUT_OF_INDEXES)
    CrashForHandleError();
}

HandleVerifier::~HandleVerifier() {
  ::TlsFree(closing_slot_);
}

// static
HandleVerifier* HandleVerifier::Get() {
  HandleVerifier* verifier =
      g_active_verifier.load(std::memory_order_acquire);
  if (verifier)
    return verifier;

  using GetHandleVerifierFunction = void*(__stdcall*)();
  void* exported = reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(nullptr), "GetHandleVerifier"));
  HandleVerifier* created = nullptr;
  HandleVerifier* chosen = nullptr;
  if (!exported) {
    created = new HandleVerifier(false);
  } else if (ModuleOfAddress(exported) == ThisModule()) {
    created = new HandleVerifier(true);
  } else {
    chosen = static_cast<HandleVerifier*>(
        reinterpret_cast<GetHandleVerifierFunction>(exported)());
    // An export that has none to give: work alone, without tracking.
    if (!chosen)
      created = new HandleVerifier(false);
  }
  if (created)
    chosen = created;

  {
    AutoCriticalSection lock(GetVerifierLock());
    verifier = g_active_verifier.load(std::memory_order_relaxed);
    if (!verifier) {
      g_active_verifier.store(chosen, std::memory_order_release);
      return chosen;
    }
  }
  // |created| is exactly a HandleVerifier: no virtual destructor is needed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdelete-non-virtual-dtor"
  delete created;
#pragma GCC diagnostic pop
  return verifier;
}

bool HandleVerifier::CloseHandle(HANDLE handle) {
  if (!enabled_)
    return CloseHandleOrCrash(handle);
  ::TlsSetValue(closing_slot_, reinterpret_cast<void*>(1));
  const bool closed = CloseHandleOrCrash(handle);
  const DWORD last_error = ::GetLastError();
  ::TlsSetValue(closing_slot_, nullptr);
  ::SetLastError(last_error);
  return closed;
}

void HandleVerifier::StartTracking(HANDLE handle, const void* owner,
                                   const void* pc1, const void* pc2) {
  if (!enabled_)
    return;
  HandleInfo info;
  info.owner = owner;
  info.pc1 = pc1;
  info.pc2 = pc2;
  info.stack.count =
      ::RtlCaptureStackBackTrace(1, kMaxFrames, info.stack.frames, nullptr);
  info.thread_id = ::GetCurrentThreadId();

  AutoCriticalSection lock(lock_);
  auto inserted = map_.insert(std::make_pair(handle, info));
  if (!inserted.second) {
    // Tracked twice: keep both owners' records and this verifier's origin.
    HandleInfo first_owner = inserted.first->second;
    HandleInfo second_owner = info;
    StackTrace creation_stack = creation_stack_;
    HANDLE tracked_handle = handle;
    KeepOnStack(&first_owner);
    KeepOnStack(&second_owner);
    KeepOnStack(&creation_stack);
    KeepOnStack(&tracked_handle);
    CrashForHandleError();
  }
}

void HandleVerifier::StopTracking(HANDLE handle, const void* owner,
                                  const void* pc1, const void* pc2) {
  if (!enabled_)
    return;
  AutoCriticalSection lock(lock_);
  auto found = map_.find(handle);
  HANDLE released_handle = handle;
  const void* releasing_owner = owner;
  const void* releasing_pc1 = pc1;
  const void* releasing_pc2 = pc2;
  if (found == map_.end()) {
    // Released without being held.
    KeepOnStack(&released_handle);
    KeepOnStack(&releasing_owner);
    KeepOnStack(&releasing_pc1);
    KeepOnStack(&releasing_pc2);
    CrashForHandleError();
  }
  if (found->second.owner != owner) {
    // Released by an object that does not own it.
    HandleInfo holder = found->second;
    KeepOnStack(&holder);
    KeepOnStack(&released_handle);
    KeepOnStack(&releasing_owner);
    KeepOnStack(&releasing_pc1);
    KeepOnStack(&releasing_pc2);
    CrashForHandleError();
  }
  map_.erase(found);
}

void HandleVerifier::Disable() {
  enabled_ = false;
}

void HandleVerifier::OnHandleBeingClosed(HANDLE handle) {
  if (!enabled_)
    return;
  const DWORD last_error = ::GetLastError();
  const bool closing_here = ::TlsGetValue(closing_slot_) != nullptr;
  ::SetLastError(last_error);
  if (closing_here)
    return;

  AutoCriticalSection lock(lock_);
  auto found = map_.find(handle);
  if (found != map_.end()) {
    // Closed behind the back of its owner.
    HandleInfo holder = found->second;
    HANDLE closed_handle = handle;
    KeepOnStack(&holder);
    KeepOnStack(&closed_handle);
    CrashForHandleError();
  }
}

HMODULE HandleVerifier::GetModule() const {
  return ThisModule();
}

void OnHandleBeingClosed(HANDLE handle) {
  HandleVerifier::Get()->OnHandleBeingClosed(handle);
}

}  // namespace win
}  // namespace base
