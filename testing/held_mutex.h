// A named mutex held by a thread of its own from construction until
// destruction: another installation of the same folder, as a process other
// than the holder's thread sees it.

#ifndef TESTING_HELD_MUTEX_H_
#define TESTING_HELD_MUTEX_H_

#include <thread>

#include "base/strings/string16.h"
#include "base/synchronization/waitable_event.h"

namespace brivo {
namespace test {

class HeldMutex {
 public:
  // Returns once the mutex is held.
  explicit HeldMutex(const base::string16& name);
  ~HeldMutex();
  HeldMutex(const HeldMutex&) = delete;
  HeldMutex& operator=(const HeldMutex&) = delete;

 private:
  base::WaitableEvent release_;
  std::thread holder_;
};

}  // namespace test
}  // namespace brivo

#endif  // TESTING_HELD_MUTEX_H_
