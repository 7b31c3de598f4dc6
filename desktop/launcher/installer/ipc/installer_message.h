// The messages that the installer backend sends to the front end over the
// installation's mailslot. Each is a pickle that starts with the signature
// string ":Installer message:" and the message type (an int); the type's
// payload follows:
//
//   0 starting new main process   int 0 or 1
//   1 returned to previous main process
//   2 unnamed notification
//   3 total steps                 int
//   4 step
//   5 error                       int code, UTF-16 user text, UTF-8 detail
//   6 success

#ifndef DESKTOP_LAUNCHER_INSTALLER_IPC_INSTALLER_MESSAGE_H_
#define DESKTOP_LAUNCHER_INSTALLER_IPC_INSTALLER_MESSAGE_H_

#include <stddef.h>

#include <memory>

#include "base/pickle.h"

namespace brivo {
namespace installer {

class InstallerObserver;

enum InstallerMessageType {
  IPC_MESSAGE_STARTING_NEW_MAIN_PROCESS = 0,
  IPC_MESSAGE_RETURNED_TO_PREVIOUS_MAIN_PROCESS = 1,
  IPC_MESSAGE_UNNAMED_NOTIFICATION = 2,
  IPC_MESSAGE_TOTAL_STEPS = 3,
  IPC_MESSAGE_STEP = 4,
  IPC_MESSAGE_ERROR = 5,
  IPC_MESSAGE_SUCCESS = 6,
};

// The first string of every installer message.
extern const char kInstallerMessageSignature[];

// Mailslot messages are at most this large, header included.
constexpr size_t kMaxInstallerMessageSize = 2048;

// A mailslot message: the signature and the type are written; the caller
// appends the type's payload.
class InstallerMessage : public base::Pickle {
 public:
  explicit InstallerMessage(int type);
};

std::unique_ptr<InstallerMessage> CreateInstallerMessage(int type);

// Reads a received message and makes the matching call on |observer|.
// Returns false, with a log line, for a message that is not a complete
// installer message (no signature, no type, an unknown type or a payload
// that does not read); then no call is made.
bool DispatchInstallerMessage(const base::Pickle& message,
                              InstallerObserver* observer);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_IPC_INSTALLER_MESSAGE_H_
