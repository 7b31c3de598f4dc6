// Measures task posting and PostTaskAndReply round trips through each message
// pump against a raw baseline in the same run: a queue guarded by a critical
// section whose consumer is woken by one coalesced event, completion packet
// or posted message. Prints the times and the ratios.
//
//   message_loop_bench.exe [--tasks=N] [--round-trips=N] [--pairs=N]
//                          [--pumps=default,ui,io]

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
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
  return elapsed.InMillisecondsF() * 1000 / static_cast<double>(tasks);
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
  return elapsed.InMillisecondsF() * 1000 / static_cast<double>(round_trips);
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
  return elapsed.InMillisecondsF() * 1000 / static_cast<double>(tasks);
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
  return elapsed.InMillisecondsF() * 1000 / static_cast<double>(round_trips);
}

// Paired measurements of the loop and the baseline.
class Sample {
 public:
  void Add(double loop, double raw) {
    loop_.push_back(loop);
    raw_.push_back(raw);
    ratios_.push_back(loop / raw);
  }

  double MedianRatio() const { return Quantile(ratios_, 0.5); }
  double MinRatio() const { return Quantile(ratios_, 0.0); }
  double MaxRatio() const { return Quantile(ratios_, 1.0); }
  double LoopMedian() const { return Quantile(loop_, 0.5); }
  double RawMedian() const { return Quantile(raw_, 0.5); }
  size_t size() const { return ratios_.size(); }

 private:
  // Linear interpolation between the closest ranks.
  static double Quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const double position = q * (values.size() - 1);
    const size_t below = static_cast<size_t>(position);
    if (below + 1 >= values.size())
      return values.back();
    const double fraction = position - below;
    return values[below] + fraction * (values[below + 1] - values[below]);
  }

  std::vector<double> loop_;
  std::vector<double> raw_;
  std::vector<double> ratios_;
};

// Runs the two measurements of a pair back to back, |loop_first| deciding
// which goes first.
template <typename LoopRun, typename RawRun>
void MeasurePair(bool loop_first, LoopRun loop_run, RawRun raw_run,
                 Sample* sample) {
  double loop = 0;
  if (loop_first)
    loop = loop_run();
  const double raw = raw_run();
  if (!loop_first)
    loop = loop_run();
  sample->Add(loop, raw);
}

const double kTargetRatio = 2.0;

// A run should last several scheduler time slices (a few ms each on a busy
// machine), so that one preemption does not decide a pair: posting takes
// 0.2-0.8 us a task, a round trip 20-400 us.
struct Options {
  int tasks = 100000;
  int round_trips = 500;
  int pairs = 21;
  // Names of the pumps to measure; all when empty.
  std::vector<std::string> pumps;
};

bool ParsePositive(const char* text, int* value) {
  char* end = nullptr;
  const long parsed = strtol(text, &end, 10);
  if (end == text || *end || parsed <= 0 || parsed > 100000000)
    return false;
  *value = static_cast<int>(parsed);
  return true;
}

// --tasks=N --round-trips=N --pairs=N --pumps=default,ui,io; or the older
// positional form [tasks] [round_trips] [pairs].
bool ParseOptions(int argc, char** argv, Options* options) {
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const char* value =
        equals == std::string::npos ? "" : argv[i] + equals + 1;
    bool ok = true;
    if (arg.compare(0, 2, "--") != 0) {
      int* const targets[] = {&options->tasks, &options->round_trips,
                              &options->pairs};
      ok = positional < 3 && ParsePositive(argv[i], targets[positional++]);
    } else if (name == "--tasks") {
      ok = ParsePositive(value, &options->tasks);
    } else if (name == "--round-trips") {
      ok = ParsePositive(value, &options->round_trips);
    } else if (name == "--pairs") {
      ok = ParsePositive(value, &options->pairs);
    } else if (name == "--pumps") {
      std::string list = value;
      size_t start = 0;
      while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start)
          options->pumps.push_back(list.substr(start, comma - start));
        start = comma + 1;
      }
    } else {
      ok = false;
    }
    if (!ok)
      return false;
  }
  return true;
}

bool Selected(const Options& options, const char* pump) {
  return options.pumps.empty() ||
         std::find(options.pumps.begin(), options.pumps.end(), pump) !=
             options.pumps.end();
}

// One line of the readable table and one machine-readable row.
bool Report(const char* pump, const char* baseline, const char* measure,
            const Sample& sample) {
  const bool met = sample.MedianRatio() <= kTargetRatio;
  printf("%-8s %-18s %-10s %10.3f %10.3f %7.2fx %7.2fx %7.2fx  %s\n", pump,
         baseline, measure, sample.LoopMedian(), sample.RawMedian(),
         sample.MedianRatio(), sample.MinRatio(), sample.MaxRatio(),
         met ? "met" : "NOT met");
  printf("BENCH_ROW|message_loop|%s pump %s|%.2fx|<= %.1fx raw|%s|%.2fx-%.2fx over %u pairs\n",
         pump, measure, sample.MedianRatio(), kTargetRatio,
         met ? "met" : "not met", sample.MinRatio(), sample.MaxRatio(),
         static_cast<unsigned>(sample.size()));
  fflush(stdout);
  return met;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    fprintf(stderr,
            "usage: message_loop_bench [--tasks=N] [--round-trips=N] "
            "[--pairs=N] [--pumps=default,ui,io]\n");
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

  printf("tasks %d, round trips %d, %d paired runs; times are medians in us "
         "per operation, ratios loop/raw: median, min, max over the pairs\n",
         options.tasks, options.round_trips, options.pairs);
  printf("%-8s %-18s %-10s %10s %10s %8s %8s %8s  %s\n", "pump",
         "baseline wake-up", "measure", "loop us", "raw us", "median",
         "min", "max", "target <= 2x");
  fflush(stdout);
  bool all_met = true;
  for (const Pump& pump : pumps) {
    if (!Selected(options, pump.name))
      continue;
    // One unmeasured pair first: thread and queue creation, first faults.
    LoopPostMicroseconds(pump.type, options.tasks / 10 + 1);
    RawPostMicroseconds(pump.wake, options.tasks / 10 + 1);
    LoopRoundTripMicroseconds(pump.type, options.round_trips / 10 + 1);
    RawRoundTripMicroseconds(pump.wake, options.round_trips / 10 + 1);

    // The two runs of a pair follow each other, so that they see the same
    // state of the machine, and take turns going first; the ratio of a pair
    // cancels what the machine did to both (wake-up times vary several-fold
    // with where the scheduler puts the threads).
    Sample post;
    Sample trip;
    for (int i = 0; i < options.pairs; ++i) {
      const bool loop_first = i % 2 == 0;
      MeasurePair(
          loop_first, [&] { return LoopPostMicroseconds(pump.type, options.tasks); },
          [&] { return RawPostMicroseconds(pump.wake, options.tasks); }, &post);
      MeasurePair(
          loop_first,
          [&] { return LoopRoundTripMicroseconds(pump.type, options.round_trips); },
          [&] { return RawRoundTripMicroseconds(pump.wake, options.round_trips); },
          &trip);
    }
    all_met &= Report(pump.name, pump.baseline, "post", post);
    all_met &= Report(pump.name, pump.baseline, "roundtrip", trip);
  }
  printf("target (every median within %.0fx of the raw baseline): %s\n",
         kTargetRatio, all_met ? "met" : "NOT met");
  fflush(stdout);
  return 0;
}
