// A process that never runs: a suspended cmd.exe that stands for another
// program's process (an installer that asks, a process to wait for) and
// lives until ended.

#ifndef TESTING_STAND_IN_PROCESS_H_
#define TESTING_STAND_IN_PROCESS_H_

#include <windows.h>

#include "base/win/scoped_handle.h"

namespace brivo {
namespace test {

class StandInProcess {
 public:
  StandInProcess();
  ~StandInProcess();
  StandInProcess(const StandInProcess&) = delete;
  StandInProcess& operator=(const StandInProcess&) = delete;

  // Terminates it and waits until it has ended.
  void End();
  // 0 when it could not be started.
  DWORD pid() const { return pid_; }

 private:
  base::win::ScopedHandle process_;
  DWORD pid_ = 0;
};

}  // namespace test
}  // namespace brivo

#endif  // TESTING_STAND_IN_PROCESS_H_
