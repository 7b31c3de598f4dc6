/*
 * Runs a subclass's Run() once on a new platform thread named prefix + "/" + thread id. Start
 * hands this object to the platform as the thread's delegate and blocks on |event_| until
 * ThreadMain has recorded the id and set the name, so name() and tid() are final once Start
 * returns true. Join waits for Run and must come before destruction.
 */
#include "base/threading/simple_thread.h"

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"

namespace base {

SimpleThread::SimpleThread(const std::string& name_prefix)
    : SimpleThread(name_prefix, Options()) {}

SimpleThread::SimpleThread(const std::string& name_prefix,
                           const Options& options)
    : name_prefix_(name_prefix),
      name_(name_prefix),
      options_(options),
      thread_(nullptr),
      event_(true, false),
      tid_(0),
      joined_(false) {}

SimpleThread::~SimpleThread() {
  DCHECK(!HasBeenStarted() || HasBeenJoined())
      << "a started SimpleThread must be joined before it is destroyed";
}

bool SimpleThread::Start() {
  DCHECK(!HasBeenStarted()) << "Start called twice";
  PlatformThreadHandle handle = nullptr;
  if (!PlatformThread::CreateWithPriority(options_.stack_size, this, &handle,
                                          options_.priority)) {
    // No thread will ever signal |event_|.
    return false;
  }
  thread_ = handle;
  // Without this wait, the caller could read name() or tid() while the new thread is still writing
  // them.
  event_.Wait();
  return true;
}

void SimpleThread::Join() {
  DCHECK(HasBeenStarted()) << "Join of a thread that was not started";
  DCHECK(!HasBeenJoined()) << "Join called twice";
  PlatformThread::Join(thread_);
  joined_ = true;
}

void SimpleThread::ThreadMain() {
  tid_ = PlatformThread::CurrentId();
  name_.append("/");
  name_.append(UintToString(tid_));
  PlatformThread::SetName(name_);
  // Signalled before Run, so Start returns even when Run never ends.
  event_.Signal();
  Run();
}

}  // namespace base
