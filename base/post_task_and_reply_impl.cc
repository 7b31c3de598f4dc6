#include "base/post_task_and_reply_impl.h"

#include "base/bind.h"
#include "base/logging.h"
#include "base/memory/ref_counted.h"
#include "base/memory/scoped_refptr.h"
#include "base/single_thread_task_runner.h"
#include "base/thread_task_runner_handle.h"

namespace base {
namespace internal {

namespace {

// One task-and-reply: created on the origin thread, runs the task on the
// destination, then the reply back on the origin thread, where it is freed.
// When the reply cannot be posted back (the origin loop is gone) the relay
// is leaked: freeing it on the destination would release the reply and its
// bound objects on a thread they do not belong to.
class PostTaskAndReplyRelay {
 public:
  PostTaskAndReplyRelay(const tracked_objects::Location& from_here,
                        const Closure& task,
                        const Closure& reply)
      : from_here_(from_here),
        origin_task_runner_(ThreadTaskRunnerHandle::Get()),
        reply_(reply),
        task_(task) {}
  PostTaskAndReplyRelay(const PostTaskAndReplyRelay&) = delete;
  PostTaskAndReplyRelay& operator=(const PostTaskAndReplyRelay&) = delete;

  // On the origin thread: task first, then reply, then the runner.
  ~PostTaskAndReplyRelay() {
    task_.Reset();
    reply_.Reset();
  }

  // On the destination.
  void RunTaskAndPostReply() {
    task_.Run();
    origin_task_runner_->PostTask(
        from_here_, Bind(&PostTaskAndReplyRelay::RunReplyAndSelfDestruct,
                         this));
  }

  // The destination released the task without running it: free the relay
  // (and with it task and reply) on the origin thread, never running the
  // reply.
  void DeleteOnOriginThread() {
    scoped_refptr<SingleThreadTaskRunner> origin = origin_task_runner_;
    // Already there (the origin's own loop is being destroyed with the task
    // queued): a deletion posted now would be dropped unrun, leaking the
    // relay with task and reply.
    if (origin->RunsTasksOnCurrentThread()) {
      delete this;
      return;
    }
    origin->DeleteSoon(from_here_, this);
  }

 private:
  // On the origin thread.
  void RunReplyAndSelfDestruct() {
    // The task's bound objects go before the reply sees the result.
    task_.Reset();
    reply_.Run();
    delete this;
  }

  const tracked_objects::Location from_here_;
  const scoped_refptr<SingleThreadTaskRunner> origin_task_runner_;
  Closure reply_;
  Closure task_;
};

// Owns the relay inside the closure posted to the destination, so that a
// closure released without running (the destination shut down) hands the
// relay back to the origin thread instead of leaking it.
class RelayOwner : public RefCountedThreadSafe<RelayOwner> {
 public:
  explicit RelayOwner(PostTaskAndReplyRelay* relay) : relay_(relay) {}
  RelayOwner(const RelayOwner&) = delete;
  RelayOwner& operator=(const RelayOwner&) = delete;

  void Run() {
    PostTaskAndReplyRelay* relay = relay_;
    relay_ = nullptr;
    if (relay)
      relay->RunTaskAndPostReply();
  }

  // Gives the relay back to the caller; the owner then frees nothing.
  PostTaskAndReplyRelay* Take() {
    PostTaskAndReplyRelay* relay = relay_;
    relay_ = nullptr;
    return relay;
  }

 private:
  friend class RefCountedThreadSafe<RelayOwner>;
  ~RelayOwner() {
    if (relay_)
      relay_->DeleteOnOriginThread();
  }

  PostTaskAndReplyRelay* relay_;
};

}  // namespace

bool PostTaskAndReplyImpl::PostTaskAndReply(
    const tracked_objects::Location& from_here,
    const Closure& task,
    const Closure& reply) {
  CHECK(!task.is_null()) << from_here.ToString();
  CHECK(!reply.is_null()) << from_here.ToString();
  CHECK(ThreadTaskRunnerHandle::IsSet())
      << "PostTaskAndReply needs a message loop on the calling thread";

  scoped_refptr<RelayOwner> owner(
      new RelayOwner(new PostTaskAndReplyRelay(from_here, task, reply)));
  Closure run_relay = Bind(&RelayOwner::Run, owner);
  if (!PostTask(from_here, run_relay)) {
    // Refused: free the relay (task, reply, origin runner) here on the
    // calling thread.
    delete owner->Take();
    return false;
  }
  return true;
}

}  // namespace internal
}  // namespace base
