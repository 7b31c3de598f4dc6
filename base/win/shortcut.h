// Shortcut (.lnk) files, their application user model properties, and
// taskbar pins.

#ifndef BASE_WIN_SHORTCUT_H_
#define BASE_WIN_SHORTCUT_H_

#include <windows.h>
#include <propsys.h>
#include <shobjidl.h>

#include <stdint.h>

#include <string>

#include "base/files/file_path.h"
#include "base/win/windows_version.h"

namespace base {
namespace win {

// Whether a shortcut may run as both a desktop and an immersive app. Not in
// the system headers: same format id as PKEY_AppUserModel_ID, property id 11.
extern const PROPERTYKEY PKEY_AppUserModel_IsDualMode;

// The properties of a shortcut. |options| holds the bit of every property
// that holds a value; it is also the request mask of
// ResolveShortcutProperties().
struct ShortcutProperties {
  enum IndividualProperties : uint32_t {
    PROPERTIES_TARGET = 1U << 0,
    PROPERTIES_WORKING_DIR = 1U << 1,
    PROPERTIES_ARGUMENTS = 1U << 2,
    PROPERTIES_DESCRIPTION = 1U << 3,
    PROPERTIES_ICON = 1U << 4,
    PROPERTIES_APP_ID = 1U << 5,
    PROPERTIES_DUAL_MODE = 1U << 6,
    PROPERTIES_BASIC = PROPERTIES_TARGET | PROPERTIES_WORKING_DIR |
                       PROPERTIES_ARGUMENTS | PROPERTIES_DESCRIPTION |
                       PROPERTIES_ICON,
    PROPERTIES_ALL =
        PROPERTIES_BASIC | PROPERTIES_APP_ID | PROPERTIES_DUAL_MODE,
  };

  ShortcutProperties();
  ShortcutProperties(const ShortcutProperties& other);
  ~ShortcutProperties();

  void set_target(const FilePath& target_in) {
    target = target_in;
    options |= PROPERTIES_TARGET;
  }
  void set_working_dir(const FilePath& working_dir_in) {
    working_dir = working_dir_in;
    options |= PROPERTIES_WORKING_DIR;
  }
  void set_arguments(const std::wstring& arguments_in) {
    arguments = arguments_in;
    options |= PROPERTIES_ARGUMENTS;
  }
  void set_description(const std::wstring& description_in) {
    description = description_in;
    options |= PROPERTIES_DESCRIPTION;
  }
  void set_icon(const FilePath& icon_in, int icon_index_in) {
    icon = icon_in;
    icon_index = icon_index_in;
    options |= PROPERTIES_ICON;
  }
  void set_app_id(const std::wstring& app_id_in) {
    app_id = app_id_in;
    options |= PROPERTIES_APP_ID;
  }
  void set_dual_mode(bool dual_mode_in) {
    dual_mode = dual_mode_in;
    options |= PROPERTIES_DUAL_MODE;
  }

  FilePath target;
  FilePath working_dir;
  std::wstring arguments;
  std::wstring description;
  FilePath icon;
  int icon_index;
  std::wstring app_id;
  bool dual_mode;
  uint32_t options;
};

enum ShortcutOperation {
  // A new shortcut, overwriting any file at the path. Needs a target.
  SHORTCUT_CREATE_ALWAYS = 0,
  // A new shortcut in place of an existing one, keeping the old one's
  // arguments when none are given. Needs a target and a loadable shortcut.
  SHORTCUT_REPLACE_EXISTING = 1,
  // Changes only the given properties of an existing shortcut.
  SHORTCUT_UPDATE_EXISTING = 2,
};

// Writes the shortcut at |shortcut_path| (COM must be initialised on the
// thread). The file is written only by the final save: on any failure it is
// left as it was. The application id and dual mode are set from Windows 7
// on, and ignored before.
bool CreateOrUpdateShortcutLink(const FilePath& shortcut_path,
                                const ShortcutProperties& properties,
                                ShortcutOperation operation);

// Reads the properties whose bits are in |options| (a PROPERTIES_* mask)
// into |properties|, whose |options| then holds exactly those bits. False
// when the shortcut cannot be loaded or a requested value cannot be read.
bool ResolveShortcutProperties(const FilePath& shortcut_path,
                               uint32_t options,
                               ShortcutProperties* properties);

// Reads the target and/or the arguments of a shortcut; either output may be
// null.
bool ResolveShortcut(const FilePath& shortcut_path,
                     FilePath* target_path,
                     std::wstring* args);

// True on Windows 7, 8 and 8.1: the versions that pin through shell verbs.
bool CanPinShortcutToTaskbar();

// Runs the shell's "taskbarpin" verb on the shortcut; true when the shell
// accepted it.
bool TaskbarPinShortcutLink(const FilePath& shortcut);

// Runs the shell's "taskbarunpin" verb; false before Windows 7.
bool TaskbarUnpinShortcutLink(const FilePath& shortcut);

// Sets one property of |property_store| and commits it. False for a null
// store or value, or when the store refuses.
bool SetStringValueForPropertyStore(IPropertyStore* property_store,
                                    const PROPERTYKEY& property_key,
                                    const wchar_t* property_value);
bool SetBooleanValueForPropertyStore(IPropertyStore* property_store,
                                     const PROPERTYKEY& property_key,
                                     bool property_bool_value);
// Sets PKEY_AppUserModel_ID.
bool SetAppIdForPropertyStore(IPropertyStore* property_store,
                              const wchar_t* app_id);

namespace internal {

// Test hooks. Each replaces one system answer while it lives.

// The Windows version that the shortcut and pin operations act on.
class ScopedShortcutVersionForTesting {
 public:
  explicit ScopedShortcutVersionForTesting(Version version);
  ScopedShortcutVersionForTesting(const ScopedShortcutVersionForTesting&) =
      delete;
  ScopedShortcutVersionForTesting& operator=(
      const ScopedShortcutVersionForTesting&) = delete;
  ~ScopedShortcutVersionForTesting();
};

// How the property store of a shortcut is obtained (normally
// QueryInterface on the link).
using PropertyStoreGetter = HRESULT (*)(IShellLinkW* link,
                                        IPropertyStore** property_store);
class ScopedPropertyStoreGetterForTesting {
 public:
  explicit ScopedPropertyStoreGetterForTesting(PropertyStoreGetter getter);
  ScopedPropertyStoreGetterForTesting(
      const ScopedPropertyStoreGetterForTesting&) = delete;
  ScopedPropertyStoreGetterForTesting& operator=(
      const ScopedPropertyStoreGetterForTesting&) = delete;
  ~ScopedPropertyStoreGetterForTesting();
};

}  // namespace internal

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_SHORTCUT_H_
