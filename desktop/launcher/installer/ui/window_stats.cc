/*
 * Writes the installer window's statistics into a Stats root. RecordPage starts a new dictionary
 * in the page list, and the other Record calls write into that latest entry. The SetRoot calls
 * write to the root itself. The feature is checked on every call, so nothing is written while it
 * is off, and page records made before any RecordPage go nowhere.
 */
#include "desktop/launcher/installer/ui/window_stats.h"

#include "base/features/feature_list.h"

namespace brivo {
namespace installer {

namespace {

bool Enabled() {
  return base::IsFeatureEnabled("installer-ui-stats");
}

}  // namespace

WindowStats::WindowStats(Stats root) : root_(root) {}

WindowStats::~WindowStats() = default;

void WindowStats::RecordPage(const char* page_type) {
  if (!Enabled())
    return;
  // Replaces the previous page's entry, so every later record lands in this page's entry only.
  page_.emplace(root_.AppendDictionary("ui.page_sequence"));
  page_->SetString("page_type", page_type);
}

void WindowStats::RecordNavigation(const char* action) {
  if (Stats* entry = page())
    entry->SetString("navigation_action", action);
}

void WindowStats::RecordChange(base::StringPiece key, bool value) {
  if (Stats* entry = page())
    entry->SetBoolean(key, value);
}

void WindowStats::RecordChange(base::StringPiece key, int value) {
  if (Stats* entry = page())
    entry->SetInteger(key, value);
}

void WindowStats::RecordChange(base::StringPiece key,
                               base::StringPiece value) {
  if (Stats* entry = page())
    entry->SetString(key, value);
}

void WindowStats::SetRootString(base::StringPiece key,
                                base::StringPiece value) {
  if (Enabled())
    root_.SetString(key, value);
}

void WindowStats::SetRootBoolean(base::StringPiece key, bool value) {
  if (Enabled())
    root_.SetBoolean(key, value);
}

Stats* WindowStats::page() {
  // The feature is checked again here, so a page recorded while it was on gets nothing after it is
  // turned off.
  return Enabled() && page_ ? &*page_ : nullptr;
}

}  // namespace installer
}  // namespace brivo
