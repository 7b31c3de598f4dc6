/*
 * Checks that the process-wide exporter is one instance with export off, and that every seeded
 * category, including both fallbacks, is present and disabled, with unknown names falling back to
 * them. It also checks that the enable callback stores and then clears a controller's settings
 * without switching export on.
 */
#include "base/trace_event/trace_event_etw_export_win.h"

#include "gtest/gtest.h"

namespace base {
namespace trace_event {
namespace {

TEST(TraceEventETWExportTest, CategoriesStartDisabledAndExportIsOff) {
  TraceEventETWExport* exporter = TraceEventETWExport::GetInstance();
  // A second call returns the same object rather than building another exporter.
  EXPECT_EQ(exporter, TraceEventETWExport::GetInstance());
  EXPECT_FALSE(exporter->export_enabled());
  for (const char* name :
       {"benchmark", "toplevel", "disabled-by-default-toplevel.flow",
        "startup", "__OTHER_EVENTS", "__DISABLED_OTHER_EVENTS"}) {
    EXPECT_TRUE(exporter->HasCategory(name)) << name;
    EXPECT_FALSE(exporter->IsCategoryEnabled(name)) << name;
  }
  EXPECT_FALSE(exporter->HasCategory("unknown"));
  // An unknown name has no entry, so it reads the __OTHER_EVENTS flag, which is off; the next line
  // reads __DISABLED_OTHER_EVENTS.
  EXPECT_FALSE(exporter->IsCategoryEnabled("unknown"));
  EXPECT_FALSE(exporter->IsCategoryEnabled("disabled-by-default-unknown"));
  EXPECT_FALSE(TraceEventETWExport::IsCategoryGroupEnabled("toplevel,cc"));
}

TEST(TraceEventETWExportTest, EnableCallbackStoresAndClearsState) {
  // A local exporter, so that changing callback state leaves the process-wide instance untouched;
  // it registers and unregisters its own provider.
  TraceEventETWExport exporter;
  EtwProviderRegistration* registration = exporter.registration();
  EXPECT_FALSE(registration->enabled());

  registration->OnEnableCallback(1, 4, 0xF0ull, 0x0Full);
  EXPECT_TRUE(registration->enabled());
  EXPECT_EQ(4, registration->level());
  EXPECT_EQ(0xF0ull, registration->match_any_keyword());
  EXPECT_EQ(0x0Full, registration->match_all_keyword());

  // The disable call passes nonzero settings to show that they are ignored and zeroed.
  registration->OnEnableCallback(0, 4, 0xF0ull, 0x0Full);
  EXPECT_FALSE(registration->enabled());
  EXPECT_EQ(0, registration->level());
  EXPECT_EQ(0ull, registration->match_any_keyword());
  EXPECT_EQ(0ull, registration->match_all_keyword());
  // Enabling the provider alone does not switch export on.
  EXPECT_FALSE(exporter.export_enabled());
}

}  // namespace
}  // namespace trace_event
}  // namespace base
