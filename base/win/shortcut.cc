/*
 * Creates, updates and reads Windows shell shortcut files through the IShellLinkW and IPersistFile
 * COM interfaces. The application id and dual-mode flag are written and read through the link's
 * IPropertyStore, on Windows 7 and later only. Each operation builds a fresh link object and
 * touches only the fields selected in the ShortcutProperties options mask; a write is saved only
 * after every selected setter succeeded. Two scoped test hooks replace the system version used for
 * these decisions and the function that fetches the property store. Taskbar pinning goes through
 * ShellExecuteW verbs.
 */
#include "base/win/shortcut.h"

#include <objbase.h>
#include <propkey.h>
#include <propvarutil.h>
#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "base/files/file_util.h"
#include "base/win/scoped_comptr.h"

namespace base {
namespace win {

// Key of the dual-mode flag, stored as VT_BOOL.
const PROPERTYKEY PKEY_AppUserModel_IsDualMode = {
    {0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5,
                                   0xF3}},
    11};

namespace {

// Upper bound for the texts read back from a link: the longest command line.
constexpr int kMaxLinkTextLength = 32768;

// Read only while g_has_version_for_testing is set.
Version g_version_for_testing = VERSION_PRE_XP;
bool g_has_version_for_testing = false;

// The default property-store getter: a QueryInterface on the link itself.
HRESULT QueryPropertyStore(IShellLinkW* link, IPropertyStore** store) {
  return link->QueryInterface(IID_IPropertyStore,
                              reinterpret_cast<void**>(store));
}

// One process-wide pointer, replaced by ScopedPropertyStoreGetterForTesting.
internal::PropertyStoreGetter g_property_store_getter = &QueryPropertyStore;

Version ShortcutVersion() {
  return g_has_version_for_testing ? g_version_for_testing : GetVersion();
}

// Creates a shell link and its IPersistFile; with a path, loads the shortcut
// there. On any failure both are left null.
void InitializeShortcutInterfaces(const wchar_t* shortcut,
                                  ScopedComPtr<IShellLinkW>* link,
                                  ScopedComPtr<IPersistFile>* persist) {
  // Reset first, so both pointers are null after any failure, even if the caller passed in objects
  // that were already set.
  link->Reset();
  persist->Reset();
  if (FAILED(link->CreateInstance(CLSID_ShellLink)) ||
      FAILED(link->QueryInterface(persist)) ||
      (shortcut && FAILED((*persist)->Load(shortcut, STGM_READWRITE)))) {
    link->Reset();
    persist->Reset();
  }
}

// Reads one text of a link through |read| (a getter taking a buffer and its
// size in units). Texts that fill the buffer are read again into a larger
// one, so long values come back whole.
template <typename Read>
HRESULT ReadLinkText(Read read, std::wstring* text) {
  // Doubles from MAX_PATH: 260, 520, 1040 and so on up to 33280. That is the first size at or
  // above kMaxLinkTextLength, where whatever was read is kept, at most 33279 units.
  for (int size = MAX_PATH;; size *= 2) {
    std::vector<wchar_t> buffer(size, L'\0');
    HRESULT result = read(buffer.data(), size);
    if (FAILED(result))
      return result;
    // Forces a terminator, in case the getter filled the buffer without one.
    buffer[size - 1] = L'\0';
    const size_t length = wcslen(buffer.data());
    // The text was not cut only if a unit was left over after the text and its terminator. For
    // example, 259 units in a 260-unit buffer gives 259 + 1 = 260, which is not less than 260, so
    // the text is read again at 520.
    if (length + 1 < static_cast<size_t>(size) ||
        size >= kMaxLinkTextLength) {
      text->assign(buffer.data(), length);
      return result;
    }
  }
}

HRESULT ReadArguments(IShellLinkW* link, std::wstring* arguments) {
  return ReadLinkText(
      [link](wchar_t* buffer, int size) {
        return link->GetArguments(buffer, size);
      },
      arguments);
}

// Whether |options| holds the application id or dual mode and the system
// keeps them (Windows 7 on); before that both are ignored.
bool UsesAppProperties(uint32_t options) {
  // Both bits are ignored before Windows 7, so those reads and writes become no-ops there.
  return (options & (ShortcutProperties::PROPERTIES_APP_ID |
                     ShortcutProperties::PROPERTIES_DUAL_MODE)) != 0 &&
         ShortcutVersion() >= VERSION_WIN7;
}

// The property store of |link|; false when the link has none.
bool GetPropertyStore(IShellLinkW* link, ScopedComPtr<IPropertyStore>* store) {
  // A success that yields a null store also counts as failure.
  return SUCCEEDED(g_property_store_getter(link, store->Receive())) &&
         store->get();
}

// Reads |key| from |store| and hands it to |take|: null when the value is
// unset (VT_EMPTY), else a value of |type|. False when the read fails or the
// value has another type.
template <typename Take>
bool ReadStoreValue(IPropertyStore* store,
                    const PROPERTYKEY& key,
                    VARTYPE type,
                    Take take) {
  PROPVARIANT value;
  PropVariantInit(&value);
  // GetValue must return exactly S_OK. An unset value reaches take as null.
  const bool read = store->GetValue(key, &value) == S_OK &&
                    (value.vt == VT_EMPTY || value.vt == type);
  if (read)
    take(value.vt == VT_EMPTY ? nullptr : &value);
  // Any string the read allocated is freed here, after take has run; take must therefore copy the
  // value, not keep the pointer.
  PropVariantClear(&value);
  return read;
}

}  // namespace

// The defaults: icon index -1 and no fields selected.
ShortcutProperties::ShortcutProperties()
    : icon_index(-1), dual_mode(false), options(0) {}

ShortcutProperties::ShortcutProperties(const ShortcutProperties& other) =
    default;

ShortcutProperties::~ShortcutProperties() = default;

bool CreateOrUpdateShortcutLink(const FilePath& shortcut_path,
                                const ShortcutProperties& properties,
                                ShortcutOperation operation) {
  // Creating or replacing needs a target; an update may leave the old target in place.
  if ((operation == SHORTCUT_CREATE_ALWAYS ||
       operation == SHORTCUT_REPLACE_EXISTING) &&
      !(properties.options & ShortcutProperties::PROPERTIES_TARGET)) {
    return false;
  }

  // Checked before saving; decides which shell notification is sent.
  const bool shortcut_existed = PathExists(shortcut_path);

  ScopedComPtr<IShellLinkW> link;
  ScopedComPtr<IPersistFile> persist;
  ScopedComPtr<IShellLinkW> old_link;
  ScopedComPtr<IPersistFile> old_persist;
  switch (operation) {
    case SHORTCUT_CREATE_ALWAYS:
      InitializeShortcutInterfaces(nullptr, &link, &persist);
      break;
    // The old shortcut is loaded only to carry its arguments over. A new link is built only if
    // that load succeeded, so a missing or unreadable shortcut makes the replace fail.
    case SHORTCUT_REPLACE_EXISTING:
      InitializeShortcutInterfaces(shortcut_path.value().c_str(), &old_link,
                                   &old_persist);
      if (old_persist)
        InitializeShortcutInterfaces(nullptr, &link, &persist);
      break;
    case SHORTCUT_UPDATE_EXISTING:
      InitializeShortcutInterfaces(shortcut_path.value().c_str(), &link,
                                   &persist);
      break;
    default:
      return false;
  }
  // persist is null if any step of the chosen initialization failed.
  if (!persist)
    return false;

  // Each field is set only when its bit is present. The first failing setter returns false before
  // anything is saved.
  const uint32_t options = properties.options;
  if ((options & ShortcutProperties::PROPERTIES_TARGET) &&
      FAILED(link->SetPath(properties.target.value().c_str()))) {
    return false;
  }
  if ((options & ShortcutProperties::PROPERTIES_WORKING_DIR) &&
      FAILED(link->SetWorkingDirectory(
          properties.working_dir.value().c_str()))) {
    return false;
  }
  if (options & ShortcutProperties::PROPERTIES_ARGUMENTS) {
    if (FAILED(link->SetArguments(properties.arguments.c_str())))
      return false;
  } else if (old_link) {
    // Keep the old shortcut's arguments; a failure here is not fatal.
    std::wstring old_arguments;
    if (SUCCEEDED(ReadArguments(old_link.get(), &old_arguments)))
      link->SetArguments(old_arguments.c_str());
  }
  if ((options & ShortcutProperties::PROPERTIES_DESCRIPTION) &&
      FAILED(link->SetDescription(properties.description.c_str()))) {
    return false;
  }
  if ((options & ShortcutProperties::PROPERTIES_ICON) &&
      FAILED(link->SetIconLocation(properties.icon.value().c_str(),
                                   properties.icon_index))) {
    return false;
  }

  // The app-id and dual-mode setters each commit the property store.
  if (UsesAppProperties(options)) {
    ScopedComPtr<IPropertyStore> store;
    if (!GetPropertyStore(link.get(), &store))
      return false;
    if ((options & ShortcutProperties::PROPERTIES_APP_ID) &&
        !SetAppIdForPropertyStore(store.get(), properties.app_id.c_str())) {
      return false;
    }
    if ((options & ShortcutProperties::PROPERTIES_DUAL_MODE) &&
        !SetBooleanValueForPropertyStore(store.get(),
                                         PKEY_AppUserModel_IsDualMode,
                                         properties.dual_mode)) {
      return false;
    }
  }

  // The old shortcut was loaded read-write from this same path; its objects are released before
  // Save writes there.
  old_link.Reset();
  old_persist.Reset();

  if (FAILED(persist->Save(shortcut_path.value().c_str(), TRUE)))
    return false;

  // A replaced or updated file gets a general association-change notice; a new file gets a create
  // notice that names its path.
  if (shortcut_existed) {
    ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
  } else {
    ::SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW, shortcut_path.value().c_str(),
                     nullptr);
  }
  return true;
}

bool ResolveShortcutProperties(const FilePath& shortcut_path,
                               uint32_t options,
                               ShortcutProperties* properties) {
  ScopedComPtr<IShellLinkW> link;
  ScopedComPtr<IPersistFile> persist;
  // Loads read-only, unlike the read-write load used for updates.
  if (FAILED(link.CreateInstance(CLSID_ShellLink)) ||
      FAILED(link.QueryInterface(&persist)) ||
      FAILED(persist->Load(shortcut_path.value().c_str(), STGM_READ))) {
    return false;
  }

  properties->options = 0;
  // Target, working directory and icon use this fixed MAX_PATH buffer. Only the arguments and the
  // description go through the growing ReadLinkText.
  wchar_t buffer[MAX_PATH];
  if (options & ShortcutProperties::PROPERTIES_TARGET) {
    // Cleared so that a getter that writes nothing yields an empty path.
    buffer[0] = L'\0';
    if (FAILED(link->GetPath(buffer, MAX_PATH, nullptr, SLGP_UNCPRIORITY)))
      return false;
    properties->set_target(FilePath(buffer));
  }
  if (options & ShortcutProperties::PROPERTIES_WORKING_DIR) {
    buffer[0] = L'\0';
    if (FAILED(link->GetWorkingDirectory(buffer, MAX_PATH)))
      return false;
    properties->set_working_dir(FilePath(buffer));
  }
  if (options & ShortcutProperties::PROPERTIES_ARGUMENTS) {
    std::wstring arguments;
    if (FAILED(ReadArguments(link.get(), &arguments)))
      return false;
    properties->set_arguments(arguments);
  }
  if (options & ShortcutProperties::PROPERTIES_DESCRIPTION) {
    std::wstring description;
    HRESULT result = ReadLinkText(
        [&link](wchar_t* text, int size) {
          return link->GetDescription(text, size);
        },
        &description);
    if (FAILED(result))
      return false;
    properties->set_description(description);
  }
  if (options & ShortcutProperties::PROPERTIES_ICON) {
    buffer[0] = L'\0';
    int icon_index = -1;
    if (FAILED(link->GetIconLocation(buffer, MAX_PATH, &icon_index)))
      return false;
    properties->set_icon(FilePath(buffer), icon_index);
  }

  if (UsesAppProperties(options)) {
    ScopedComPtr<IPropertyStore> store;
    if (!GetPropertyStore(link.get(), &store))
      return false;
    if ((options & ShortcutProperties::PROPERTIES_APP_ID) &&
        !ReadStoreValue(store.get(), PKEY_AppUserModel_ID, VT_LPWSTR,
                        [properties](const PROPVARIANT* value) {
                          properties->set_app_id(
                              value && value->pwszVal ? value->pwszVal : L"");
                        })) {
      return false;
    }
    if ((options & ShortcutProperties::PROPERTIES_DUAL_MODE) &&
        !ReadStoreValue(store.get(), PKEY_AppUserModel_IsDualMode, VT_BOOL,
                        [properties](const PROPVARIANT* value) {
                          // An unset dual-mode value reads as false.
                          properties->set_dual_mode(
                              value && value->boolVal == VARIANT_TRUE);
                        })) {
      return false;
    }
  }
  return true;
}

bool ResolveShortcut(const FilePath& shortcut_path,
                     FilePath* target_path,
                     std::wstring* args) {
  // Only the fields whose output pointer is non-null are read. With both pointers null, the call
  // only reports whether the shortcut loads.
  uint32_t options = 0;
  if (target_path)
    options |= ShortcutProperties::PROPERTIES_TARGET;
  if (args)
    options |= ShortcutProperties::PROPERTIES_ARGUMENTS;
  ShortcutProperties properties;
  if (!ResolveShortcutProperties(shortcut_path, options, &properties))
    return false;
  if (target_path)
    *target_path = properties.target;
  if (args)
    *args = properties.arguments;
  return true;
}

bool CanPinShortcutToTaskbar() {
  const Version version = ShortcutVersion();
  // True from Windows 7 up to, but not including, Windows 10.
  return version >= VERSION_WIN7 && version < VERSION_WIN10;
}

bool TaskbarPinShortcutLink(const FilePath& shortcut) {
  INT_PTR result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"taskbarpin", shortcut.value().c_str(),
                      nullptr, nullptr, SW_HIDE));
  // ShellExecuteW reports success with a value above 32.
  return result > 32;
}

bool TaskbarUnpinShortcutLink(const FilePath& shortcut) {
  // Before Windows 7, returns false without calling the shell. Pinning makes no such check.
  if (ShortcutVersion() < VERSION_WIN7)
    return false;
  INT_PTR result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"taskbarunpin", shortcut.value().c_str(),
                      nullptr, nullptr, SW_HIDE));
  return result > 32;
}

bool SetStringValueForPropertyStore(IPropertyStore* property_store,
                                    const PROPERTYKEY& property_key,
                                    const wchar_t* property_value) {
  if (!property_store)
    return false;
  PROPVARIANT value;
  PropVariantInit(&value);
  // The system routine reports a null string as out of memory.
  HRESULT result = property_value
                       ? InitPropVariantFromString(property_value, &value)
                       : E_INVALIDARG;
  // Commit runs only when SetValue returned exactly S_OK.
  if (SUCCEEDED(result)) {
    result = property_store->SetValue(property_key, value);
    if (result == S_OK)
      result = property_store->Commit();
  }
  // Cleared only if InitPropVariantFromString filled the value.
  if (value.vt != VT_EMPTY)
    PropVariantClear(&value);
  return SUCCEEDED(result);
}

bool SetBooleanValueForPropertyStore(IPropertyStore* property_store,
                                     const PROPERTYKEY& property_key,
                                     bool property_bool_value) {
  if (!property_store)
    return false;
  PROPVARIANT value;
  PropVariantInit(&value);
  value.vt = VT_BOOL;
  // VARIANT_TRUE is -1, not 1, as the reader's comparison expects.
  value.boolVal = property_bool_value ? VARIANT_TRUE : VARIANT_FALSE;
  HRESULT result = property_store->SetValue(property_key, value);
  if (result == S_OK)
    result = property_store->Commit();
  PropVariantClear(&value);
  return SUCCEEDED(result);
}

bool SetAppIdForPropertyStore(IPropertyStore* property_store,
                              const wchar_t* app_id) {
  return SetStringValueForPropertyStore(property_store, PKEY_AppUserModel_ID,
                                        app_id);
}

namespace internal {

ScopedShortcutVersionForTesting::ScopedShortcutVersionForTesting(
    Version version) {
  // Until the destructor runs, ShortcutVersion returns this version instead of GetVersion.
  g_version_for_testing = version;
  g_has_version_for_testing = true;
}

ScopedShortcutVersionForTesting::~ScopedShortcutVersionForTesting() {
  // Only the flag is cleared, which puts GetVersion back in use.
  g_has_version_for_testing = false;
}

ScopedPropertyStoreGetterForTesting::ScopedPropertyStoreGetterForTesting(
    PropertyStoreGetter getter) {
  g_property_store_getter = getter;
}

ScopedPropertyStoreGetterForTesting::~ScopedPropertyStoreGetterForTesting() {
  // Restores the default QueryInterface getter, whatever was installed before this object.
  g_property_store_getter = &QueryPropertyStore;
}

}  // namespace internal

}  // namespace win
}  // namespace base
