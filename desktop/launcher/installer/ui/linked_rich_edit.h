// Text with links in a rich-edit control. Localized texts mark a link as
//
//   Read the <a href="https://example.com/terms">terms</a> first.
//
// The control gets the plain text (streamed in) with each link's range
// marked CFE_LINK, and the owner maps a clicked position back to the link's
// target. (Rich-text HYPERLINK fields would be the other way; some rich-edit
// implementations drop their text.)

#ifndef DESKTOP_LAUNCHER_INSTALLER_UI_LINKED_RICH_EDIT_H_
#define DESKTOP_LAUNCHER_INSTALLER_UI_LINKED_RICH_EDIT_H_

#include <windows.h>

#include <vector>

#include "base/strings/string16.h"

namespace brivo {
namespace installer {

// One link: characters [start, end) of the plain text lead to |target|.
struct TextLink {
  LONG start;
  LONG end;
  base::string16 target;
};

// Splits |marked| into plain text and links. Line breaks become the
// control's paragraph marks ("\r"). Markup that does not form a whole link
// stays in the text as it is.
void ParseLinkedText(const base::string16& marked,
                     base::string16* text,
                     std::vector<TextLink>* links);

class LinkedRichEdit {
 public:
  LinkedRichEdit();
  LinkedRichEdit(const LinkedRichEdit&) = delete;
  LinkedRichEdit& operator=(const LinkedRichEdit&) = delete;
  ~LinkedRichEdit();

  // Takes the control (null: SetText does nothing) and asks it for EN_LINK
  // notifications.
  void Attach(HWND control);

  // Shows |marked| with its links.
  void SetText(const base::string16& marked);

  // The target of the link at character |position|, or null.
  const base::string16* LinkAt(LONG position) const;

  HWND control() const { return control_; }
  const std::vector<TextLink>& links() const { return links_; }

 private:
  HWND control_;
  std::vector<TextLink> links_;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_UI_LINKED_RICH_EDIT_H_
