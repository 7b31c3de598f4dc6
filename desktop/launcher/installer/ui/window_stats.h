// What the installer window writes into the statistics: each page shown as
// an entry of the list "ui.page_sequence" ({"page_type": name}), and in the
// entry of the page on screen what the user did there: the button pressed
// last ("navigation_action") and the options changed ("changed_..." keys).
// Written only while the feature "installer-ui-stats" is enabled.

#ifndef DESKTOP_LAUNCHER_INSTALLER_UI_WINDOW_STATS_H_
#define DESKTOP_LAUNCHER_INSTALLER_UI_WINDOW_STATS_H_

#include <optional>
#include <string>

#include "base/strings/string_piece.h"
#include "desktop/launcher/installer/stats_sender/stats.h"

namespace brivo {
namespace installer {

class WindowStats {
 public:
  explicit WindowStats(Stats root);
  WindowStats(const WindowStats&) = delete;
  WindowStats& operator=(const WindowStats&) = delete;
  ~WindowStats();

  // A new "ui.page_sequence" entry, which later records go to.
  void RecordPage(const char* page_type);

  // In the current page's entry.
  void RecordNavigation(const char* action);
  void RecordChange(base::StringPiece key, bool value);
  void RecordChange(base::StringPiece key, int value);
  void RecordChange(base::StringPiece key, base::StringPiece value);

  // In the root document.
  void SetRootString(base::StringPiece key, base::StringPiece value);
  void SetRootBoolean(base::StringPiece key, bool value);

 private:
  // The current page's entry while the feature is on, else null.
  Stats* page();

  Stats root_;
  std::optional<Stats> page_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_UI_WINDOW_STATS_H_
