/*
 * Makes an unnamed job that ends its processes when its last handle closes and that allows
 * breakaway, then puts the test program into it, so that processes it starts later join the job
 * too. A failing call reports its error code.
 */
#include "testing/child_process_job.h"

#include <windows.h>

namespace brivo {
namespace test {

void ChildProcessJob::SetUp() {
  job_ = ::CreateJobObjectW(nullptr, nullptr);
  ASSERT_TRUE(job_) << ::GetLastError();
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags =
      JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  ASSERT_TRUE(::SetInformationJobObject(job_,
                                        JobObjectExtendedLimitInformation,
                                        &limits, sizeof(limits)))
      << ::GetLastError();
  ASSERT_TRUE(::AssignProcessToJobObject(job_, ::GetCurrentProcess()))
      << ::GetLastError();
}

}  // namespace test
}  // namespace brivo
