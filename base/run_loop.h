#ifndef BASE_RUN_LOOP_H_
#define BASE_RUN_LOOP_H_

#include "base/callback.h"
#include "base/memory/weak_ptr.h"

namespace base {

class MessageLoop;
class MessagePumpDispatcher;

// One run of the calling thread's message loop. Run loops nest: a task may
// run a RunLoop of its own, which runs the loop's nestable tasks until it is
// quit (non-nestable tasks wait for the outermost run). Used on the loop's
// thread only.
class RunLoop {
 public:
  RunLoop();
  // Windows messages of a UI loop go to |dispatcher| during this run.
  explicit RunLoop(MessagePumpDispatcher* dispatcher);
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // Runs until Quit(). Returns at once when Quit() came first or the thread
  // has no loop.
  void Run();
  // Runs until there is nothing left to do now.
  void RunUntilIdle();

  bool running() const { return running_; }

  // Ends this run: now when it is the innermost run, else when the runs
  // nested in it have returned. Before Run(), makes Run() return at once.
  void Quit();
  // Ends this run once the loop is idle.
  void QuitWhenIdle();

  // Closures that call Quit() / QuitWhenIdle(); they do nothing once this run
  // loop is gone. Run them on the loop's thread.
  Closure QuitClosure();
  Closure QuitWhenIdleClosure();

 private:
  friend class MessageLoop;

  bool BeforeRun();
  void AfterRun();

  MessageLoop* loop_;
  RunLoop* previous_run_loop_;
  MessagePumpDispatcher* dispatcher_;
  int run_depth_;
  bool run_called_;
  bool quit_called_;
  bool running_;
  bool quit_when_idle_received_;
  WeakPtrFactory<RunLoop> weak_factory_;
};

}  // namespace base

#endif  // BASE_RUN_LOOP_H_
