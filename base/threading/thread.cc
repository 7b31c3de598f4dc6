/*
 * Runs a message loop on a dedicated thread, optionally with COM initialised on Windows.
 * StartWithOptions creates the loop and takes its task runner on the calling thread, then passes
 * the loop to ThreadMain, which binds it, calls Init, runs it and deletes it after CleanUp. Stop
 * posts a quit task through StopSoon and joins. |running_lock_| guards the running flag and runner
 * that both threads touch, and |thread_lock_| guards the handle between thread creation and Stop.
 */
#include "base/threading/thread.h"

#include <objbase.h>

#include "base/bind.h"
#include "base/lazy_instance.h"
#include "base/location.h"
#include "base/logging.h"
#include "base/run_loop.h"
#include "base/threading/thread_local.h"

namespace base {

namespace {

// Whether the thread's loop ended through StopSoon's task. Leaky: the index
// is never freed, so threads still running at exit never touch a freed (and
// maybe reused) index.
LazyInstance<ThreadLocalBoolean>::Leaky g_thread_was_quit_properly =
    LAZY_INSTANCE_INITIALIZER;

}  // namespace

Thread::Thread(const std::string& name)
    : com_status_(NONE),
      stopping_(false),
      running_(false),
      thread_(nullptr),
      id_(0),
      id_event_(true, false),
      message_loop_(nullptr),
      message_loop_timer_slack_(TIMER_SLACK_NONE),
      name_(name),
      start_event_(true, false) {}

Thread::~Thread() {
  Stop();
}

void Thread::init_com_with_mta(bool use_mta) {
  DCHECK(!message_loop()) << "COM is chosen before the start";
  com_status_ = use_mta ? MTA : STA;
}

bool Thread::Start() {
  Options options;
  // An STA thread needs a UI loop; StartWithOptions checks the same pairing.
  if (com_status_ == STA)
    options.message_loop_type = MessageLoop::TYPE_UI;
  return StartWithOptions(options);
}

bool Thread::StartWithOptions(const Options& options) {
  DCHECK(!message_loop()) << "the thread is already started";
  DCHECK(com_status_ != STA ||
         options.message_loop_type == MessageLoop::TYPE_UI);

  // Reset for a restart after Stop, so GetThreadId waits for the new thread's id instead of
  // returning the old one.
  id_event_.Reset();
  id_ = 0;
  SetThreadWasQuitProperly(false);

  message_loop_timer_slack_ = options.timer_slack;
  std::unique_ptr<MessageLoop> message_loop = MessageLoop::CreateUnbound(
      options.message_pump_factory.is_null() ? options.message_loop_type
                                             : MessageLoop::TYPE_CUSTOM,
      options.message_pump_factory);
  {
    AutoLock lock(running_lock_);
    // Taken before the thread exists, so task_runner() is usable as soon as Start returns.
    task_runner_ = message_loop->task_runner();
  }
  message_loop_ = message_loop.release();

  start_event_.Reset();
  bool created;
  {
    AutoLock lock(thread_lock_);
    created = PlatformThread::CreateWithPriority(options.stack_size, this,
                                                 &thread_, options.priority);
    if (!created)
      thread_ = nullptr;
  }
  if (!created) {
    DLOG(ERROR) << "failed to create thread " << name_;
    // exchange takes the loop back and leaves message_loop() null, so a later Start or StopSoon
    // treats the thread as not started.
    MessageLoop* loop = message_loop_.exchange(nullptr);
    {
      AutoLock lock(running_lock_);
      task_runner_ = nullptr;
    }
    delete loop;
    return false;
  }
  return true;
}

void Thread::WaitUntilThreadStarted() {
  DCHECK(thread_) << "the thread is not started";
  start_event_.Wait();
}

void Thread::Stop() {
  // The handle is read and cleared under the same lock that StartWithOptions holds while setting
  // it.
  AutoLock lock(thread_lock_);
  if (!thread_)
    return;
  DCHECK_NE(id_.load(), PlatformThread::CurrentId())
      << "a thread cannot stop itself";

  StopSoon();
  PlatformThread::Join(thread_);
  thread_ = nullptr;
  // Cleared after the join, so StopSoon can post again after a restart.
  stopping_ = false;
  AutoLock running_lock(running_lock_);
  task_runner_ = nullptr;
}

void Thread::StopSoon() {
  // Returns early when a quit has already been requested or the loop has already ended, because
  // message_loop() is then null.
  if (stopping_ || !message_loop())
    return;
  stopping_ = true;
  scoped_refptr<SingleThreadTaskRunner> runner = task_runner();
  if (!runner)
    return;
  // Refused only when the loop has already ended on its own.
  runner->PostTask(
      tracked_objects::Location("base::Thread::StopSoon",
                                "base/threading/thread", 178,
                                tracked_objects::GetProgramCounter()),
      Bind(&Thread::ThreadQuitHelper));
}

scoped_refptr<SingleThreadTaskRunner> Thread::task_runner() const {
  AutoLock lock(running_lock_);
  return task_runner_;
}

PlatformThreadId Thread::GetThreadId() const {
  id_event_.Wait();
  return id_.load();
}

bool Thread::IsRunning() const {
  AutoLock lock(running_lock_);
  return running_;
}

// static
bool Thread::GetThreadWasQuitProperly() {
  return g_thread_was_quit_properly.Get().Get();
}

// static
void Thread::SetThreadWasQuitProperly(bool flag) {
  g_thread_was_quit_properly.Get().Set(flag);
}

// static
void Thread::ThreadQuitHelper() {
  MessageLoop::current()->QuitWhenIdle();
  // Set on the loop's own thread, recording that the quit came from StopSoon's task.
  SetThreadWasQuitProperly(true);
}

void Thread::Run(MessageLoop* /*message_loop*/) {
  RunLoop().Run();
}

void Thread::ThreadMain() {
  // Published first, so callers blocked in GetThreadId wake before Init runs.
  id_ = PlatformThread::CurrentId();
  id_event_.Signal();

  PlatformThread::SetName(name_);

  MessageLoop* message_loop = message_loop_.load();
  message_loop->BindToCurrentThread();
  message_loop->set_thread_name(name_);
  message_loop->SetTimerSlack(message_loop_timer_slack_);

  bool com_initialized = false;
  // Only a successful CoInitializeEx is balanced by CoUninitialize at the end.
  if (com_status_ != NONE) {
    const HRESULT hr = ::CoInitializeEx(
        nullptr,
        com_status_ == STA ? COINIT_APARTMENTTHREADED : COINIT_MULTITHREADED);
    com_initialized = SUCCEEDED(hr);
  }

  Init();
  {
    AutoLock lock(running_lock_);
    running_ = true;
  }
  // Signalled after Init and after running_ is set, so WaitUntilThreadStarted returns with Init
  // done.
  start_event_.Signal();

  Run(message_loop);

  {
    AutoLock lock(running_lock_);
    running_ = false;
  }
  CleanUp();

  if (com_initialized)
    ::CoUninitialize();

  // Cleared before the delete, so message_loop() never returns the freed loop and StopSoon stops
  // posting.
  message_loop_ = nullptr;
  delete message_loop;
}

}  // namespace base
