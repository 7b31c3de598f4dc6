/*
 * Lists the rows that register the application class under Software\Classes\{Product}{Stream},
 * with {…} placeholders in keys and data. The class's DDE key is deleted in HKEY_LOCAL_MACHINE and
 * written with empty values in HKEY_CURRENT_USER. The header declares the array's length of 8 as
 * well, so a row added or removed means changing both.
 */
#include "desktop/launcher/installer/service/application_class_templates.h"

#include "base/win/windows_version.h"

namespace brivo {
namespace installer {

namespace {
// The minimum Windows version given to every row, so no row here is held back by version.
constexpr int kAny = base::win::VERSION_XP;
}  // namespace

#define CLASS_KEY L"Software\\Classes\\{Product}{Stream}"
// Quoting the launcher path keeps an install folder with spaces in it as one program name in the
// open command.
#define QUOTED_LAUNCHER L"\"{InstallFolder}\\Launcher.exe\""

// Columns: key, value name, kind, data, minimum Windows version, hive,
// minimum stream, clean level.
const RegistryTemplateRow kApplicationClassTemplates[8] = {
    {CLASS_KEY, L"FriendlyTypeName", REG_SZ,
     TextData(L"{Product} Web Document"), kAny, nullptr, 0, 1},
    {CLASS_KEY, L"URL Protocol", REG_SZ, TextData(L""), kAny, nullptr, 0, 1},
    {CLASS_KEY L"\\DefaultIcon", nullptr, REG_SZ,
     TextData(L"{InstallFolder}\\Launcher.exe,0"), kAny, nullptr, 0, 1},
    {CLASS_KEY L"\\shell\\open\\command", nullptr, REG_SZ,
     TextData(QUOTED_LAUNCHER L" -noautoupdate -- \"%1\""), kAny, nullptr, 0,
     2},
    {CLASS_KEY L"\\shell\\open\\ddeexec", nullptr, kRegistryDeleteKey,
     NoData(), kAny, HKEY_LOCAL_MACHINE, 0, 0},
    {CLASS_KEY L"\\shell\\open\\ddeexec", nullptr, REG_SZ, TextData(L""), kAny,
     HKEY_CURRENT_USER, 0, 2},
    {CLASS_KEY L"\\shell\\open\\ddeexec\\Application", nullptr, REG_SZ,
     TextData(L""), kAny, HKEY_CURRENT_USER, 0, 1},
    {CLASS_KEY L"\\shell\\open\\ddeexec\\Topic", nullptr, REG_SZ, TextData(L""),
     kAny, HKEY_CURRENT_USER, 0, 1},
};

#undef CLASS_KEY
#undef QUOTED_LAUNCHER

}  // namespace installer
}  // namespace brivo
