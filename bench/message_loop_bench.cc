// Measures task posting and PostTaskAndReply round trips through each message
// pump against a raw baseline in the same run: a queue guarded by a critical
// section whose consumer is woken by one coalesced event, completion packet
// or posted message. Prints the times and the ratios.
//
//   message_loop_bench.exe [tasks] [round_trips] [repetitions]

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "base/bind.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/single_thread_task_runner.h"
#include "base/synchronization/waitable_event.h"
#include "base/time/time.h"

namespace {

using base::MessageLoop;
using base::TimeDelta;
using base::TimeTicks;

struct PostState {
  int remaining;
  base::WaitableEvent* done;
};

void CountDown(PostState* state) {
  if (--state->remaining == 0)
    state->done->Signal();
}

// Raw baseline ----------------------------------------------------------------

// The unit of work is the same closure the loop runs, so that the ratio
// shows the cost of the loop's machinery, not of binding.
using RawItem = base::Closure;

enum WakeKind { WAKE_EVENT, WAKE_COMPLETION_PORT, WAKE_MESSAGE };

// A task queue with the same wake-up coalescing as the message loop: the
// consumer is woken only for the first item after it found the queue empty.
class RawQueue {
 public:
  explicit RawQueue(WakeKind kind) : kind_(kind) {
    ::InitializeCriticalSectionAndSpinCount(&lock_, 2000);
    if (kind_ == WAKE_EVENT)
      event_ = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (kind_ == WAKE_COMPLETION_PORT)
      port_ = ::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  }
  ~RawQueue() {
    if (event_)
      ::CloseHandle(event_);
    if (port_)
      ::CloseHandle(port_);
    ::DeleteCriticalSection(&lock_);
  }

  // On the consumer thread, before anyone posts.
  void BindToCurrentThread() {
    thread_id_ = ::GetCurrentThreadId();
    MSG msg;
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // Creates the queue.
  }

  void Post(const base::Closure& task) {
    ::EnterCriticalSection(&lock_);
    const bool wake = queue_.empty() && !scheduled_;
    queue_.push_back(task);
    if (wake)
      scheduled_ = true;
    ::LeaveCriticalSection(&lock_);
    if (!wake)
      return;
    switch (kind_) {
      case WAKE_EVENT:
        ::SetEvent(event_);
        break;
      case WAKE_COMPLETION_PORT:
        ::PostQueuedCompletionStatus(port_, 0, 1, nullptr);
        break;
      case WAKE_MESSAGE:
        ::PostThreadMessageW(thread_id_, WM_APP, 0, 0);
        break;
    }
  }

  // Runs items until one of them calls Quit().
  void Run() {
    quit_ = false;
    std::deque<RawItem> work;
    while (!quit_) {
      ::EnterCriticalSection(&lock_);
      work.swap(queue_);
      if (work.empty())
        scheduled_ = false;
      ::LeaveCriticalSection(&lock_);
      if (work.empty()) {
        Wait();
        continue;
      }
      while (!work.empty() && !quit_) {
        RawItem item = std::move(work.front());
        work.pop_front();
        item.Run();
      }
      if (quit_ && !work.empty()) {
        // Keep the rest for a later run.
        ::EnterCriticalSection(&lock_);
        queue_.insert(queue_.begin(), work.begin(), work.end());
        ::LeaveCriticalSection(&lock_);
      }
    }
  }

  void Quit() { quit_ = true; }

 private:
  void Wait() {
    switch (kind_) {
      case WAKE_EVENT:
        ::WaitForSingleObject(event_, INFINITE);
        break;
      case WAKE_COMPLETION_PORT: {
        DWORD bytes;
        ULONG_PTR key;
        OVERLAPPED* overlapped;
        ::GetQueuedCompletionStatus(port_, &bytes, &key, &overlapped, INFINITE);
        break;
      }
      case WAKE_MESSAGE: {
        MSG msg;
        if (::GetMessageW(&msg, nullptr, 0, 0) > 0 && msg.hwnd) {
          ::TranslateMessage(&msg);
          ::DispatchMessageW(&msg);
        }
        break;
      }
    }
  }

  const WakeKind kind_;
  CRITICAL_SECTION lock_;
  std::deque<RawItem> queue_;
  bool scheduled_ = false;
  bool quit_ = false;
  HANDLE event_ = nullptr;
  HANDLE port_ = nullptr;
  DWORD thread_id_ = 0;
};

// A raw queue consumed on a thread of its own.
class RawThread {
 public:
  explicit RawThread(WakeKind kind) : queue_(kind) {
    HANDLE ready = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, ready] {
      queue_.BindToCurrentThread();
      ::SetEvent(ready);
      queue_.Run();
    });
    ::WaitForSingleObject(ready, INFINITE);
    ::CloseHandle(ready);
  }
  ~RawThread() {
    queue_.Post(base::Bind(&RawQueue::Quit, &queue_));
    thread_.join();
  }
  RawQueue* queue() { return &queue_; }

 private:
  RawQueue queue_;
  std::thread thread_;
};

// Posting: |tasks| items from this thread to a sleeping consumer thread,
// until the consumer has run the last one.
double RawPostMicroseconds(WakeKind kind, int tasks) {
  RawThread consumer(kind);
  base::WaitableEvent done(true, false);
  PostState state = {tasks, &done};
  const TimeTicks start = TimeTicks::Now();
  for (int i = 0; i < tasks; ++i)
    consumer.queue()->Post(base::Bind(&CountDown, &state));
  done.Wait();
  const TimeDelta elapsed = TimeTicks::Now() - start;
  return elapsed.InMicroseconds() / static_cast<double>(tasks);
}

// Round trips: a request to the other thread, a reply back, the next request.
double RawRoundTripMicroseconds(WakeKind kind, int round_trips) {
  RawQueue origin(kind);
  origin.BindToCurrentThread();
  RawThread destination(kind);
  struct State {
    RawQueue* origin;
    RawQueue* destination;
    int remaining;
  } state = {&origin, destination.queue(), round_trips};

  struct Steps {
    static void Task(State* state) {
      state->origin->Post(base::Bind(&Steps::Reply, state));
    }
    static void Reply(State* state) {
      if (--state->remaining == 0) {
        state->origin->Quit();
        return;
      }
      state->destination->Post(base::Bind(&Steps::Task, state));
    }
  };

  const TimeTicks start = TimeTicks::Now();
  destination.queue()->Post(base::Bind(&Steps::Task, &state));
  origin.Run();
  const TimeDelta elapsed = TimeTicks::Now() - start;
  return elapsed.InMicroseconds() / static_cast<double>(round_trips);
}

// Message loop ----------------------------------------------------------------

// A message loop of |type| on a thread of its own.
class LoopThread {
 public:
  explicit LoopThread(MessageLoop::Type type) : ready_(true, false) {
    thread_ = std::thread([this, type] {
      MessageLoop loop(type);
      runner_ = loop.task_runner();
      base::RunLoop run_loop;
      quit_ = run_loop.QuitClosure();
      ready_.Signal();
      run_loop.Run();
    });
    ready_.Wait();
  }
  ~LoopThread() {
    runner_->PostTask(FROM_HERE, quit_);
    thread_.join();
  }
  const scoped_refptr<base::SingleThreadTaskRunner>& runner() {
    return runner_;
  }

 private:
  base::WaitableEvent ready_;
  scoped_refptr<base::SingleThreadTaskRunner> runner_;
  base::Closure quit_;
  std::thread thread_;
};

double LoopPostMicroseconds(MessageLoop::Type type, int tasks) {
  LoopThread consumer(type);
  base::WaitableEvent done(true, false);
  PostState state = {tasks, &done};
  const scoped_refptr<base::SingleThreadTaskRunner>& runner = consumer.runner();
  const TimeTicks start = TimeTicks::Now();
  for (int i = 0; i < tasks; ++i)
    runner->PostTask(FROM_HERE, base::Bind(&CountDown, &state));
  done.Wait();
  const TimeDelta elapsed = TimeTicks::Now() - start;
  return elapsed.InMicroseconds() / static_cast<double>(tasks);
}

struct RoundTripState {
  scoped_refptr<base::SingleThreadTaskRunner> destination;
  int remaining;
  base::Closure quit;
};

void DoNothing() {}

void NextRoundTrip(RoundTripState* state) {
  if (state->remaining-- == 0) {
    state->quit.Run();
    return;
  }
  state->destination->PostTaskAndReply(FROM_HERE, base::Bind(&DoNothing),
                                       base::Bind(&NextRoundTrip, state));
}

double LoopRoundTripMicroseconds(MessageLoop::Type type, int round_trips) {
  MessageLoop origin(type);
  LoopThread destination(type);
  base::RunLoop run_loop;
  RoundTripState state = {destination.runner(), round_trips,
                          run_loop.QuitClosure()};
  const TimeTicks start = TimeTicks::Now();
  NextRoundTrip(&state);
  run_loop.Run();
  const TimeDelta elapsed = TimeTicks::Now() - start;
  return elapsed.InMicroseconds() / static_cast<double>(round_trips);
}

// Paired measurements of the loop and the baseline.
class Sample {
 public:
  void Add(double loop, double raw) {
    loop_.push_back(loop);
    raw_.push_back(raw);
    ratios_.push_back(loop / raw);
  }

  double MedianRatio() const {
    std::vector<double> sorted = ratios_;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  }

  void Print(const char* pump, const char* baseline, const char* measure) const {
    printf("%-8s %-18s %-10s %12.3f %12.3f %8.2f %8.2f %8.2f\n", pump, baseline,
           measure, *std::min_element(loop_.begin(), loop_.end()),
           *std::min_element(raw_.begin(), raw_.end()), MedianRatio(),
           *std::min_element(ratios_.begin(), ratios_.end()),
           *std::max_element(ratios_.begin(), ratios_.end()));
  }

 private:
  std::vector<double> loop_;
  std::vector<double> raw_;
  std::vector<double> ratios_;
};

}  // namespace

int main(int argc, char** argv) {
  const int tasks = argc > 1 ? atoi(argv[1]) : 20000;
  const int round_trips = argc > 2 ? atoi(argv[2]) : 1000;
  const int repetitions = argc > 3 ? atoi(argv[3]) : 5;
  if (tasks <= 0 || round_trips <= 0 || repetitions <= 0) {
    fprintf(stderr, "usage: message_loop_bench [tasks] [round_trips] [repetitions]\n");
    return 2;
  }

  struct Pump {
    const char* name;
    MessageLoop::Type type;
    WakeKind wake;
    const char* baseline;
  } pumps[] = {
      {"default", MessageLoop::TYPE_DEFAULT, WAKE_EVENT, "event"},
      {"ui", MessageLoop::TYPE_UI, WAKE_MESSAGE, "posted message"},
      {"io", MessageLoop::TYPE_IO, WAKE_COMPLETION_PORT, "completion packet"},
  };

  printf("tasks %d, round trips %d, %d paired runs (times: best run)\n", tasks, round_trips,
         repetitions);
  printf("%-8s %-18s %-10s %12s %12s %8s %8s %8s\n", "pump",
         "baseline wake-up", "measure", "loop us/op", "raw us/op", "ratio",
         "min", "max");
  bool all_within_target = true;
  for (const Pump& pump : pumps) {
    // Loop and baseline alternate, so that each pair of runs sees the same
    // state of the machine; the ratio is the median of the pairs' ratios
    // (wake-up times vary several-fold with where the scheduler puts the
    // threads), the times are the best runs.
    Sample post;
    Sample trip;
    for (int i = 0; i < repetitions; ++i) {
      post.Add(LoopPostMicroseconds(pump.type, tasks),
               RawPostMicroseconds(pump.wake, tasks));
      trip.Add(LoopRoundTripMicroseconds(pump.type, round_trips),
               RawRoundTripMicroseconds(pump.wake, round_trips));
    }
    post.Print(pump.name, pump.baseline, "post");
    trip.Print(pump.name, pump.baseline, "roundtrip");
    fflush(stdout);
    if (post.MedianRatio() > 2.0 || trip.MedianRatio() > 2.0)
      all_within_target = false;
  }
  printf("target (median ratio within 2x of the raw baseline): %s\n",
         all_within_target ? "met" : "NOT met");
  fflush(stdout);
  return 0;
}
