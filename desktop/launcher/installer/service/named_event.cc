/*
 * Creates or opens a named Win32 event and guarantees it starts unsignalled, whoever created it
 * first. The last-error value is captured right after the create call so the code can tell a
 * reused event apart from a new one.
 */
#include "desktop/launcher/installer/service/named_event.h"

#include <windows.h>

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"

namespace brivo {
namespace installer {

base::win::ScopedHandle CreateUnsignalledEvent(const base::string16& name,
                                               bool manual_reset) {
  HANDLE handle =
      ::CreateEventW(nullptr, manual_reset ? TRUE : FALSE, FALSE, name.c_str());
  // Read immediately, before any other call such as logging can overwrite the last error.
  const bool existed = ::GetLastError() == ERROR_ALREADY_EXISTS;
  // Either failure value leaves |event| invalid, so the IsValid check below catches both.
  base::win::ScopedHandle event(handle == INVALID_HANDLE_VALUE ? nullptr
                                                               : handle);
  if (!event.IsValid()) {
    PLOG(ERROR) << "Could not create the event " << base::UTF16ToUTF8(name);
    return event;
  }
  // A zero timeout only probes the state. For an auto-reset event, the probe itself consumes the
  // signal.
  if (existed && ::WaitForSingleObject(event.Get(), 0) == WAIT_OBJECT_0) {
    LOG(WARNING) << "Resetting the event " << base::UTF16ToUTF8(name)
                 << ", left signalled by an earlier run";
  }
  // Reset unconditionally, so a fresh event and a reused one end up in the same state.
  if (!::ResetEvent(event.Get())) {
    PLOG(ERROR) << "Could not reset the event " << base::UTF16ToUTF8(name);
    // On failure the handle is closed and an invalid handle is returned.
    event.Close();
  }
  return event;
}

}  // namespace installer
}  // namespace brivo
