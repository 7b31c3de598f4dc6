/*
 * A thread of its own creates the mutex as its owner, signals held, and releases and closes it
 * only once the destructor signals release_.
 */
#include "testing/held_mutex.h"

#include <windows.h>

namespace brivo {
namespace test {

HeldMutex::HeldMutex(const base::string16& name) : release_(true, false) {
  base::WaitableEvent held(true, false);
  holder_ = std::thread([this, &held, name] {
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, name.c_str());
    held.Signal();
    release_.Wait();
    // When creation fails, held has still been signalled, so the constructor returns without the
    // mutex held.
    if (mutex) {
      ::ReleaseMutex(mutex);
      ::CloseHandle(mutex);
    }
  });
  held.Wait();
}

HeldMutex::~HeldMutex() {
  release_.Signal();
  holder_.join();
}

}  // namespace test
}  // namespace brivo
