#ifndef BASE_THREADING_THREAD_LOCAL_STORAGE_H_
#define BASE_THREADING_THREAD_LOCAL_STORAGE_H_

#include <windows.h>

#include <atomic>

namespace base {

namespace internal {

// Direct use of one OS thread-local index per object: for the few pointers
// that must work without ThreadLocalStorage's table (the current message
// loop, the thread's task runner handle).
class ThreadLocalPlatform {
 public:
  typedef DWORD SlotType;

  // Failing to allocate an index ends the process.
  static void AllocateSlot(SlotType* slot);
  static void FreeSlot(SlotType slot);
  static void* GetValueFromSlot(SlotType slot);
  // A failure is fatal.
  static void SetValueInSlot(SlotType slot, void* value);
};

}  // namespace internal

// Thread-local slots with destructors. All slots share one OS index whose
// per-thread value is a table of kThreadLocalStorageSize pointers; slot
// numbers 1 to kThreadLocalStorageSize - 1 are usable, and slots are never
// given back. When a thread ends, every non-null value whose slot has a
// destructor is cleared and passed to that destructor, in passes from the
// highest slot down, until a pass calls none (at most
// kThreadLocalStorageSize passes).
class ThreadLocalStorage {
 public:
  typedef void (*TLSDestructorFunc)(void* value);

  static constexpr int kThreadLocalStorageSize = 256;

  // One slot. A default-constructed slot is constant-initialised, so it may
  // be a global that is initialised on first use:
  //
  //   base::ThreadLocalStorage::Slot g_slot;
  //   ...
  //   if (!g_slot.initialized())
  //     g_slot.Initialize(&FreeValue);
  //
  // Initialize must be called once, before any Get or Set, and not
  // concurrently with itself.
  class Slot {
   public:
    constexpr Slot() : initialized_(0), slot_(0) {}
    // Initialised at once.
    explicit Slot(TLSDestructorFunc destructor);
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    // Takes the next slot number (the 256th slot is fatal) and records
    // |destructor| (may be null) for it.
    void Initialize(TLSDestructorFunc destructor);

    bool initialized() const {
      return initialized_.load(std::memory_order_acquire) != 0;
    }

    // The calling thread's value; null until set.
    void* Get() const;
    void Set(void* value);

   private:
    std::atomic<int> initialized_;
    int slot_;
  };

  ThreadLocalStorage() = delete;
};

namespace internal {

// Runs the calling thread's destructors as at thread exit. Called by the
// module's TLS callback.
void OnThreadLocalStorageThreadExit();

}  // namespace internal

}  // namespace base

#endif  // BASE_THREADING_THREAD_LOCAL_STORAGE_H_
