#ifndef BASE_WIN_HANDLE_VERIFIER_H_
#define BASE_WIN_HANDLE_VERIFIER_H_

#include <windows.h>

#include <stddef.h>

#include <atomic>
#include <unordered_map>

namespace base {
namespace win {

// Records which object owns which handle and ends the process at once (a
// breakpoint, so that the crash dump shows the offending records) when a
// handle gets a second owner, is released by an object that does not own it,
// is closed while an owner holds it, or fails to close.
//
// One verifier serves the whole process: the main executable exports it as
// "GetHandleVerifier" and every other module adopts that one (see Get()). The
// modules share it only through its virtual operations, so their order is a
// binary interface between modules built separately: never reorder, insert or
// remove them, and never add a virtual destructor.
class HandleVerifier {
 public:
  // A disabled verifier only closes handles; it tracks nothing.
  explicit HandleVerifier(bool enabled);
  HandleVerifier(const HandleVerifier&) = delete;
  HandleVerifier& operator=(const HandleVerifier&) = delete;
  // Not virtual: a verifier is destroyed only by the module that made it
  // (the process's verifier never is).
  ~HandleVerifier();

  // The process's verifier, installed on first use in this module:
  // - when the main executable exports no "GetHandleVerifier", a new disabled
  //   verifier;
  // - when the export is this module's own (this module is the main
  //   executable), a new enabled verifier;
  // - otherwise the verifier that the main executable's export returns.
  // The first verifier stored stays for the life of the process.
  static HandleVerifier* Get();

  // Slot 1. Closes |handle|. A failed close ends the process, except for a
  // process handle protected from close, which returns false.
  virtual bool CloseHandle(HANDLE handle);
  // Slot 2. Records that |owner| holds |handle|; |pc1| and |pc2| identify the
  // call site. A handle that is already held ends the process.
  virtual void StartTracking(HANDLE handle, const void* owner, const void* pc1,
                             const void* pc2);
  // Slot 3. Forgets |handle|. A handle that is not held, or that another
  // owner holds, ends the process.
  virtual void StopTracking(HANDLE handle, const void* owner, const void* pc1,
                            const void* pc2);
  // Slot 4. Tracking calls do nothing from now on.
  virtual void Disable();
  // Slot 5. Someone is about to close |handle| directly: ends the process
  // when an owner still holds it (unless this thread is inside CloseHandle()
  // above).
  virtual void OnHandleBeingClosed(HANDLE handle);
  // Slot 6. The base address of the module that created this verifier.
  virtual HMODULE GetModule() const;

 private:
  static constexpr int kMaxFrames = 60;

  struct StackTrace {
    void* frames[kMaxFrames];
    unsigned count;
  };

  struct HandleInfo {
    const void* owner;
    const void* pc1;  // The caller's return address.
    const void* pc2;  // A program counter in the caller.
    StackTrace stack;
    DWORD thread_id;
  };

  struct HandleHash {
    size_t operator()(HANDLE handle) const;
  };

  using HandleMap = std::unordered_map<HANDLE, HandleInfo, HandleHash>;

  StackTrace creation_stack_;
  std::atomic<bool> enabled_;
  DWORD closing_slot_;  // Thread-local: set while CloseHandle() closes.
  CRITICAL_SECTION* lock_;
  HandleMap map_;
};

// Tells the process's verifier that |handle| is about to be closed by code
// that does not own it through a ScopedHandle.
void OnHandleBeingClosed(HANDLE handle);

}  // namespace win
}  // namespace base

// The process's verifier (a base::win::HandleVerifier*), installing it on
// first use. Defined in base/win/handle_verifier_export.cc, which only the
// modules that export it link in.
extern "C" void* __stdcall GetHandleVerifier();

#endif  // BASE_WIN_HANDLE_VERIFIER_H_
