/*
 * Forwards the fetcher's progress, status and UI requests from whatever thread makes them to the
 * origin task runner. There, the front-end pointers are read under the lock and used only if they
 * are still set. Each posted task binds the ref-counted proxy itself, so the proxy stays alive
 * until its queued tasks have run, even after its owner lets go of it. Clear turns later tasks
 * into no-ops. A UI request captures the caller's task runner, so its result travels back in two
 * hops: from the handler to the origin thread, then through PostReply to the caller.
 */
#include "desktop/launcher/installer/package_fetcher/package_fetcher_delegate_proxy.h"

#include <utility>

#include "base/bind.h"
#include "base/location.h"
#include "base/thread_task_runner_handle.h"

// Tags each posted task with the proxy method's full name as its function, so a trace shows which
// report was queued rather than only a line of this file.
#define PROXY_LOCATION(method)             \
  FROM_HERE_WITH_EXPLICIT_FUNCTION(        \
      "brivo::installer::PackageFetcher::" \
      "PackageFetcherDelegateProxy::" method)

namespace brivo {
namespace installer {

namespace {

// Runs on the origin thread, where the handler posts its reply, and posts the reply on again so
// that it runs on the thread that made the request.
void PostReply(scoped_refptr<base::SingleThreadTaskRunner> caller,
               const base::Callback<void(int)>& reply,
               int result) {
  caller->PostTask(FROM_HERE, base::Bind(reply, result));
}

}  // namespace

PackageFetcher::PackageFetcherDelegateProxy::PackageFetcherDelegateProxy(
    scoped_refptr<base::SingleThreadTaskRunner> origin,
    PackageFetcherDelegate* delegate,
    PackageFetcherUICallbackHandler* ui_handler)
    : origin_(std::move(origin)),
      delegate_(delegate),
      ui_handler_(ui_handler) {}

PackageFetcher::PackageFetcherDelegateProxy::~PackageFetcherDelegateProxy() =
    default;

// Takes the same lock as delegate() and DoRunUICallbackAndPostReply. Any task already queued, or
// posted later, then finds null and drops its report. A UI request dropped this way never runs its
// reply.
void PackageFetcher::PackageFetcherDelegateProxy::Clear() {
  base::AutoLock hold(lock_);
  delegate_ = nullptr;
  ui_handler_ = nullptr;
}

void PackageFetcher::PackageFetcherDelegateProxy::SetTotalProgress(int total) {
  // Binding the ref-counted |this| keeps a reference inside the task, so the proxy cannot be
  // destroyed while the task waits in the origin queue.
  origin_->PostTask(PROXY_LOCATION("SetTotalProgress"),
                    base::Bind(&PackageFetcherDelegateProxy::DoSetTotalProgress,
                               this, total));
}

void PackageFetcher::PackageFetcherDelegateProxy::SetCurrentProgress(
    int current) {
  origin_->PostTask(
      PROXY_LOCATION("SetCurrentProgress"),
      base::Bind(&PackageFetcherDelegateProxy::DoSetCurrentProgress, this,
                 current));
}

void PackageFetcher::PackageFetcherDelegateProxy::NotifyStalled() {
  origin_->PostTask(
      PROXY_LOCATION("NotifyStalled"),
      base::Bind(&PackageFetcherDelegateProxy::DoNotifyStalled, this));
}

void PackageFetcher::PackageFetcherDelegateProxy::NotifyStatusChanged(
    int status) {
  origin_->PostTask(
      PROXY_LOCATION("NotifyStatusChanged"),
      base::Bind(&PackageFetcherDelegateProxy::DoNotifyStatusChanged, this,
                 status));
}

void PackageFetcher::PackageFetcherDelegateProxy::NotifyTrackingDataObtained(
    const std::string& tracking_data) {
  origin_->PostTask(
      PROXY_LOCATION("NotifyTrackingDataObtained"),
      base::Bind(&PackageFetcherDelegateProxy::DoNotifyTrackingDataObtained,
                 this, tracking_data));
}

// The reply must come back to the thread that asked, which may not be the origin thread.
void PackageFetcher::PackageFetcherDelegateProxy::RunUICallbackAndPostReply(
    const base::Callback<int(HWND)>& ui_callback,
    const base::Callback<void(int)>& reply) {
  // ThreadTaskRunnerHandle::Get() is evaluated here, on the calling thread, so the caller must
  // have a task runner of its own.
  origin_->PostTask(
      PROXY_LOCATION("RunUICallbackAndPostReply"),
      base::Bind(&PackageFetcherDelegateProxy::DoRunUICallbackAndPostReply,
                 this, ui_callback, reply,
                 base::ThreadTaskRunnerHandle::Get()));
}

// The lock covers only reading the pointer; each Do method then calls the delegate without holding
// it.
PackageFetcherDelegate*
PackageFetcher::PackageFetcherDelegateProxy::delegate() {
  base::AutoLock hold(lock_);
  return delegate_;
}

void PackageFetcher::PackageFetcherDelegateProxy::DoSetTotalProgress(
    int total) {
  if (PackageFetcherDelegate* target = delegate())
    target->SetTotalProgress(total);
}

void PackageFetcher::PackageFetcherDelegateProxy::DoSetCurrentProgress(
    int current) {
  if (PackageFetcherDelegate* target = delegate())
    target->SetCurrentProgress(current);
}

void PackageFetcher::PackageFetcherDelegateProxy::DoNotifyStalled() {
  if (PackageFetcherDelegate* target = delegate())
    target->NotifyStalled();
}

void PackageFetcher::PackageFetcherDelegateProxy::DoNotifyStatusChanged(
    int status) {
  if (PackageFetcherDelegate* target = delegate())
    target->NotifyStatusChanged(status);
}

void PackageFetcher::PackageFetcherDelegateProxy::DoNotifyTrackingDataObtained(
    const std::string& tracking_data) {
  if (PackageFetcherDelegate* target = delegate())
    target->NotifyTrackingDataObtained(tracking_data);
}

void PackageFetcher::PackageFetcherDelegateProxy::DoRunUICallbackAndPostReply(
    const base::Callback<int(HWND)>& ui_callback,
    const base::Callback<void(int)>& reply,
    scoped_refptr<base::SingleThreadTaskRunner> caller) {
  // The pointer is copied under the lock and used after the lock is released, so the handler's
  // work never runs while the lock is held.
  PackageFetcherUICallbackHandler* handler;
  {
    base::AutoLock hold(lock_);
    handler = ui_handler_;
  }
  // With the handler cleared, neither |ui_callback| nor |reply| runs, and the requesting thread
  // gets no answer.
  if (handler) {
    handler->RunUICallbackAndPostReply(ui_callback,
                                       base::Bind(&PostReply, caller, reply));
  }
}

}  // namespace installer
}  // namespace brivo
