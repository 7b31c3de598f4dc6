#ifndef BASE_POST_TASK_AND_REPLY_IMPL_H_
#define BASE_POST_TASK_AND_REPLY_IMPL_H_

#include "base/callback.h"
#include "base/location.h"

namespace base {
namespace internal {

// Posting a task somewhere and its reply back to the calling thread, for any
// destination that can post one closure (a task runner, the OS thread pool).
class PostTaskAndReplyImpl {
 public:
  PostTaskAndReplyImpl() = default;
  virtual ~PostTaskAndReplyImpl() = default;
  PostTaskAndReplyImpl(const PostTaskAndReplyImpl&) = delete;
  PostTaskAndReplyImpl& operator=(const PostTaskAndReplyImpl&) = delete;

  // See TaskRunner::PostTaskAndReply. The calling thread must have a
  // ThreadTaskRunnerHandle.
  bool PostTaskAndReply(const tracked_objects::Location& from_here,
                        const Closure& task,
                        const Closure& reply);

 private:
  // Posts |task| to the destination; false when refused.
  virtual bool PostTask(const tracked_objects::Location& from_here,
                        const Closure& task) = 0;
};

}  // namespace internal
}  // namespace base

#endif  // BASE_POST_TASK_AND_REPLY_IMPL_H_
