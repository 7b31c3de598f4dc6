// The processes a test program starts end with it: a global test environment
// that puts the program into a job whose processes are ended when the
// program ends (when the job's last handle closes), also after a failed
// test or when the program is killed. An installer, a backend or a crash
// reporter left behind would otherwise keep running and hold the program's
// output, and the test run would wait for it.
//
//   const testing::Environment* const kChildProcessJob =
//       testing::AddGlobalTestEnvironment(new brivo::test::ChildProcessJob);
//
// A process started with CREATE_BREAKAWAY_FROM_JOB leaves the job (a test's
// own job of the processes it waits for, the uninstall batch file).

#ifndef TESTING_CHILD_PROCESS_JOB_H_
#define TESTING_CHILD_PROCESS_JOB_H_

#include <windows.h>

#include "gtest/gtest.h"

namespace brivo {
namespace test {

class ChildProcessJob : public testing::Environment {
 public:
  ChildProcessJob() = default;
  ChildProcessJob(const ChildProcessJob&) = delete;
  ChildProcessJob& operator=(const ChildProcessJob&) = delete;

  // Joins the job before the first test; a failure when it cannot.
  void SetUp() override;

 private:
  // Never closed here: the program's end closes it. Closing a kill-on-close
  // job's last handle from a process inside it ends the process, and under
  // Wine also the wineserver, with every process of the prefix.
  HANDLE job_ = nullptr;
};

}  // namespace test
}  // namespace brivo

#endif  // TESTING_CHILD_PROCESS_JOB_H_
