#ifndef BASE_MESSAGE_LOOP_MESSAGE_PUMP_WIN_H_
#define BASE_MESSAGE_LOOP_MESSAGE_PUMP_WIN_H_

#include <windows.h>

#include <list>

#include "base/message_loop/message_pump.h"
#include "base/message_loop/message_pump_dispatcher.h"
#include "base/observer_list.h"
#include "base/time/time.h"
#include "base/win/scoped_handle.h"

namespace base {

// What the Windows pumps share: the run state of each (nested) run, the
// coalesced wake-up flag and the time of the next delayed task.
class MessagePumpWin : public MessagePump {
 public:
  MessagePumpWin();
  ~MessagePumpWin() override;

  void Run(Delegate* delegate) override;
  void Quit() override;

  // Runs with |dispatcher| seeing the Windows messages (UI pump only; the
  // I/O pump has no messages to show it).
  void RunWithDispatcher(Delegate* delegate, MessagePumpDispatcher* dispatcher);

 protected:
  struct RunState {
    Delegate* delegate;
    // Null: messages are translated and dispatched as usual.
    MessagePumpDispatcher* dispatcher;
    bool should_quit;
    // 1 for the outermost run.
    int run_depth;
  };

  virtual void DoRunLoop() = 0;

  // Calls DoWork() until it finds nothing (then sets |*drained| when given),
  // the run quits, or a bounded number of tasks ran. Returns whether any ran.
  bool RunWorkBatch(bool* drained);

  // The end of one round of a run: unless |did_work|, runs idle work and,
  // when that did nothing either, waits for work. Returns false when the run
  // is to end.
  bool IdleOrWaitForWork(bool did_work);

  // Sleeps until work may be there: a wake-up, a message or completion, or
  // the time of the next delayed task.
  virtual void WaitForWork() = 0;

  // Milliseconds until the next delayed task: -1 when there is none, 0 when
  // it is due; at most INT_MAX.
  int GetCurrentDelay() const;

  TimeTicks delayed_work_time_;
  // 1 while a wake-up is in flight (interlocked), so that only one is.
  volatile LONG have_work_;
  // The innermost run, null when not running.
  RunState* state_;
};

// Pumps Win32 messages of the thread. Immediate work arrives as message
// WM_USER + 1 posted to a message-only window; delayed work as WM_TIMER on
// that window, or when the pump's own wait times out.
class MessagePumpForUI : public MessagePumpWin {
 public:
  // The message that wakes the pump.
  static constexpr UINT kMsgHaveWork = WM_USER + 1;

  MessagePumpForUI();
  ~MessagePumpForUI() override;

  void ScheduleWork() override;
  void ScheduleDelayedWork(const TimeTicks& delayed_work_time) override;

  // The pump's message-only window.
  HWND message_hwnd() const { return message_hwnd_; }

 private:
  static LRESULT CALLBACK WndProcThunk(HWND hwnd,
                                       UINT message,
                                       WPARAM wparam,
                                       LPARAM lparam);
  void DoRunLoop() override;
  void InitMessageWnd();
  void WaitForWork() override;
  // A wake-up message seen by the window procedure (in a native modal loop).
  void HandleWorkMessage();
  void HandleTimerMessage();
  void RescheduleTimer();
  void KillTimerIfSet();
  bool ProcessNextWindowsMessage();
  bool ProcessMessageHelper(const MSG& msg);
  bool ProcessPumpReplacementMessage();

  ATOM atom_;
  HWND message_hwnd_;
  // The last wake-up of WaitForWork() found no message to take.
  bool wake_found_nothing_;
  // WaitForWork() has just returned for input; the run loop has not looked
  // at the message queue since.
  bool woke_for_input_;
  // The pump's timer is set (SetTimer succeeded, not yet killed).
  bool timer_set_;
};

// Waits on an I/O completion port: completions of registered handles go to
// their handlers; wake-ups are completion packets keyed by the pump.
class MessagePumpForIO : public MessagePumpWin {
 public:
  struct IOContext;

  // Receives the completions of the handles registered for it.
  class IOHandler {
   public:
    virtual ~IOHandler() = default;
    // |context| is the OVERLAPPED of the finished operation; |error| is 0 or
    // the Windows error of a failed one.
    virtual void OnIOCompleted(IOContext* context,
                               DWORD bytes_transfered,
                               DWORD error) = 0;
  };

  // The OVERLAPPED of one operation and the handler that owns it. A handler
  // that goes away while operations are pending clears |handler|; the pump
  // then frees the context (allocated with new) when it completes.
  struct IOContext {
    OVERLAPPED overlapped;
    IOHandler* handler;
  };

  class IOObserver {
   public:
    virtual void WillProcessIOEvent() = 0;
    virtual void DidProcessIOEvent() = 0;

   protected:
    virtual ~IOObserver() = default;
  };

  MessagePumpForIO();
  ~MessagePumpForIO() override;

  void ScheduleWork() override;
  void ScheduleDelayedWork(const TimeTicks& delayed_work_time) override;

  // Associates |file_handle| with the port; its completions go to |handler|.
  // Returns false when the handle cannot be associated.
  bool RegisterIOHandler(HANDLE file_handle, IOHandler* handler);

  // Waits up to |timeout| ms for one completion and processes it. With a
  // |filter|, completions of other handlers are kept for a later unfiltered
  // wait. Returns false when nothing was dequeued.
  bool WaitForIOCompletion(DWORD timeout, IOHandler* filter);

  void AddIOObserver(IOObserver* observer);
  void RemoveIOObserver(IOObserver* observer);

  // The completion key of |handler|: its address, with bit 0 set when its
  // completions carry no IOContext.
  static ULONG_PTR HandlerToKey(IOHandler* handler, bool has_valid_io_context);

  HANDLE port() const { return port_.Get(); }

 private:
  struct IOItem {
    IOHandler* handler;
    IOContext* context;
    DWORD bytes_transfered;
    DWORD error;
    bool has_valid_io_context;
  };

  void DoRunLoop() override;
  void WaitForWork() override;
  bool MatchCompletedIOItem(IOHandler* filter, IOItem* item);
  bool GetIOItem(DWORD timeout, IOItem* item);
  bool ProcessInternalIOItem(const IOItem& item);

  win::ScopedHandle port_;
  // Completions dequeued by a filtered wait for another handler.
  std::list<IOItem> completed_io_;
  ObserverList<IOObserver> io_observers_;
};

}  // namespace base

#endif  // BASE_MESSAGE_LOOP_MESSAGE_PUMP_WIN_H_
