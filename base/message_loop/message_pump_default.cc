#include "base/message_loop/message_pump_default.h"

namespace base {

MessagePumpDefault::MessagePumpDefault()
    : keep_running_(true), event_(false, false) {}

MessagePumpDefault::~MessagePumpDefault() = default;

void MessagePumpDefault::Run(Delegate* delegate) {
  for (;;) {
    bool did_work = delegate->DoWork();
    if (!keep_running_)
      break;

    did_work |= delegate->DoDelayedWork(&delayed_work_time_);
    if (!keep_running_)
      break;
    if (did_work)
      continue;

    did_work = delegate->DoIdleWork();
    if (!keep_running_)
      break;
    if (did_work)
      continue;

    if (delayed_work_time_.is_null()) {
      event_.Wait();
    } else {
      const TimeDelta delay = delayed_work_time_ - TimeTicks::Now();
      // Whole milliseconds, rounded up: a truncated wait would spin through
      // the last millisecond.
      if (delay > TimeDelta())
        event_.TimedWait(
            TimeDelta::FromMilliseconds(delay.InMillisecondsRoundedUp()));
      else
        delayed_work_time_ = TimeTicks();
    }
  }
  // The run that quit is over; an outer run goes on.
  keep_running_ = true;
}

void MessagePumpDefault::Quit() {
  keep_running_ = false;
}

void MessagePumpDefault::ScheduleWork() {
  // The incoming queue wakes the pump only for the first task after it was
  // found empty, so this is not coalesced again here.
  event_.Signal();
}

void MessagePumpDefault::ScheduleDelayedWork(
    const TimeTicks& delayed_work_time) {
  // Called on the pump's own thread, which re-reads it before waiting.
  delayed_work_time_ = delayed_work_time;
}

}  // namespace base
