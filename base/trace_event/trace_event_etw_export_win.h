#ifndef BASE_TRACE_EVENT_TRACE_EVENT_ETW_EXPORT_WIN_H_
#define BASE_TRACE_EVENT_TRACE_EVENT_ETW_EXPORT_WIN_H_

#include <windows.h>
#include <stdint.h>

#include <map>
#include <string>

#include "base/strings/string_piece.h"

namespace base {
namespace trace_event {

// The ETW provider registration of the process, through advapi32's
// EventRegister / EventWrite / EventUnregister loaded by name.
class EtwProviderRegistration {
 public:
  // An event-tracing controller enabled (|is_enabled| != 0) or disabled the
  // provider.
  void OnEnableCallback(ULONG is_enabled,
                        UCHAR level,
                        ULONGLONG match_any_keyword,
                        ULONGLONG match_all_keyword);

  bool enabled() const { return enabled_; }
  UCHAR level() const { return level_; }
  ULONGLONG match_any_keyword() const { return match_any_keyword_; }
  ULONGLONG match_all_keyword() const { return match_all_keyword_; }

 private:
  friend class TraceEventETWExport;

  ULONGLONG handle_ = 0;
  UCHAR level_ = 0;
  ULONGLONG match_any_keyword_ = 0;
  ULONGLONG match_all_keyword_ = 0;
  bool enabled_ = false;
};

// Exports trace events to ETW when switched on (never, in this program).
class TraceEventETWExport {
 public:
  // The process-wide exporter, created on first use (which registers the
  // provider) and deleted at exit through the at-exit manager.
  static TraceEventETWExport* GetInstance();

  // Whether events of |category_group| go to ETW: false while export is off.
  static bool IsCategoryGroupEnabled(StringPiece category_group);

  // An exporter of its own, registered like the process-wide one.
  TraceEventETWExport();
  ~TraceEventETWExport();
  TraceEventETWExport(const TraceEventETWExport&) = delete;
  TraceEventETWExport& operator=(const TraceEventETWExport&) = delete;

  bool export_enabled() const { return export_enabled_; }
  // Whether the provider is registered with the system.
  bool provider_registered() const { return registration_.handle_ != 0; }
  EtwProviderRegistration* registration() { return &registration_; }

  // The category's enabled flag; names not in the map fall back to
  // "__DISABLED_OTHER_EVENTS" (disabled-by-default ones) or "__OTHER_EVENTS".
  bool IsCategoryEnabled(StringPiece category_name) const;
  // Whether |category_name| has an entry of its own.
  bool HasCategory(StringPiece category_name) const;

 private:
  static void OnProcessExit(void* exporter);

  bool export_enabled_ = false;
  std::map<std::string, bool> categories_status_;
  EtwProviderRegistration registration_;
  HMODULE advapi32_ = nullptr;
  void* event_write_ = nullptr;
  void* event_unregister_ = nullptr;
};

}  // namespace trace_event
}  // namespace base

#endif  // BASE_TRACE_EVENT_TRACE_EVENT_ETW_EXPORT_WIN_H_
