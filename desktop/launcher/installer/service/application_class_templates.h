// The registry rows of the browser's application class "{Product}{Stream}"
// (document name, URL protocol, icon, open command and its DDE keys): the
// first rows the installer writes, and what the shell integration registers
// when it makes the browser the default.

#ifndef DESKTOP_LAUNCHER_INSTALLER_SERVICE_APPLICATION_CLASS_TEMPLATES_H_
#define DESKTOP_LAUNCHER_INSTALLER_SERVICE_APPLICATION_CLASS_TEMPLATES_H_

#include "desktop/launcher/installer/service/transactions/registry_template.h"

namespace brivo {
namespace installer {

extern const RegistryTemplateRow kApplicationClassTemplates[8];

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_SERVICE_APPLICATION_CLASS_TEMPLATES_H_
