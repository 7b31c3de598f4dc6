/*
 * Implements the ETW exporter. The constructor loads advapi32 at run time, resolves the event
 * functions by name, registers the provider with OnEtwEnable as its callback, and seeds a category
 * map in which every filtered group and both fallback groups are off. GetInstance builds a single
 * process-wide exporter through the compare-and-swap singleton and deletes it at exit.
 * IsCategoryGroupEnabled splits a comma-separated group and asks IsCategoryEnabled about each
 * piece. The controller reaches the EtwProviderRegistration member through the context pointer, so
 * the destructor unregisters before that member goes away.
 */
#include "base/trace_event/trace_event_etw_export_win.h"

#include <atomic>

#include "base/at_exit.h"
#include "base/trace_event/process_singleton.h"

namespace base {
namespace trace_event {

namespace {

// {D2D578D9-2936-45B6-A09F-30E32715F42D}
const GUID kProviderGuid = {0xd2d578d9,
                            0x2936,
                            0x45b6,
                            {0xa0, 0x9f, 0x30, 0xe3, 0x27, 0x15, 0xf4, 0x2d}};

// Categories that get a map entry of their own; any other name falls back to one of the two group
// names below.
const char* const kFilteredEventGroupNames[] = {
    "benchmark",
    "engine",
    "browser",
    "cc",
    "evdev",
    "gpu",
    "input",
    "netlog",
    "renderer.scheduler",
    "toplevel",
    "v8",
    "disabled-by-default-cc.debug",
    "disabled-by-default-cc.debug.picture",
    "disabled-by-default-toplevel.flow",
    "startup",
};
const char kOtherEventsGroupName[] = "__OTHER_EVENTS";
const char kDisabledOtherEventsGroupName[] = "__DISABLED_OTHER_EVENTS";
// The prefix has no trailing dash, so any name that merely starts with these letters counts as
// disabled-by-default.
const char kDisabledByDefaultPrefix[] = "disabled-by-default";

// Function-pointer types for the advapi32 entry points fetched with GetProcAddress; the calls go
// through these signatures.
typedef VOID(NTAPI* EnableCallback)(LPCGUID source_id,
                                    ULONG is_enabled,
                                    UCHAR level,
                                    ULONGLONG match_any_keyword,
                                    ULONGLONG match_all_keyword,
                                    void* filter_data,
                                    void* callback_context);
typedef ULONG(WINAPI* EventRegisterFunc)(LPCGUID provider_id,
                                         EnableCallback callback,
                                         void* callback_context,
                                         ULONGLONG* reg_handle);
typedef ULONG(WINAPI* EventUnregisterFunc)(ULONGLONG reg_handle);

// A plain function that ETW can call; callback_context is the &registration_ passed to
// EventRegister, cast back here.
VOID NTAPI OnEtwEnable(LPCGUID,
                       ULONG is_enabled,
                       UCHAR level,
                       ULONGLONG match_any_keyword,
                       ULONGLONG match_all_keyword,
                       void*,
                       void* callback_context) {
  static_cast<EtwProviderRegistration*>(callback_context)
      ->OnEnableCallback(is_enabled, level, match_any_keyword,
                         match_all_keyword);
}

// Holds 0 when there is no exporter, 1 while one is being created, and the exporter's address
// otherwise, as GetOrCreateProcessSingleton expects.
std::atomic<uintptr_t> g_instance{0};

}  // namespace

void EtwProviderRegistration::OnEnableCallback(ULONG is_enabled,
                                               UCHAR level,
                                               ULONGLONG match_any_keyword,
                                               ULONGLONG match_all_keyword) {
  if (is_enabled) {
    level_ = level;
    match_any_keyword_ = match_any_keyword;
    match_all_keyword_ = match_all_keyword;
    enabled_ = true;
  } else {
    // Disabling zeroes the level and keywords, so a later session does not inherit settings from
    // an earlier controller.
    level_ = 0;
    match_any_keyword_ = 0;
    match_all_keyword_ = 0;
    enabled_ = false;
  }
}

TraceEventETWExport::TraceEventETWExport() {
  // If the library or any of the three functions is missing, the provider stays unregistered with
  // a handle of 0, and the category map still works.
  advapi32_ = ::LoadLibraryW(L"Advapi32.dll");
  if (advapi32_) {
    auto event_register = reinterpret_cast<EventRegisterFunc>(
        ::GetProcAddress(advapi32_, "EventRegister"));
    event_write_ =
        reinterpret_cast<void*>(::GetProcAddress(advapi32_, "EventWrite"));
    event_unregister_ = reinterpret_cast<void*>(
        ::GetProcAddress(advapi32_, "EventUnregister"));
    // All three functions must resolve, so the destructor can call event_unregister_ whenever the
    // handle is nonzero.
    if (event_register && event_write_ && event_unregister_) {
      ULONGLONG handle = 0;
      if (event_register(&kProviderGuid, &OnEtwEnable, &registration_,
                         &handle) == ERROR_SUCCESS) {
        // The handle is kept only when registration succeeds, and provider_registered() reports
        // exactly this value.
        registration_.handle_ = handle;
      }
    }
  }
  // The map is seeded whether or not registration worked.
  for (const char* name : kFilteredEventGroupNames)
    categories_status_[name] = false;
  categories_status_[kOtherEventsGroupName] = false;
  categories_status_[kDisabledOtherEventsGroupName] = false;
}

TraceEventETWExport::~TraceEventETWExport() {
  // Unregisters before FreeLibrary because the function lives in the DLL, and before registration_
  // is destroyed because ETW holds its address.
  if (registration_.handle_ != 0 && event_unregister_) {
    reinterpret_cast<EventUnregisterFunc>(event_unregister_)(
        registration_.handle_);
    registration_.handle_ = 0;
  }
  if (advapi32_)
    ::FreeLibrary(advapi32_);
}

// static
TraceEventETWExport* TraceEventETWExport::GetInstance() {
  return internal::GetOrCreateProcessSingleton<TraceEventETWExport>(
      &g_instance, [] {
        TraceEventETWExport* exporter = new TraceEventETWExport();
        // Only the thread that wins the singleton race runs this, so the at-exit callback is
        // registered once per exporter.
        AtExitManager::RegisterCallback(&OnProcessExit, exporter);
        return exporter;
      });
}

// static
void TraceEventETWExport::OnProcessExit(void* exporter) {
  // Later calls create a new exporter.
  g_instance.store(0, std::memory_order_release);
  delete static_cast<TraceEventETWExport*>(exporter);
}

// static
bool TraceEventETWExport::IsCategoryGroupEnabled(StringPiece category_group) {
  TraceEventETWExport* exporter = GetInstance();
  // Checks the switch before splitting, so while export is off no category lookup runs.
  if (!exporter->export_enabled_)
    return false;
  // Any enabled category of the comma-separated group enables it.
  size_t begin = 0;
  // The <= test also checks the empty piece after a trailing comma. For "toplevel,cc" (size 11):
  // the pieces are [0,8) "toplevel", then [9,11) "cc", then begin becomes 12 and the loop stops.
  // An empty group checks one empty name, which falls back to __OTHER_EVENTS.
  while (begin <= category_group.size()) {
    size_t end = category_group.find(',', begin);
    if (end == StringPiece::npos)
      end = category_group.size();
    if (exporter->IsCategoryEnabled(
            category_group.substr(begin, end - begin)))
      return true;
    begin = end + 1;
  }
  return false;
}

bool TraceEventETWExport::HasCategory(StringPiece category_name) const {
  // The key type is std::string, so the view is copied to search the map.
  return categories_status_.count(category_name.as_string()) != 0;
}

bool TraceEventETWExport::IsCategoryEnabled(StringPiece category_name) const {
  auto it = categories_status_.find(category_name.as_string());
  if (it != categories_status_.end())
    return it->second;
  // Unknown names are classified by prefix, so "disabled-by-default-foo" reads the
  // __DISABLED_OTHER_EVENTS flag and "foo" reads __OTHER_EVENTS.
  const bool disabled_by_default =
      category_name.starts_with(kDisabledByDefaultPrefix);
  it = categories_status_.find(disabled_by_default
                                   ? kDisabledOtherEventsGroupName
                                   : kOtherEventsGroupName);
  // The constructor always inserts both fallback entries, so in practice the result is that
  // entry's flag.
  return it != categories_status_.end() && it->second;
}

}  // namespace trace_event
}  // namespace base
