#include "base/message_loop/message_pump_win.h"

#include <math.h>
#include <stdint.h>
#include <wchar.h>

#include <limits>

#include "base/logging.h"
#include "base/message_loop/message_loop.h"
#include "base/metrics/histogram.h"
#include "base/trace_event/trace_event.h"

namespace base {

namespace {

// Values of the "Base.MessageLoopProblem" enumeration histogram.
enum MessageLoopProblems {
  MESSAGE_POST_ERROR = 0,
  COMPLETION_POST_ERROR = 1,
  SET_TIMER_ERROR = 2,
  MESSAGE_LOOP_PROBLEM_MAX = 3,
};

// Counts a failed wake-up in "Base.MessageLoopProblem". The pump goes on
// either way and picks the work up at its next wake-up.
void RecordMessageLoopProblem(MessageLoopProblems problem) {
  static HistogramBase* const histogram = LinearHistogram::FactoryGet(
      "Base.MessageLoopProblem", 1, MESSAGE_LOOP_PROBLEM_MAX,
      MESSAGE_LOOP_PROBLEM_MAX + 1, HistogramBase::kUmaTargetedHistogramFlag);
  histogram->Add(problem);
}

// CallMsgFilter code for messages seen by the pump.
const int kMessageFilterCode = 0x5001;

// Immediate tasks run back to back between two looks at the thread's message
// queue or completion port. Each look is a round trip to the kernel (under
// Wine to the wineserver, tens of microseconds and more under load) and
// would otherwise cost far more than a small task. The bounds keep messages
// and completions from being starved by a flood of tasks: at most this many
// tasks, and no new task once this many milliseconds (of the cheap tick
// count) have passed.
const int kMaxWorkItemsPerPoll = 4096;
const DWORD kMaxWorkMillisecondsPerPoll = 4;

}  // namespace

// MessagePumpWin --------------------------------------------------------------

MessagePumpWin::MessagePumpWin() : have_work_(0), state_(nullptr) {}

MessagePumpWin::~MessagePumpWin() = default;

void MessagePumpWin::Run(Delegate* delegate) {
  RunWithDispatcher(delegate, nullptr);
}

void MessagePumpWin::RunWithDispatcher(Delegate* delegate,
                                       MessagePumpDispatcher* dispatcher) {
  RunState state;
  state.delegate = delegate;
  state.dispatcher = dispatcher;
  state.should_quit = false;
  state.run_depth = state_ ? state_->run_depth + 1 : 1;

  RunState* previous_state = state_;
  state_ = &state;
  DoRunLoop();
  state_ = previous_state;
}

void MessagePumpWin::Quit() {
  if (state_)
    state_->should_quit = true;
}

bool MessagePumpWin::RunWorkBatch(bool* drained) {
  const DWORD start = ::GetTickCount();
  bool did_work = false;
  for (int i = 0; i < kMaxWorkItemsPerPoll; ++i) {
    if (!state_->delegate->DoWork()) {
      if (drained)
        *drained = true;
      break;
    }
    did_work = true;
    if (state_->should_quit)
      break;
    if (::GetTickCount() - start >= kMaxWorkMillisecondsPerPoll)
      break;
  }
  return did_work;
}

bool MessagePumpWin::IdleOrWaitForWork(bool did_work) {
  if (did_work)
    return true;
  const bool did_idle_work = state_->delegate->DoIdleWork();
  if (state_->should_quit)
    return false;
  if (!did_idle_work)
    WaitForWork();
  return true;
}

int MessagePumpWin::GetCurrentDelay() const {
  if (delayed_work_time_.is_null())
    return -1;
  // Rounded up, so that a wait never ends just before the task is due.
  const double timeout =
      ceil((delayed_work_time_ - TimeTicks::Now()).InMillisecondsF());
  if (timeout < 0)
    return 0;
  if (timeout > std::numeric_limits<int>::max())
    return std::numeric_limits<int>::max();
  return static_cast<int>(timeout);
}

// MessagePumpForUI ------------------------------------------------------------

MessagePumpForUI::MessagePumpForUI()
    : atom_(0),
      message_hwnd_(nullptr),
      wake_found_nothing_(false),
      woke_for_input_(false),
      timer_set_(false) {
  InitMessageWnd();
}

MessagePumpForUI::~MessagePumpForUI() {
  if (message_hwnd_)
    ::DestroyWindow(message_hwnd_);
  if (atom_)
    ::UnregisterClassW(MAKEINTATOM(atom_), ::GetModuleHandleW(nullptr));
}

void MessagePumpForUI::InitMessageWnd() {
  wchar_t class_name[64];
  _snwprintf(class_name, sizeof(class_name) / sizeof(class_name[0]),
             L"Chrome_MessagePumpWindow_%p", static_cast<void*>(this));
  class_name[sizeof(class_name) / sizeof(class_name[0]) - 1] = L'\0';

  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = &MessagePumpForUI::WndProcThunk;
  wc.hInstance = instance;
  wc.lpszClassName = class_name;
  atom_ = ::RegisterClassExW(&wc);
  CHECK(atom_) << "RegisterClassExW failed: " << ::GetLastError();

  message_hwnd_ = ::CreateWindowExW(0, MAKEINTATOM(atom_), nullptr, 0, 0, 0, 0,
                                    0, HWND_MESSAGE, nullptr, instance, nullptr);
  CHECK(message_hwnd_) << "CreateWindowExW failed: " << ::GetLastError();
}

void MessagePumpForUI::ScheduleWork() {
  if (::InterlockedExchange(&have_work_, 1))
    return;  // A wake-up is already in flight.

  if (::PostMessageW(message_hwnd_, kMsgHaveWork,
                     reinterpret_cast<WPARAM>(this), 0)) {
    return;
  }
  // The queue is full or the window is gone: let the next post try again.
  ::InterlockedExchange(&have_work_, 0);
  RecordMessageLoopProblem(MESSAGE_POST_ERROR);
}

void MessagePumpForUI::ScheduleDelayedWork(const TimeTicks& delayed_work_time) {
  delayed_work_time_ = delayed_work_time;
  RescheduleTimer();
}

// static
LRESULT CALLBACK MessagePumpForUI::WndProcThunk(HWND hwnd,
                                                UINT message,
                                                WPARAM wparam,
                                                LPARAM lparam) {
  switch (message) {
    case kMsgHaveWork:
      reinterpret_cast<MessagePumpForUI*>(wparam)->HandleWorkMessage();
      break;
    case WM_TIMER:
      reinterpret_cast<MessagePumpForUI*>(wparam)->HandleTimerMessage();
      break;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

void MessagePumpForUI::DoRunLoop() {
  // Windows messages first, so that posted tasks cannot starve them; then
  // immediate and delayed tasks; then idle work; then sleep until a message
  // arrives or the next delayed task is due.
  for (;;) {
    const bool processed_message = ProcessNextWindowsMessage();
    if (state_->should_quit)
      break;

    bool drained = false;
    const bool did_work = RunWorkBatch(&drained);
    if (state_->should_quit)
      break;

    const bool did_delayed_work =
        state_->delegate->DoDelayedWork(&delayed_work_time_);
    bool more_work_is_plausible =
        processed_message || did_work || did_delayed_work;
    // The loop's own wait covers the next delayed task while it keeps
    // running; the timer is only needed for native modal loops.
    if (more_work_is_plausible && delayed_work_time_.is_null())
      KillTimerIfSet();
    if (state_->should_quit)
      break;

    // Tasks ran until none was left, and nothing else happened: starting
    // over would only find the message queue empty, unless the tasks posted
    // messages. Those must be handled before idle work that runs a task or
    // ends the run: then one look at the queue's status says whether there
    // are any (more cheaply than a peek). Otherwise the wait that follows
    // the idle bookkeeping ends at once for them, and the look is saved:
    // each is a round trip to the kernel (to the wineserver under Wine),
    // on the path of every wake-up.
    if (more_work_is_plausible && drained && !processed_message &&
        !did_delayed_work &&
        (!state_->delegate->HasIdleWorkThatMustWait() ||
         HIWORD(::GetQueueStatus(QS_ALLINPUT)) == 0)) {
      more_work_is_plausible = false;
    }

    if (!IdleOrWaitForWork(more_work_is_plausible))
      break;
  }
}

void MessagePumpForUI::WaitForWork() {
  // Wait until a message is available, up to the time of the next delayed
  // task. MWMO_INPUTAVAILABLE also ends the wait for messages that were
  // already in the queue (seen but not removed). Input that PeekMessageW
  // does not give us (for example a message someone else peeked without
  // removing) would end every such wait at once: once a wake-up found
  // nothing to take, wait for new input only.
  DWORD wait_flags = wake_found_nothing_ ? 0 : MWMO_INPUTAVAILABLE;
  int delay;
  while ((delay = GetCurrentDelay()) != 0) {
    const DWORD timeout = delay < 0 ? INFINITE : static_cast<DWORD>(delay);
    const DWORD result = ::MsgWaitForMultipleObjectsEx(0, nullptr, timeout,
                                                       QS_ALLINPUT, wait_flags);
    if (result == WAIT_OBJECT_0) {
      // The run loop's own look at the queue follows at once; it clears the
      // flag when it finds something. Looking here as well would double the
      // round trips to the kernel of every wake-up.
      wake_found_nothing_ = true;
      woke_for_input_ = true;
      return;
    }
    // Timeouts and other results loop: the delay is read again.
  }
}

void MessagePumpForUI::HandleWorkMessage() {
  // A wake-up that arrived while no run was active (or through a native
  // modal loop after the run ended): allow the next one.
  if (!state_) {
    ::InterlockedExchange(&have_work_, 0);
    return;
  }

  // Reached through DispatchMessageW from a native modal loop. Let a real
  // message through first, so that posted tasks cannot starve it.
  ProcessPumpReplacementMessage();

  if (state_->delegate->DoWork())
    ScheduleWork();
  state_->delegate->DoDelayedWork(&delayed_work_time_);
  RescheduleTimer();
}

void MessagePumpForUI::HandleTimerMessage() {
  KillTimerIfSet();
  if (!state_)
    return;
  state_->delegate->DoDelayedWork(&delayed_work_time_);
  RescheduleTimer();
}

void MessagePumpForUI::RescheduleTimer() {
  if (delayed_work_time_.is_null())
    return;
  int delay_msec = GetCurrentDelay();
  if (delay_msec == 0) {
    // Due now: a wake-up is quicker than the shortest timer.
    ScheduleWork();
    return;
  }
  if (delay_msec < static_cast<int>(USER_TIMER_MINIMUM))
    delay_msec = USER_TIMER_MINIMUM;
  if (::SetTimer(message_hwnd_, reinterpret_cast<UINT_PTR>(this), delay_msec,
                 nullptr)) {
    timer_set_ = true;
  } else {
    RecordMessageLoopProblem(SET_TIMER_ERROR);
  }
}

void MessagePumpForUI::KillTimerIfSet() {
  // KillTimer is a round trip to the kernel: skip it when no timer is set.
  if (!timer_set_)
    return;
  timer_set_ = false;
  ::KillTimer(message_hwnd_, reinterpret_cast<UINT_PTR>(this));
}

bool MessagePumpForUI::ProcessNextWindowsMessage() {
  // Messages sent from other threads are delivered inside PeekMessageW even
  // when it returns nothing: having them counts as work done. Right after a
  // wake-up for input that is known without asking: when the peek finds no
  // message, the input was sent messages (or input that PeekMessageW does
  // not give, which the next wait then ignores). This saves a round trip to
  // the kernel on the path of every wake-up.
  const bool after_wake_up = woke_for_input_;
  woke_for_input_ = false;
  bool sent_messages_in_queue = false;
  if (!after_wake_up) {
    const DWORD queue_status = ::GetQueueStatus(QS_SENDMESSAGE);
    if (HIWORD(queue_status) & QS_SENDMESSAGE)
      sent_messages_in_queue = true;
  }

  MSG msg;
  if (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    wake_found_nothing_ = false;
    return ProcessMessageHelper(msg);
  }
  if (sent_messages_in_queue)
    wake_found_nothing_ = false;
  return sent_messages_in_queue || after_wake_up;
}

bool MessagePumpForUI::ProcessMessageHelper(const MSG& msg) {
  TRACE_EVENT1("base", "MessagePumpForUI::ProcessMessageHelper", "message",
               msg.message);
  if (msg.message == WM_QUIT) {
    // Ends this run; the outer runs see it again.
    state_->should_quit = true;
    ::PostQuitMessage(static_cast<int>(msg.wParam));
    return false;
  }

  if (msg.message == kMsgHaveWork && msg.hwnd == message_hwnd_) {
    // Our own wake-up, taken by the run loop: allow the next one. The tasks
    // run right after this, and the loop looks at the message queue again
    // right after them (the batch is bounded), so no message waits behind
    // them for long; peeking a replacement here as well would add a round
    // trip to the kernel to every wake-up. The window procedure, reached from
    // native modal loops, does take a replacement.
    ::InterlockedExchange(&have_work_, 0);
    return false;
  }

  if (::CallMsgFilterW(const_cast<MSG*>(&msg), kMessageFilterCode))
    return true;

  uint32_t action = MessagePumpDispatcher::POST_DISPATCH_PERFORM_DEFAULT;
  if (state_->dispatcher)
    action = state_->dispatcher->Dispatch(msg);
  if (action & MessagePumpDispatcher::POST_DISPATCH_QUIT_LOOP)
    state_->should_quit = true;
  if (action & MessagePumpDispatcher::POST_DISPATCH_PERFORM_DEFAULT) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  return true;
}

bool MessagePumpForUI::ProcessPumpReplacementMessage() {
  // The wake-up message was taken from the queue. Take one other message in
  // its place, so that a stream of posted tasks cannot starve the Windows
  // messages; then allow the next wake-up.
  MSG msg;
  bool have_message = false;
  MessageLoop* loop = MessageLoop::current();
  if (loop && loop->os_modal_loop()) {
    // Inside a native modal loop only paint and timer messages are safe to
    // take from under it.
    have_message =
        ::PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE) ||
        ::PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE);
  } else {
    have_message = ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
  }

  ::InterlockedExchange(&have_work_, 0);

  if (!have_message)
    return false;

  // A message was taken in place of the wake-up, which is therefore not yet
  // served: wake again.
  ScheduleWork();
  return ProcessMessageHelper(msg);
}

// MessagePumpForIO ------------------------------------------------------------

MessagePumpForIO::MessagePumpForIO() {
  port_.Set(::CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1));
  CHECK(port_.IsValid()) << "CreateIoCompletionPort failed: "
                         << ::GetLastError();
}

MessagePumpForIO::~MessagePumpForIO() = default;

void MessagePumpForIO::ScheduleWork() {
  if (::InterlockedExchange(&have_work_, 1))
    return;  // A wake-up is already in flight.

  // The wake-up packet carries the pump as key and as "overlapped".
  if (::PostQueuedCompletionStatus(port_.Get(), 0,
                                   reinterpret_cast<ULONG_PTR>(this),
                                   reinterpret_cast<OVERLAPPED*>(this))) {
    return;
  }
  ::InterlockedExchange(&have_work_, 0);
  RecordMessageLoopProblem(COMPLETION_POST_ERROR);
}

void MessagePumpForIO::ScheduleDelayedWork(const TimeTicks& delayed_work_time) {
  // Only called on the pump's own thread, which reads it before it waits.
  delayed_work_time_ = delayed_work_time;
}

bool MessagePumpForIO::RegisterIOHandler(HANDLE file_handle,
                                         IOHandler* handler) {
  const ULONG_PTR key = HandlerToKey(handler, true);
  HANDLE port = ::CreateIoCompletionPort(file_handle, port_.Get(), key, 1);
  return port != nullptr;
}

void MessagePumpForIO::AddIOObserver(IOObserver* observer) {
  io_observers_.AddObserver(observer);
}

void MessagePumpForIO::RemoveIOObserver(IOObserver* observer) {
  io_observers_.RemoveObserver(observer);
}

// static
ULONG_PTR MessagePumpForIO::HandlerToKey(IOHandler* handler,
                                         bool has_valid_io_context) {
  ULONG_PTR key = reinterpret_cast<ULONG_PTR>(handler);
  // Handlers are at least 2-byte aligned, so bit 0 is free.
  if (!has_valid_io_context)
    key |= 1;
  return key;
}

void MessagePumpForIO::DoRunLoop() {
  for (;;) {
    // Tasks and completions alternate, so that neither starves the other.
    bool more_work_is_plausible = RunWorkBatch(nullptr);
    if (state_->should_quit)
      break;

    more_work_is_plausible |= WaitForIOCompletion(0, nullptr);
    if (state_->should_quit)
      break;

    more_work_is_plausible |=
        state_->delegate->DoDelayedWork(&delayed_work_time_);
    if (state_->should_quit)
      break;

    if (!IdleOrWaitForWork(more_work_is_plausible))
      break;
  }
}

void MessagePumpForIO::WaitForWork() {
  // Nested runs are fine here: the wait is for the innermost run.
  const int timeout = GetCurrentDelay();
  WaitForIOCompletion(timeout < 0 ? INFINITE : static_cast<DWORD>(timeout),
                      nullptr);
}

bool MessagePumpForIO::WaitForIOCompletion(DWORD timeout, IOHandler* filter) {
  IOItem item;
  if (completed_io_.empty() || !MatchCompletedIOItem(filter, &item)) {
    // Nothing kept for this caller: ask the port.
    if (!GetIOItem(timeout, &item))
      return false;
    if (ProcessInternalIOItem(item))
      return true;
  }

  if (item.has_valid_io_context && !item.context->handler) {
    // The handler went away while the operation was pending: the context is
    // ours to free now.
    delete item.context;
    return true;
  }

  if (filter && item.handler != filter) {
    // For another handler: deliver it at a later unfiltered wait.
    completed_io_.push_back(item);
    return true;
  }

  FOR_EACH_OBSERVER(IOObserver, io_observers_, WillProcessIOEvent());
  item.handler->OnIOCompleted(item.context, item.bytes_transfered, item.error);
  FOR_EACH_OBSERVER(IOObserver, io_observers_, DidProcessIOEvent());
  return true;
}

bool MessagePumpForIO::MatchCompletedIOItem(IOHandler* filter, IOItem* item) {
  for (auto it = completed_io_.begin(); it != completed_io_.end(); ++it) {
    if (!filter || it->handler == filter) {
      *item = *it;
      completed_io_.erase(it);
      return true;
    }
  }
  return false;
}

bool MessagePumpForIO::GetIOItem(DWORD timeout, IOItem* item) {
  *item = IOItem();
  ULONG_PTR key = 0;
  OVERLAPPED* overlapped = nullptr;
  if (!::GetQueuedCompletionStatus(port_.Get(), &item->bytes_transfered, &key,
                                   &overlapped, timeout)) {
    if (!overlapped)
      return false;  // Nothing was dequeued (timeout or a port error).
    // A failed operation completed.
    item->error = ::GetLastError();
    item->bytes_transfered = 0;
  }

  item->has_valid_io_context = (key & 1) == 0;
  item->handler = reinterpret_cast<IOHandler*>(key & ~static_cast<ULONG_PTR>(1));
  item->context = reinterpret_cast<IOContext*>(overlapped);
  return true;
}

bool MessagePumpForIO::ProcessInternalIOItem(const IOItem& item) {
  if (reinterpret_cast<void*>(item.handler) == this &&
      reinterpret_cast<void*>(item.context) == this) {
    // Our own wake-up: allow the next one.
    ::InterlockedExchange(&have_work_, 0);
    return true;
  }
  return false;
}

}  // namespace base
