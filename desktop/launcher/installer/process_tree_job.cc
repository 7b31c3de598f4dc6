#include "desktop/launcher/installer/process_tree_job.h"

#include <utility>

#include "base/location.h"
#include "base/logging.h"
#include "base/memory/ref_counted.h"
#include "base/single_thread_task_runner.h"
#include "base/thread_task_runner_handle.h"
#include "base/threading/simple_thread.h"

namespace brivo {
namespace installer {

namespace {

// Completion keys of the port.
constexpr ULONG_PTR kJobKey = 1;
constexpr ULONG_PTR kStopKey = 2;

// The number of processes in |job|; 0 when it cannot be read.
DWORD ActiveProcesses(HANDLE job) {
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
  if (!::QueryInformationJobObject(job, JobObjectBasicAccountingInformation,
                                   &accounting, sizeof(accounting),
                                   nullptr)) {
    PLOG(ERROR) << "Cannot count the processes of a job";
    return 0;
  }
  return accounting.ActiveProcesses;
}

}  // namespace

// Blocks on the job's port until the job is empty or it is told to stop.
// The count is read again after every notification: the system does not
// promise to deliver each one.
class ProcessTreeJob::Waiter : public base::SimpleThread {
 public:
  Waiter(HANDLE job, HANDLE port, const base::Closure& done)
      : base::SimpleThread("Process tree waiter"),
        job_(job),
        port_(port),
        task_runner_(base::ThreadTaskRunnerHandle::Get()),
        done_(done) {}

  // Ends Run without posting |done_|.
  void Stop() { ::PostQueuedCompletionStatus(port_, 0, kStopKey, nullptr); }

  void Run() override {
    for (;;) {
      if (ActiveProcesses(job_) == 0) {
        task_runner_->PostTask(FROM_HERE, done_);
        return;
      }
      DWORD message = 0;
      ULONG_PTR key = 0;
      OVERLAPPED* overlapped = nullptr;
      if (!::GetQueuedCompletionStatus(port_, &message, &key, &overlapped,
                                       INFINITE)) {
        // Not for ever: the owner hears of the end now.
        PLOG(ERROR) << "Cannot wait for the processes of a job";
        task_runner_->PostTask(FROM_HERE, done_);
        return;
      }
      if (key == kStopKey)
        return;
    }
  }

 private:
  const HANDLE job_;
  const HANDLE port_;
  const scoped_refptr<base::SingleThreadTaskRunner> task_runner_;
  const base::Closure done_;
};

ProcessTreeJob::ProcessTreeJob() = default;

ProcessTreeJob::~ProcessTreeJob() {
  if (waiter_) {
    waiter_->Stop();
    waiter_->Join();
  }
}

bool ProcessTreeJob::Create() {
  job_.Set(::CreateJobObjectW(nullptr, nullptr));
  port_.Set(::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
  if (!job_.IsValid() || !port_.IsValid()) {
    PLOG(ERROR) << "Cannot create a job for a process tree";
    return false;
  }
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {
      reinterpret_cast<void*>(kJobKey), port_.Get()};
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_BREAKAWAY_OK;
  if (!::SetInformationJobObject(job_.Get(),
                                 JobObjectAssociateCompletionPortInformation,
                                 &association, sizeof(association)) ||
      !::SetInformationJobObject(job_.Get(), JobObjectExtendedLimitInformation,
                                 &limits, sizeof(limits))) {
    PLOG(ERROR) << "Cannot set up a job for a process tree";
    job_.Close();
    port_.Close();
    return false;
  }
  return true;
}

bool ProcessTreeJob::WaitUntilEmpty(const base::Closure& done) {
  if (!job_.IsValid() || waiter_) {
    LOG(ERROR) << "No job to wait for, or already waiting";
    return false;
  }
  std::unique_ptr<Waiter> waiter(new Waiter(job_.Get(), port_.Get(), done));
  if (!waiter->Start()) {
    LOG(ERROR) << "Cannot start waiting for the processes of a job";
    return false;
  }
  waiter_ = std::move(waiter);
  return true;
}

}  // namespace installer
}  // namespace brivo
