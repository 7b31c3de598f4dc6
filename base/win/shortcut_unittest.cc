/*
 * Tests the shortcut functions declared in shortcut.h against real .lnk files in a fresh temporary
 * directory per test, with COM initialised around each test. A FakePropertyStore, handed to the
 * shortcut code through the ScopedPropertyStoreGetterForTesting hook via g_fake_store and
 * GetFakeStore, stands in for a link's property store so tests can inspect what is written and
 * make reads, writes or commits fail. ScopedShortcutVersionForTesting pins the Windows version,
 * ChangeNotificationRecorder captures the shell notifications a save sends, and TaskbarPinVerbTest
 * points this process's HKEY_CLASSES_ROOT at its own verbs so pinning runs a helper instead of the
 * real shell handler.
 */
#include "base/win/shortcut.h"

#include <windows.h>
#include <objbase.h>
#include <propkey.h>
#include <propvarutil.h>
#include <shlobj.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/registry.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"

namespace base {
namespace win {
namespace {

// A property store held in memory, with answers the test chooses.
class FakePropertyStore : public IPropertyStore {
 public:
  FakePropertyStore() = default;
  // Clearing each stored PROPVARIANT frees its string and, for VT_UNKNOWN values, releases the
  // interface it holds, which ValueOfRefusedReadIsReleased relies on to drop its two references to
  // |held|.
  ~FakePropertyStore() {
    for (auto& entry : values_)
      PropVariantClear(&entry.second);
  }

  // IUnknown: lives on the test's stack; references are only counted.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // Never deletes, because the object lives on the stack; references_ only lets a test check that
  // every reference handed out was given back, returning to the initial 1.
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid,
                                           void** object) override {
    // Only IUnknown and IPropertyStore are answered; the AddRef balances the Release the caller
    // will make.
    if (iid == IID_IUnknown || iid == IID_IPropertyStore) {
      *object = static_cast<IPropertyStore*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  // IPropertyStore.
  HRESULT STDMETHODCALLTYPE GetCount(DWORD* count) override {
    *count = static_cast<DWORD>(values_.size());
    return S_OK;
  }
  // Enumeration is not supported: values can only be reached by key through GetValue and SetValue.
  HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY*) override {
    return E_NOTIMPL;
  }
  // The output is initialised before the lookup, so a missing key comes back as VT_EMPTY together
  // with get_result; only a failing copy overrides get_result.
  HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key,
                                     PROPVARIANT* value) override {
    PropVariantInit(value);
    auto it = values_.find(Key(key));
    if (it != values_.end()) {  // Unset: VT_EMPTY.
      const HRESULT copied = PropVariantCopy(value, &it->second);
      if (FAILED(copied))
        return copied;
    }
    // A result other than S_OK may still come with a value.
    return get_result;
  }
  // set_calls counts refused calls too; a refused value leaves the map unchanged, and an accepted
  // one replaces the old value after clearing it, so nothing held by the old value leaks.
  HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key,
                                     REFPROPVARIANT value) override {
    ++set_calls;
    if (FAILED(set_result))
      return set_result;
    PROPVARIANT& slot = values_[Key(key)];
    PropVariantClear(&slot);
    PropVariantCopy(&slot, &value);
    return set_result;
  }
  // Nothing is stored on commit: values are visible as soon as SetValue accepts them, and Commit
  // only counts and returns the chosen result.
  HRESULT STDMETHODCALLTYPE Commit() override {
    ++commit_calls;
    return commit_result;
  }

  // The stored value of |key|, or null.
  const PROPVARIANT* Find(const PROPERTYKEY& key) const {
    auto it = values_.find(Key(key));
    return it == values_.end() ? nullptr : &it->second;
  }

  // Tests change these mid-test to make the next reads, writes or commits fail.
  HRESULT get_result = S_OK;
  HRESULT set_result = S_OK;
  HRESULT commit_result = S_OK;
  int set_calls = 0;
  int commit_calls = 0;
  // Starts at 1 for the test's own hold on the object, so a balanced run ends back at 1.
  ULONG references_ = 1;

 private:
  // PROPERTYKEY has no ordering, so the map key is the braced GUID text plus the property id; the
  // braced form is 38 characters plus the terminator, which fits in 40.
  static std::pair<std::wstring, DWORD> Key(const PROPERTYKEY& key) {
    wchar_t text[40];
    ::StringFromGUID2(key.fmtid, text, 40);
    return {text, key.pid};
  }

  std::map<std::pair<std::wstring, DWORD>, PROPVARIANT> values_;
};

// The store that the shortcut code gets through the test hook.
FakePropertyStore* g_fake_store = nullptr;
// With no store set it fails like a QueryInterface would, with a null output; otherwise the caller
// gets an AddRef'd pointer it must release.
HRESULT GetFakeStore(IShellLinkW*, IPropertyStore** store) {
  if (!g_fake_store) {
    *store = nullptr;
    return E_NOINTERFACE;
  }
  g_fake_store->AddRef();
  *store = g_fake_store;
  return S_OK;
}

class ShortcutTest : public testing::Test {
 protected:
  // Apartment-threaded COM is set up here because the shortcut functions need COM on the calling
  // thread.
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
    target_ = temp_dir_.GetPath().AppendASCII("target.exe");
    // The target is a real 4-byte file; |link_| is not created here, so each test decides whether
    // a file exists at that path.
    ASSERT_EQ(4, WriteFile(target_, "MZ..", 4));
    link_ = temp_dir_.GetPath().AppendASCII("link.lnk");
  }

  // Clearing g_fake_store keeps one test's stack store from being reached by the next; the
  // directory is deleted before COM is released.
  void TearDown() override {
    g_fake_store = nullptr;
    EXPECT_TRUE(temp_dir_.Delete());
    ::CoUninitialize();
  }

  // Sets all five basic properties, so options equals PROPERTIES_BASIC; the quoted argument checks
  // that quoting survives a round trip, and icon index 3 checks that the index is stored with the
  // path.
  ShortcutProperties Basic() const {
    ShortcutProperties properties;
    properties.set_target(target_);
    properties.set_working_dir(temp_dir_.GetPath());
    properties.set_arguments(L"--first \"quoted arg\"");
    properties.set_description(L"Brivo test link");
    properties.set_icon(target_, 3);
    return properties;
  }

  // Writes |link_| with only a target, whose properties go to |properties|.
  bool CreateTargetOnlyLink(ShortcutProperties* properties) const {
    // The target is set on the caller's object so the caller can add properties and save again
    // with the same object.
    properties->set_target(target_);
    return CreateOrUpdateShortcutLink(link_, *properties,
                                      SHORTCUT_CREATE_ALWAYS);
  }

  // Uses EXPECT rather than ASSERT because a helper that returns a value cannot use ASSERT; a
  // failed read is recorded and the test goes on with what was read.
  ShortcutProperties Resolve(uint32_t options) const {
    ShortcutProperties properties;
    EXPECT_TRUE(ResolveShortcutProperties(link_, options, &properties));
    return properties;
  }

  // A missing or unreadable file yields an empty string, so comparisons against "before" contents
  // still work.
  std::string FileContents(const FilePath& path) const {
    std::string contents;
    ReadFileToString(path, &contents);
    return contents;
  }

  ScopedTempDir temp_dir_;
  FilePath target_;
  FilePath link_;
};

TEST_F(ShortcutTest, CreateAlwaysRoundTrip) {
  // Overwrites whatever file is there.
  ASSERT_EQ(4, WriteFile(link_, "junk", 4));
  ASSERT_TRUE(CreateOrUpdateShortcutLink(link_, Basic(),
                                         SHORTCUT_CREATE_ALWAYS));
  const ShortcutProperties read =
      Resolve(ShortcutProperties::PROPERTIES_BASIC);
  // options holds exactly the requested bits, not the bits of every value the link has.
  EXPECT_EQ(ShortcutProperties::PROPERTIES_BASIC, read.options);
  EXPECT_EQ(target_, read.target);
  EXPECT_EQ(temp_dir_.GetPath(), read.working_dir);
  EXPECT_EQ(L"--first \"quoted arg\"", read.arguments);
  EXPECT_EQ(L"Brivo test link", read.description);
  EXPECT_EQ(target_, read.icon);
  EXPECT_EQ(3, read.icon_index);

  // Only the requested values are read, and only their bits are set.
  ShortcutProperties partial;
  // Presetting every bit shows that the read replaces options rather than adding to it.
  partial.options = ShortcutProperties::PROPERTIES_ALL;
  ASSERT_TRUE(ResolveShortcutProperties(
      link_, ShortcutProperties::PROPERTIES_ARGUMENTS, &partial));
  EXPECT_EQ(ShortcutProperties::PROPERTIES_ARGUMENTS, partial.options);
  EXPECT_TRUE(partial.target.empty());
}

// The arguments grow to at least 3000 characters (" --switch0" is 10, " --switch10" is 11), well
// past MAX_PATH, to check nothing is cut off on write or read.
TEST_F(ShortcutTest, LongTextsKeptWhole) {
  std::wstring arguments;
  for (int i = 0; arguments.size() < 3000; ++i)
    arguments += L" --switch" + std::to_wstring(i);
  const std::wstring description(600, L'd');
  ShortcutProperties properties;
  properties.set_target(target_);
  properties.set_arguments(arguments);
  properties.set_description(description);
  ASSERT_TRUE(CreateOrUpdateShortcutLink(link_, properties,
                                         SHORTCUT_CREATE_ALWAYS));

  FilePath target;
  std::wstring read_arguments;
  ASSERT_TRUE(ResolveShortcut(link_, &target, &read_arguments));
  EXPECT_EQ(target_, target);
  EXPECT_EQ(arguments, read_arguments);
  EXPECT_EQ(description,
            Resolve(ShortcutProperties::PROPERTIES_DESCRIPTION).description);

  // Replacing without arguments carries the long ones over.
  ShortcutProperties replacement;
  replacement.set_target(target_);
  // Only a target is given, so replace-existing must carry the long arguments over from the old
  // shortcut.
  ASSERT_TRUE(CreateOrUpdateShortcutLink(link_, replacement,
                                         SHORTCUT_REPLACE_EXISTING));
  EXPECT_EQ(arguments, Resolve(ShortcutProperties::PROPERTIES_ARGUMENTS)
                           .arguments);
}

TEST_F(ShortcutTest, OperationsNeedTargetOrExistingShortcut) {
  ShortcutProperties no_target;
  no_target.set_description(L"no target");

  // Create-always and replace-existing need a target.
  EXPECT_FALSE(CreateOrUpdateShortcutLink(link_, no_target,
                                          SHORTCUT_CREATE_ALWAYS));
  // The failed create leaves no file behind.
  EXPECT_FALSE(PathExists(link_));

  // Replace- and update-existing need a loadable shortcut; nothing is
  // created and a junk file stays as it was.
  EXPECT_FALSE(CreateOrUpdateShortcutLink(link_, Basic(),
                                          SHORTCUT_REPLACE_EXISTING));
  EXPECT_FALSE(CreateOrUpdateShortcutLink(link_, no_target,
                                          SHORTCUT_UPDATE_EXISTING));
  EXPECT_FALSE(PathExists(link_));
  ASSERT_EQ(9, WriteFile(link_, "not a lnk", 9));
  EXPECT_FALSE(CreateOrUpdateShortcutLink(link_, Basic(),
                                          SHORTCUT_REPLACE_EXISTING));
  EXPECT_FALSE(CreateOrUpdateShortcutLink(link_, no_target,
                                          SHORTCUT_UPDATE_EXISTING));
  // Neither failed operation touched the junk file, since it never loaded as a shortcut.
  EXPECT_EQ("not a lnk", FileContents(link_));

  // An unknown operation.
  EXPECT_FALSE(CreateOrUpdateShortcutLink(
      link_, Basic(), static_cast<ShortcutOperation>(3)));
  EXPECT_EQ("not a lnk", FileContents(link_));
}

// Replace-existing makes a new shortcut that keeps only the old arguments
// (unless arguments are given, even empty ones); update-existing changes only
// the given properties.
TEST_F(ShortcutTest, ExistingShortcutOperations) {
  // |other_target| is never created: a shortcut may point at a file that does not exist.
  const FilePath other_target = temp_dir_.GetPath().AppendASCII("other.exe");
  struct Case {
    const char* name;
    ShortcutOperation operation;
    bool new_target;
    const wchar_t* arguments;  // Null: not given.
    const wchar_t* description;  // Null: not given.
    const wchar_t* expected_arguments;
    const wchar_t* expected_description;
    bool keeps_icon;
  };
  // Replace drops the old description and icon (empty description, no icon) while update keeps
  // them; an empty argument string counts as given and clears the old arguments.
  const Case kCases[] = {
      {"replace keeps arguments", SHORTCUT_REPLACE_EXISTING, true, nullptr,
       nullptr, L"--first \"quoted arg\"", L"", false},
      {"replace with empty arguments", SHORTCUT_REPLACE_EXISTING, true, L"",
       nullptr, L"", L"", false},
      {"update description", SHORTCUT_UPDATE_EXISTING, false, nullptr,
       L"changed", L"--first \"quoted arg\"", L"changed", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh basic shortcut, so cases do not depend on each other.
    ASSERT_TRUE(CreateOrUpdateShortcutLink(link_, Basic(),
                                           SHORTCUT_CREATE_ALWAYS));
    ShortcutProperties change;
    if (c.new_target)
      change.set_target(other_target);
    if (c.arguments)
      change.set_arguments(c.arguments);
    if (c.description)
      change.set_description(c.description);
    ASSERT_TRUE(CreateOrUpdateShortcutLink(link_, change, c.operation));

    const ShortcutProperties read =
        Resolve(ShortcutProperties::PROPERTIES_BASIC);
    EXPECT_EQ(c.new_target ? other_target : target_, read.target);
    EXPECT_EQ(c.expected_arguments, read.arguments);
    EXPECT_EQ(c.expected_description, read.description);
    if (c.keeps_icon) {
      EXPECT_EQ(target_, read.icon);
      EXPECT_EQ(3, read.icon_index);
    } else {
      EXPECT_TRUE(read.icon.empty());
    }
  }
}

TEST_F(ShortcutTest, ResolveBadLinks) {
  ShortcutProperties properties;
  FilePath target;
  std::wstring arguments;
  // Missing.
  EXPECT_FALSE(ResolveShortcutProperties(
      link_, ShortcutProperties::PROPERTIES_ALL, &properties));
  EXPECT_FALSE(ResolveShortcut(link_, &target, &arguments));
  // Junk, and an empty file.
  ASSERT_EQ(9, WriteFile(link_, "not a lnk", 9));
  EXPECT_FALSE(ResolveShortcut(link_, &target, &arguments));
  ASSERT_EQ(0, WriteFile(link_, "", 0));
  // A null arguments output is allowed.
  EXPECT_FALSE(ResolveShortcut(link_, &target, nullptr));
  // No failed call wrote either output.
  EXPECT_TRUE(target.empty());
  EXPECT_TRUE(arguments.empty());

  // A link that points nowhere still resolves to its target.
  const FilePath nowhere = temp_dir_.GetPath().AppendASCII("gone\\app.exe");
  ShortcutProperties dangling;
  dangling.set_target(nowhere);
  dangling.set_arguments(L"--x");
  ASSERT_TRUE(CreateOrUpdateShortcutLink(link_, dangling,
                                         SHORTCUT_CREATE_ALWAYS));
  ASSERT_TRUE(ResolveShortcut(link_, &target, &arguments));
  EXPECT_EQ(nowhere, target);
  EXPECT_EQ(L"--x", arguments);
  // No outputs: only the load is checked.
  EXPECT_TRUE(ResolveShortcut(link_, nullptr, nullptr));
}

// Records the shell change notifications of this process.
class ChangeNotificationRecorder {
 public:
  // One recorded notification: the event id and the file-system path of the first item.
  struct Event {
    LONG event;
    std::wstring path;  // Of the first item, when it has one.
  };

  // A message-only window receives the notifications; |this| is stored in GWLP_USERDATA so the
  // static WindowProc can find the recorder. Only registration success is checked, through
  // registered().
  ChangeNotificationRecorder() {
    WNDCLASSEXW window_class = {sizeof(window_class)};
    window_class.lpfnWndProc = &WindowProc;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"BrivoShortcutNotificationTest";
    atom_ = ::RegisterClassExW(&window_class);
    window_ = ::CreateWindowExW(0, MAKEINTATOM(atom_), L"", 0, 0, 0, 0, 0,
                                HWND_MESSAGE, nullptr,
                                window_class.hInstance, nullptr);
    ::SetWindowLongPtrW(window_, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(this));
    ::SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &desktop_);
    // Registered recursively from the desktop root so that the temporary directory is covered.
    SHChangeNotifyEntry entry = {desktop_, TRUE};
    registration_ = ::SHChangeNotifyRegister(
        window_, SHCNRF_ShellLevel | SHCNRF_InterruptLevel,
        SHCNE_CREATE | SHCNE_ASSOCCHANGED, kMessage, 1, &entry);
  }

  // Deregistration comes before the window is destroyed so no notification targets a dead window.
  ~ChangeNotificationRecorder() {
    if (registration_)
      ::SHChangeNotifyDeregister(registration_);
    ::CoTaskMemFree(desktop_);
    ::DestroyWindow(window_);
    ::UnregisterClassW(MAKEINTATOM(atom_), ::GetModuleHandleW(nullptr));
  }

  bool registered() const { return registration_ != 0; }

  // The events delivered so far (pumping posted ones first).
  std::vector<Event> Take() {
    MSG message;
    while (::PeekMessageW(&message, window_, 0, 0, PM_REMOVE))
      ::DispatchMessageW(&message);
    return std::move(events_);
  }

 private:
  // A private message number on which the shell posts the notifications.
  static constexpr UINT kMessage = WM_USER + 7;

  // For the registered message, wparam points to the array of item ID lists and lparam holds the
  // event id; the path stays empty when the first item has no file-system path.
  static LRESULT CALLBACK WindowProc(HWND window, UINT message,
                                     WPARAM wparam, LPARAM lparam) {
    if (message != kMessage)
      return ::DefWindowProcW(window, message, wparam, lparam);
    auto* self = reinterpret_cast<ChangeNotificationRecorder*>(
        ::GetWindowLongPtrW(window, GWLP_USERDATA));
    auto** items = reinterpret_cast<PCIDLIST_ABSOLUTE*>(wparam);
    Event event = {static_cast<LONG>(lparam), std::wstring()};
    wchar_t path[MAX_PATH];
    if (items && items[0] && ::SHGetPathFromIDListW(items[0], path))
      event.path = path;
    self->events_.push_back(event);
    return 0;
  }

  ATOM atom_ = 0;
  HWND window_ = nullptr;
  PIDLIST_ABSOLUTE desktop_ = nullptr;
  ULONG registration_ = 0;
  std::vector<Event> events_;
};

// A save of a new file sends exactly one SHCNE_CREATE with the link's path (compared
// case-insensitively); saving over it sends one SHCNE_ASSOCCHANGED; a failing call sends nothing.
TEST_F(ShortcutTest, SaveNotifiesShell) {
  ChangeNotificationRecorder recorder;
  ASSERT_TRUE(recorder.registered());
  ShortcutProperties properties;

  // A new file: item created, with its path.
  ASSERT_TRUE(CreateTargetOnlyLink(&properties));
  std::vector<ChangeNotificationRecorder::Event> events = recorder.Take();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(SHCNE_CREATE, events[0].event);
  EXPECT_EQ(0, FilePath::CompareIgnoreCase(link_.value(), events[0].path))
      << events[0].path;

  // Saving over an existing file: associations changed.
  ASSERT_TRUE(CreateOrUpdateShortcutLink(link_, properties,
                                         SHORTCUT_CREATE_ALWAYS));
  events = recorder.Take();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(SHCNE_ASSOCCHANGED, events[0].event);

  // A failed operation sends nothing.
  ShortcutProperties no_target;
  EXPECT_FALSE(CreateOrUpdateShortcutLink(link_, no_target,
                                          SHORTCUT_CREATE_ALWAYS));
  EXPECT_TRUE(recorder.Take().empty());
}

TEST_F(ShortcutTest, AppIdAndDualModeThroughPropertyStore) {
  FakePropertyStore store;
  g_fake_store = &store;
  // The hook is declared after |store|, so it is undone before the store goes away.
  internal::ScopedPropertyStoreGetterForTesting hook(&GetFakeStore);
  ShortcutProperties properties;
  ASSERT_TRUE(CreateTargetOnlyLink(&properties));
  // Unset values read as an empty id and no dual mode.
  ShortcutProperties read = Resolve(ShortcutProperties::PROPERTIES_APP_ID |
                                    ShortcutProperties::PROPERTIES_DUAL_MODE);
  // Both bits are set even though neither value was ever stored: unset reads count as success.
  EXPECT_EQ(ShortcutProperties::PROPERTIES_APP_ID |
                ShortcutProperties::PROPERTIES_DUAL_MODE,
            read.options);
  EXPECT_EQ(L"", read.app_id);
  EXPECT_FALSE(read.dual_mode);

  properties.set_app_id(L"Brivo.Browser");
  properties.set_dual_mode(true);
  ASSERT_TRUE(CreateOrUpdateShortcutLink(link_, properties,
                                         SHORTCUT_CREATE_ALWAYS));
  const PROPVARIANT* app_id = store.Find(PKEY_AppUserModel_ID);
  ASSERT_NE(nullptr, app_id);
  EXPECT_EQ(VT_LPWSTR, app_id->vt);
  EXPECT_STREQ(L"Brivo.Browser", app_id->pwszVal);
  const PROPVARIANT* dual = store.Find(PKEY_AppUserModel_IsDualMode);
  ASSERT_NE(nullptr, dual);
  EXPECT_EQ(VT_BOOL, dual->vt);
  EXPECT_EQ(VARIANT_TRUE, dual->boolVal);
  // The first save set neither property, so both commits come from this save, one per property.
  EXPECT_EQ(2, store.commit_calls);

  read = Resolve(ShortcutProperties::PROPERTIES_ALL);
  EXPECT_EQ(ShortcutProperties::PROPERTIES_ALL, read.options);
  EXPECT_EQ(L"Brivo.Browser", read.app_id);
  EXPECT_TRUE(read.dual_mode);

  // A value of another type, or a failing store, fails the read.
  PROPVARIANT number;
  ASSERT_EQ(S_OK, InitPropVariantFromUInt32(7, &number));
  // A VT_UI4 put straight into the store under the application id key, where a string is expected.
  store.SetValue(PKEY_AppUserModel_ID, number);
  ShortcutProperties ignored;
  EXPECT_FALSE(ResolveShortcutProperties(
      link_, ShortcutProperties::PROPERTIES_APP_ID, &ignored));
  // Even with a valid stored value, a failing GetValue fails the read.
  store.get_result = E_NOTIMPL;
  EXPECT_FALSE(ResolveShortcutProperties(
      link_, ShortcutProperties::PROPERTIES_DUAL_MODE, &ignored));

  // A store that refuses the value: nothing is written.
  const std::string before = FileContents(link_);
  // The store refuses every value, so the save fails before the file is written and its bytes stay
  // the same.
  store.set_result = E_FAIL;
  properties.set_description(L"not saved");
  EXPECT_FALSE(CreateOrUpdateShortcutLink(link_, properties,
                                          SHORTCUT_CREATE_ALWAYS));
  EXPECT_EQ(before, FileContents(link_));

  // No store at all.
  g_fake_store = nullptr;
  EXPECT_FALSE(CreateOrUpdateShortcutLink(link_, properties,
                                          SHORTCUT_CREATE_ALWAYS));
  EXPECT_FALSE(ResolveShortcutProperties(
      link_, ShortcutProperties::PROPERTIES_APP_ID, &ignored));
  EXPECT_EQ(before, FileContents(link_));
  // Back at 1: each pointer that GetFakeStore handed out, across every save and read above, was
  // released.
  EXPECT_EQ(1u, store.references_);
}

// A value handed out with a result other than S_OK is released.
TEST_F(ShortcutTest, ValueOfRefusedReadIsReleased) {
  FakePropertyStore held;  // Counts the references the reads take.
  FakePropertyStore store;  // Holds two, released before |held| goes.
  g_fake_store = &store;
  internal::ScopedPropertyStoreGetterForTesting hook(&GetFakeStore);
  ShortcutProperties properties;
  ASSERT_TRUE(CreateTargetOnlyLink(&properties));

  PROPVARIANT unknown;
  PropVariantInit(&unknown);
  unknown.vt = VT_UNKNOWN;
  unknown.punkVal = &held;
  // Each SetValue copies the PROPVARIANT and so AddRefs |held|: 1 + 2 = 3. |unknown| is not
  // cleared, so it holds no reference of its own.
  store.SetValue(PKEY_AppUserModel_ID, unknown);
  store.SetValue(PKEY_AppUserModel_IsDualMode, unknown);
  ASSERT_EQ(3u, held.references_);
  // S_FALSE is a success code but not S_OK, and GetValue still hands out an AddRef'd copy with it.
  store.get_result = S_FALSE;
  ShortcutProperties ignored;
  EXPECT_FALSE(ResolveShortcutProperties(
      link_, ShortcutProperties::PROPERTIES_APP_ID, &ignored));
  EXPECT_FALSE(ResolveShortcutProperties(
      link_, ShortcutProperties::PROPERTIES_DUAL_MODE, &ignored));
  // Still 3: each read released the copy it was given even though it failed.
  EXPECT_EQ(3u, held.references_);
}

TEST_F(ShortcutTest, AppIdIgnoredBeforeWindows7) {
  internal::ScopedShortcutVersionForTesting vista(VERSION_VISTA);
  g_fake_store = nullptr;  // Any use of the store would fail.
  internal::ScopedPropertyStoreGetterForTesting hook(&GetFakeStore);
  ShortcutProperties properties;
  properties.set_target(target_);
  properties.set_app_id(L"Brivo.Browser");
  properties.set_dual_mode(true);
  ASSERT_TRUE(CreateOrUpdateShortcutLink(link_, properties,
                                         SHORTCUT_CREATE_ALWAYS));
  ShortcutProperties read;
  ASSERT_TRUE(ResolveShortcutProperties(
      link_,
      ShortcutProperties::PROPERTIES_TARGET |
          ShortcutProperties::PROPERTIES_APP_ID |
          ShortcutProperties::PROPERTIES_DUAL_MODE,
      &read));
  // Before Windows 7 the application id and dual mode bits are dropped from options, yet the read
  // succeeds and the store is never asked.
  EXPECT_EQ(ShortcutProperties::PROPERTIES_TARGET, read.options);
}

TEST(PropertyStoreTest, Setters) {
  // Null store or value.
  EXPECT_FALSE(SetAppIdForPropertyStore(nullptr, L"id"));
  EXPECT_FALSE(SetBooleanValueForPropertyStore(
      nullptr, PKEY_AppUserModel_IsDualMode, true));
  {
    FakePropertyStore store;
    EXPECT_FALSE(SetAppIdForPropertyStore(&store, nullptr));
    // A null value is rejected before the store is touched.
    EXPECT_EQ(0, store.set_calls);
  }

  struct Case {
    const char* name;
    HRESULT set_result;
    HRESULT commit_result;
    bool result;
    int commit_calls;
  };
  // commit_calls is per setter: after both setters the store counts twice as many, e.g. 2 in the
  // committed case.
  const Case cases[] = {
      {"committed", S_OK, S_OK, true, 1},
      // A success other than S_OK counts without a commit.
      {"set_s_false", S_FALSE, E_FAIL, true, 0},
      {"set_fails", E_ACCESSDENIED, S_OK, false, 0},
      {"commit_fails", S_OK, E_FAIL, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePropertyStore store;
    store.set_result = c.set_result;
    store.commit_result = c.commit_result;
    EXPECT_EQ(c.result, SetAppIdForPropertyStore(&store, L"Brivo.App"));
    EXPECT_EQ(c.commit_calls, store.commit_calls);
    EXPECT_EQ(c.result, SetBooleanValueForPropertyStore(
                            &store, PKEY_AppUserModel_IsDualMode, false));
    EXPECT_EQ(2 * c.commit_calls, store.commit_calls);
    // Each setter gives back any reference it takes.
    EXPECT_EQ(1u, store.references_);
  }

  FakePropertyStore store;
  // An empty string is stored as a VT_LPWSTR with empty text, not as VT_EMPTY.
  ASSERT_TRUE(SetStringValueForPropertyStore(&store, PKEY_AppUserModel_ID,
                                             L""));
  EXPECT_EQ(VT_LPWSTR, store.Find(PKEY_AppUserModel_ID)->vt);
  EXPECT_STREQ(L"", store.Find(PKEY_AppUserModel_ID)->pwszVal);
  ASSERT_TRUE(SetBooleanValueForPropertyStore(
      &store, PKEY_AppUserModel_IsDualMode, false));
  EXPECT_EQ(VT_BOOL, store.Find(PKEY_AppUserModel_IsDualMode)->vt);
  EXPECT_EQ(VARIANT_FALSE, store.Find(PKEY_AppUserModel_IsDualMode)->boolVal);
}

TEST(TaskbarPinTest, CanPinByVersion) {
  const std::pair<Version, bool> cases[] = {
      {VERSION_XP, false},   {VERSION_VISTA, false}, {VERSION_WIN7, true},
      {VERSION_WIN8, true},  {VERSION_WIN8_1, true}, {VERSION_WIN10, false},
      {VERSION_WIN10_TH2, false},
  };
  for (const auto& c : cases) {
    // Scoped to one iteration, so each case sees only its own version.
    internal::ScopedShortcutVersionForTesting version(c.first);
    EXPECT_EQ(c.second, CanPinShortcutToTaskbar()) << c.first;
  }
}

// Registers the test helper as the handler of the pin verbs of .lnk files:
// pinning copies the shortcut into a folder, unpinning deletes the copy.
// The verbs live in a classes root of this process's own (the machine's
// would also run the helper for installs that other tests run at the same
// time, each pinning its own shortcut).
class TaskbarPinVerbTest : public ShortcutTest {
 protected:
  static constexpr const wchar_t* kVerbs[] = {L"taskbarpin", L"taskbarunpin"};

  // The helper's path comes from the build; the helper gets the mode, the pinned folder, the event
  // name and the shortcut path on its command line.
  void SetUp() override {
    ShortcutTest::SetUp();
    pinned_folder_ = temp_dir_.GetPath().AppendASCII("pinned");
    ASSERT_TRUE(CreateDirectory(pinned_folder_));
    const std::wstring helper =
        test::WinePathFromBuildPath(TASKBAR_PIN_VERB_PATH).value();
    // The process id keeps the event name and the registry key apart from those of test processes
    // running at the same time.
    const std::wstring suffix = std::to_wstring(::GetCurrentProcessId());
    const std::wstring event_name = L"Local\\BrivoTaskbarPinVerb-" + suffix;
    // Manual-reset and initially unset; the helper signals it when it has finished, and RunVerb
    // resets it before each verb.
    verb_done_ = ::CreateEventW(nullptr, TRUE, FALSE, event_name.c_str());
    ASSERT_TRUE(verb_done_);

    classes_path_ = L"Software\\BrivoTest\\Classes-" + suffix;
    ::RegDeleteTreeW(HKEY_CURRENT_USER, classes_path_.c_str());
    classes_ = std::make_unique<RegKey>(HKEY_CURRENT_USER,
                                        classes_path_.c_str(), KEY_ALL_ACCESS);
    ASSERT_TRUE(classes_->Valid());
    // Maps the .lnk extension to the "lnkfile" class in this classes root, under which the verbs
    // below are registered.
    ASSERT_EQ(ERROR_SUCCESS, RegKey(classes_->Handle(), L".lnk", KEY_WRITE)
                                 .WriteValue(nullptr, L"lnkfile"));
    const wchar_t* modes[] = {L"pin", L"unpin"};
    for (int i = 0; i < 2; ++i) {
      const std::wstring key_path =
          std::wstring(L"lnkfile\\shell\\") + kVerbs[i] + L"\\command";
      RegKey key(classes_->Handle(), key_path.c_str(), KEY_WRITE);
      ASSERT_TRUE(key.Valid());
      // For example: "<helper>" pin "<pinned folder>" Local\...-<pid> "%1", where the shell puts
      // the shortcut's path in place of %1.
      const std::wstring command = L"\"" + helper + L"\" " + modes[i] +
                                   L" \"" + pinned_folder_.value() +
                                   L"\" " + event_name + L" \"%1\"";
      ASSERT_EQ(ERROR_SUCCESS, key.WriteValue(nullptr, command.c_str()));
    }
    // From here on, HKEY_CLASSES_ROOT in this process opens |classes_|, so the shell finds the
    // test verbs there.
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegOverridePredefKey(HKEY_CLASSES_ROOT, classes_->Handle()));
    // Lets TearDown undo the override only when it was made.
    overridden_ = true;
    ShortcutProperties properties;
    // The shortcut is created after the override; the helper copies it to |pinned_link_|.
    ASSERT_TRUE(CreateTargetOnlyLink(&properties));
    pinned_link_ = pinned_folder_.Append(link_.BaseName());
  }

  // The override is undone and the key closed before the registry tree is deleted; the base
  // TearDown runs last because it deletes the directory holding the pinned folder and releases
  // COM.
  void TearDown() override {
    if (overridden_)
      ::RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    classes_.reset();
    ::RegDeleteTreeW(HKEY_CURRENT_USER, classes_path_.c_str());
    ::RegDeleteKeyW(HKEY_CURRENT_USER, classes_path_.c_str());
    if (verb_done_)
      ::CloseHandle(verb_done_);
    ShortcutTest::TearDown();
  }

  // Runs |verb| and, when it reached the shell, waits until the handler
  // process has done its work.
  bool RunVerb(bool (*verb)(const FilePath&)) {
    ::ResetEvent(verb_done_);
    // When the verb function fails, no handler ran, so there is nothing to wait for.
    if (!verb(link_))
      return false;
    // Waits up to 60 seconds; a timeout is recorded, but the verb's own result is still returned.
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(verb_done_, 60 * 1000));
    return true;
  }

  // The verbs the handler ran, one per line.
  std::string VerbLog() const {
    return FileContents(pinned_folder_.AppendASCII("verbs.log"));
  }

  std::wstring classes_path_;
  std::unique_ptr<RegKey> classes_;
  bool overridden_ = false;
  FilePath pinned_folder_;
  FilePath pinned_link_;
  HANDLE verb_done_ = nullptr;
};

TEST_F(TaskbarPinVerbTest, PinAndUnpinRunShellVerbs) {
  ASSERT_TRUE(RunVerb(&TaskbarPinShortcutLink));
  // The pinned copy is byte for byte the shortcut.
  EXPECT_EQ(FileContents(link_), FileContents(pinned_link_));

  // Before Windows 7 unpinning does not reach the shell.
  {
    // Unpinning fails before Windows 7 without reaching the shell, so RunVerb does not wait and
    // the pinned copy stays.
    internal::ScopedShortcutVersionForTesting vista(VERSION_VISTA);
    EXPECT_FALSE(RunVerb(&TaskbarUnpinShortcutLink));
    EXPECT_TRUE(PathExists(pinned_link_));
  }

  ASSERT_TRUE(RunVerb(&TaskbarUnpinShortcutLink));
  EXPECT_FALSE(PathExists(pinned_link_));
  // One handler run per verb that reached the shell.
  EXPECT_EQ("pin\nunpin\n", VerbLog());
}

// A plain ShortcutTest, so no verbs are registered and the system's own classes root answers for
// an extension that has no pin verb.
TEST_F(ShortcutTest, PinWithoutVerbFails) {
  // Unknown verb on a file type without it: the shell refuses.
  const FilePath text = temp_dir_.GetPath().AppendASCII("plain.brivotest");
  ASSERT_EQ(1, WriteFile(text, "x", 1));
  EXPECT_FALSE(TaskbarPinShortcutLink(text));
}

}  // namespace
}  // namespace win
}  // namespace base
