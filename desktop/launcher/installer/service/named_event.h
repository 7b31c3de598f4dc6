// Named events through which installer processes signal each other. A name
// may already be held: by a process of an earlier run that outlived it, or
// by a squatter.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_NAMED_EVENT_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_NAMED_EVENT_H_

#include "base/strings/string16.h"
#include "base/win/scoped_handle.h"

namespace brivo {
namespace installer {

// Creates the event |name|, or opens the one of that name that exists, and
// resets it, warning when it was left signalled. Invalid (logged) when the
// name is held by an object of another kind or the event cannot be reset.
base::win::ScopedHandle CreateUnsignalledEvent(const base::string16& name,
                                               bool manual_reset);

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_NAMED_EVENT_H_
