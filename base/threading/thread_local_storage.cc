#include "base/threading/thread_local_storage.h"

#include <cstring>

#include "base/logging.h"

namespace base {

namespace internal {

// static
void ThreadLocalPlatform::AllocateSlot(SlotType* slot) {
  *slot = ::TlsAlloc();
  CHECK_NE(*slot, TLS_OUT_OF_INDEXES) << "TlsAlloc failed";
}

// static
void ThreadLocalPlatform::FreeSlot(SlotType slot) {
  ::TlsFree(slot);
}

// static
void* ThreadLocalPlatform::GetValueFromSlot(SlotType slot) {
  // TlsGetValue clears the thread's last error; callers may be between a
  // failed call and its GetLastError (a lookup of the current loop, say).
  const DWORD last_error = ::GetLastError();
  void* value = ::TlsGetValue(slot);
  ::SetLastError(last_error);
  return value;
}

// static
void ThreadLocalPlatform::SetValueInSlot(SlotType slot, void* value) {
  if (!::TlsSetValue(slot, value))
    LOG(FATAL) << "Failed to TlsSetValue().";
}

}  // namespace internal

namespace {

using internal::ThreadLocalPlatform;

const int kTableSize = ThreadLocalStorage::kThreadLocalStorageSize;

// The one OS index behind every slot; never freed, so threads that still run
// at process exit keep a valid index.
std::atomic<DWORD> g_native_tls_key{TLS_OUT_OF_INDEXES};

// The highest slot number handed out. Slot 0 is never used.
std::atomic<int> g_last_used_tls_key{0};

// Destructors by slot number; each is stored before its slot is marked
// initialised.
std::atomic<ThreadLocalStorage::TLSDestructorFunc> g_tls_destructors[kTableSize];

DWORD GetOrCreateNativeKey() {
  DWORD key = g_native_tls_key.load(std::memory_order_acquire);
  if (key != TLS_OUT_OF_INDEXES)
    return key;
  ThreadLocalPlatform::AllocateSlot(&key);
  DWORD expected = TLS_OUT_OF_INDEXES;
  if (!g_native_tls_key.compare_exchange_strong(expected, key,
                                                std::memory_order_acq_rel)) {
    // Another thread installed its index first.
    ThreadLocalPlatform::FreeSlot(key);
    key = expected;
  }
  return key;
}

// Builds the calling thread's table, which must not exist yet.
void** ConstructTlsVector() {
  const DWORD key = GetOrCreateNativeKey();
  CHECK(!ThreadLocalPlatform::GetValueFromSlot(key))
      << "thread-local table already exists";

  // Any thread-local use from inside the allocator lands in this stack table
  // and is carried over to the heap table.
  void* stack_allocated_tls_data[kTableSize] = {};
  ThreadLocalPlatform::SetValueInSlot(key, stack_allocated_tls_data);
  void** tls_data = new void*[kTableSize];
  std::memcpy(tls_data, stack_allocated_tls_data,
              sizeof(stack_allocated_tls_data));
  ThreadLocalPlatform::SetValueInSlot(key, tls_data);
  return tls_data;
}

// The calling thread's table, built on first use.
void** GetTlsVector() {
  const DWORD key = g_native_tls_key.load(std::memory_order_acquire);
  if (key != TLS_OUT_OF_INDEXES) {
    void** tls_data =
        static_cast<void**>(ThreadLocalPlatform::GetValueFromSlot(key));
    if (tls_data)
      return tls_data;
  }
  return ConstructTlsVector();
}

void NTAPI OnThreadExitCallback(PVOID /*module*/, DWORD reason,
                                PVOID /*reserved*/) {
  if (reason == DLL_THREAD_DETACH || reason == DLL_PROCESS_DETACH)
    internal::OnThreadLocalStorageThreadExit();
}

}  // namespace

namespace internal {

void OnThreadLocalStorageThreadExit() {
  const DWORD key = g_native_tls_key.load(std::memory_order_acquire);
  if (key == TLS_OUT_OF_INDEXES)
    return;
  void** tls_data =
      static_cast<void**>(ThreadLocalPlatform::GetValueFromSlot(key));
  if (!tls_data)
    return;

  // Destructors may use thread-local storage again: they work on a stack
  // copy while the heap table is freed.
  void* stack_allocated_tls_data[kTableSize];
  std::memcpy(stack_allocated_tls_data, tls_data,
              sizeof(stack_allocated_tls_data));
  ThreadLocalPlatform::SetValueInSlot(key, stack_allocated_tls_data);
  delete[] tls_data;

  int remaining_passes = kTableSize;
  bool need_to_scan = true;
  while (need_to_scan && remaining_passes-- > 0) {
    need_to_scan = false;
    int last_used = g_last_used_tls_key.load(std::memory_order_acquire);
    if (last_used > kTableSize - 1)
      last_used = kTableSize - 1;
    for (int slot = last_used; slot > 0; --slot) {
      void* value = stack_allocated_tls_data[slot];
      if (!value)
        continue;
      ThreadLocalStorage::TLSDestructorFunc destructor =
          g_tls_destructors[slot].load(std::memory_order_acquire);
      if (!destructor)
        continue;
      stack_allocated_tls_data[slot] = nullptr;
      destructor(value);
      need_to_scan = true;
    }
  }

  ThreadLocalPlatform::SetValueInSlot(key, nullptr);
}

}  // namespace internal

ThreadLocalStorage::Slot::Slot(TLSDestructorFunc destructor)
    : initialized_(0), slot_(0) {
  Initialize(destructor);
}

void ThreadLocalStorage::Slot::Initialize(TLSDestructorFunc destructor) {
  GetTlsVector();
  slot_ = g_last_used_tls_key.fetch_add(1, std::memory_order_acq_rel) + 1;
  CHECK_LT(slot_, kTableSize) << "out of thread-local storage slots";
  g_tls_destructors[slot_].store(destructor, std::memory_order_release);
  initialized_.store(1, std::memory_order_release);
}

void* ThreadLocalStorage::Slot::Get() const {
  DCHECK(slot_ > 0 && slot_ < kTableSize);
  return GetTlsVector()[slot_];
}

void ThreadLocalStorage::Slot::Set(void* value) {
  DCHECK(slot_ > 0 && slot_ < kTableSize);
  GetTlsVector()[slot_] = value;
}

}  // namespace base

// Runs the thread-exit destructors. The loader calls every callback in the
// .CRT$XL* sections (between the C runtime's own markers) on thread and
// process attach and detach.
extern "C" {
__attribute__((section(".CRT$XLB"), used))
PIMAGE_TLS_CALLBACK brivo_base_tls_thread_exit_callback =
    &base::OnThreadExitCallback;
}
