#ifndef BASE_MESSAGE_LOOP_MESSAGE_PUMP_DISPATCHER_H_
#define BASE_MESSAGE_LOOP_MESSAGE_PUMP_DISPATCHER_H_

#include <windows.h>

#include <stdint.h>

namespace base {

// Sees every Windows message that a UI run loop takes from the queue (other
// than the pump's own) and decides what happens to it.
class MessagePumpDispatcher {
 public:
  enum PostDispatchAction {
    POST_DISPATCH_NONE = 0x0,
    // Ends the run loop that dispatched the message.
    POST_DISPATCH_QUIT_LOOP = 0x1,
    // TranslateMessage and DispatchMessageW as usual.
    POST_DISPATCH_PERFORM_DEFAULT = 0x2,
  };

  virtual ~MessagePumpDispatcher() = default;

  // Returns a combination of PostDispatchAction flags.
  virtual uint32_t Dispatch(const MSG& message) = 0;
};

}  // namespace base

#endif  // BASE_MESSAGE_LOOP_MESSAGE_PUMP_DISPATCHER_H_
