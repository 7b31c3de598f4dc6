/*
 * Builds and reads installer messages as base::Pickle. InstallerMessage writes the signature
 * string and then the type int in its constructor, so a sender's payload always follows them.
 * DispatchInstallerMessage reads the same fields back in the same order, then reads the payload
 * that the type requires and makes exactly one observer call. A failed read or an unknown type
 * returns false before the observer is touched, so a partial payload never produces a call with
 * default values.
 */
#include "desktop/launcher/installer/ipc/installer_message.h"

#include <string>

#include "base/logging.h"
#include "base/strings/string16.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/installer_observer.h"

namespace brivo {
namespace installer {

const char kInstallerMessageSignature[] = ":Installer message:";

InstallerMessage::InstallerMessage(int type) {
  WriteString(kInstallerMessageSignature);
  WriteInt(type);
}

std::unique_ptr<InstallerMessage> CreateInstallerMessage(int type) {
  return std::make_unique<InstallerMessage>(type);
}

bool DispatchInstallerMessage(const base::Pickle& message,
                              InstallerObserver* observer) {
  base::PickleIterator iter(message);
  std::string signature;
  // The comparison is exact and case-sensitive. A pickle from an unrelated writer that merely
  // starts with some string is rejected here.
  if (!iter.ReadString(&signature) || signature != kInstallerMessageSignature) {
    LOG(WARNING) << "Received a message without installer signature";
    return false;
  }
  int type = 0;
  // A missing type is rejected without a log line, unlike a missing signature.
  if (!iter.ReadInt(&type))
    return false;

  switch (type) {
    case IPC_MESSAGE_STARTING_NEW_MAIN_PROCESS: {
      bool value = false;
      // ReadBool reads the int slot that WriteBool fills, so a sender that writes an int 0 gets
      // false, as the unit test checks.
      if (!iter.ReadBool(&value)) {
        LOG(ERROR)
            << "Received invalid IPC_MESSAGE_STARTING_NEW_MAIN_PROCESS message";
        return false;
      }
      VLOG(1) << "IPC_MESSAGE_STARTING_NEW_MAIN_PROCESS(" << value
              << ") received";
      // |observer| is dereferenced without a check, so callers must pass a non-null one.
      observer->OnStartingNewMainProcess(value);
      return true;
    }
    case IPC_MESSAGE_RETURNED_TO_PREVIOUS_MAIN_PROCESS:
      VLOG(1) << "IPC_MESSAGE_RETURNED_TO_PREVIOUS_MAIN_PROCESS received";
      observer->OnReturnedToPreviousMainProcess();
      return true;
    case IPC_MESSAGE_UNNAMED_NOTIFICATION:
      observer->OnUnnamedNotification();
      return true;
    case IPC_MESSAGE_TOTAL_STEPS: {
      int total_steps = 0;
      if (!iter.ReadInt(&total_steps)) {
        LOG(ERROR) << "Received invalid IPC_MESSAGE_TOTAL_STEPS message";
        return false;
      }
      VLOG(1) << "IPC_MESSAGE_TOTAL_STEPS(" << total_steps << ") received";
      observer->OnTotalSteps(total_steps);
      return true;
    }
    case IPC_MESSAGE_STEP:
      VLOG(1) << "IPC_MESSAGE_STEP received";
      observer->OnStep();
      return true;
    case IPC_MESSAGE_ERROR: {
      int code = 0;
      base::string16 user_text;
      std::string detail;
      // The three fields are read in the order the sender writes them. Any failure rejects the
      // whole message, so OnError is never called with a code but no text.
      if (!iter.ReadInt(&code) || !iter.ReadString16(&user_text) ||
          !iter.ReadString(&detail)) {
        LOG(ERROR) << "Received invalid IPC_MESSAGE_ERROR message";
        return false;
      }
      VLOG(1) << "IPC_MESSAGE_ERROR(" << code << ", "
              << base::UTF16ToUTF8(user_text) << ", " << detail
              << ") received";
      observer->OnError(code, user_text, detail);
      return true;
    }
    case IPC_MESSAGE_SUCCESS:
      VLOG(1) << "IPC_MESSAGE_SUCCESS received";
      observer->OnSuccess();
      return true;
    // Covers every value outside 0 to 6, negative ones included.
    default:
      LOG(WARNING) << "Received installer message with invalid type";
      return false;
  }
}

}  // namespace installer
}  // namespace brivo
