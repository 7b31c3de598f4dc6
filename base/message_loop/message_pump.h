#ifndef BASE_MESSAGE_LOOP_MESSAGE_PUMP_H_
#define BASE_MESSAGE_LOOP_MESSAGE_PUMP_H_

#include "base/time/time.h"

namespace base {

// How far a pump may defer its timers to save power. The Windows pumps
// ignore it.
enum TimerSlack { TIMER_SLACK_NONE, TIMER_SLACK_MAXIMUM };

// Waits for work and hands it to its delegate (the message loop). All calls
// but ScheduleWork() are made on the pump's own thread.
class MessagePump {
 public:
  class Delegate {
   public:
    // Runs one immediate task; returns whether one ran.
    virtual bool DoWork() = 0;
    // Runs one due delayed task; returns whether one ran. Sets
    // |*next_delayed_work_time| to the time of the next delayed task, or
    // null when there is none (or none may run now).
    virtual bool DoDelayedWork(TimeTicks* next_delayed_work_time) = 0;
    // Called when there is nothing else to do; returns whether it did work.
    virtual bool DoIdleWork() = 0;
    // Whether DoIdleWork() would now run a task or end the run, as opposed to
    // mere bookkeeping. A pump that must finish other work first (the UI pump:
    // messages that tasks posted) only needs to look for it in that case.
    virtual bool HasIdleWorkThatMustWait() { return true; }

   protected:
    virtual ~Delegate() = default;
  };

  MessagePump();
  virtual ~MessagePump();
  MessagePump(const MessagePump&) = delete;
  MessagePump& operator=(const MessagePump&) = delete;

  // Runs until Quit() is called for this run. Runs may nest.
  virtual void Run(Delegate* delegate) = 0;
  // Ends the innermost Run() once the current step returns.
  virtual void Quit() = 0;
  // Wakes the pump to call DoWork(). Callable from any thread.
  virtual void ScheduleWork() = 0;
  // Makes the pump call DoDelayedWork() at |delayed_work_time|.
  virtual void ScheduleDelayedWork(const TimeTicks& delayed_work_time) = 0;
  virtual void SetTimerSlack(TimerSlack timer_slack);
};

}  // namespace base

#endif  // BASE_MESSAGE_LOOP_MESSAGE_PUMP_H_
