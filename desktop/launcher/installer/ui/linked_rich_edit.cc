/*
 * Turns text with <a href="..."> markup into plain text plus link ranges, and shows it in a
 * rich-edit control with those ranges formatted as links. ParseLinkedText does the split. SetText
 * runs it, streams the plain text in through ReadStream and marks each range. LinkAt then maps a
 * character position back to a target. The ranges in links_ match the control only while nothing
 * else changes its text.
 */
#include "desktop/launcher/installer/ui/linked_rich_edit.h"

#include <richedit.h>
#include <string.h>

#include <algorithm>

#include "base/logging.h"

namespace brivo {
namespace installer {

namespace {

constexpr wchar_t kLinkStart[] = L"<a href=\"";
constexpr wchar_t kLinkEnd[] = L"</a>";

// Reads the text for EM_STREAMIN.
struct StreamSource {
  const BYTE* data;
  size_t remaining;
};

// The control calls this until a call reports zero bytes. Each call copies at most |size| bytes
// and advances the cursor, so a 10-byte text read with size 8 gives 8, then 2, then 0. Returning 0
// reports no error.
DWORD CALLBACK ReadStream(DWORD_PTR cookie, BYTE* buffer, LONG size,
                          LONG* read) {
  StreamSource* source = reinterpret_cast<StreamSource*>(cookie);
  const size_t count =
      std::min(source->remaining, static_cast<size_t>(std::max(size, 0L)));
  memcpy(buffer, source->data, count);
  source->data += count;
  source->remaining -= count;
  *read = static_cast<LONG>(count);
  return 0;
}

// Copies marked[from, to), turning "\r\n" or a lone "\n" into one "\r". That way offsets in |text|
// match control positions, where a paragraph mark is one character. A pair is merged only when
// both characters lie inside the range.
void AppendPlain(const base::string16& marked,
                 size_t from,
                 size_t to,
                 base::string16* text) {
  for (size_t i = from; i < to; ++i) {
    const wchar_t c = marked[i];
    if (c == L'\r' && i + 1 < to && marked[i + 1] == L'\n')
      continue;
    text->push_back(c == L'\n' ? L'\r' : c);
  }
}

}  // namespace

void ParseLinkedText(const base::string16& marked,
                     base::string16* text,
                     std::vector<TextLink>* links) {
  text->clear();
  links->clear();
  size_t done = 0;
  for (;;) {
    const size_t open = marked.find(kLinkStart, done);
    if (open == base::string16::npos)
      break;
    // For "Read <a href=\"tos\">the terms</a>." the tag opens at 5, "tos" spans 14..17, '>' is at
    // 18 and "</a>" at 28. The result is "Read the terms." with a link over [5, 14).
    const size_t target_start = open + wcslen(kLinkStart);
    const size_t target_end = marked.find(L'"', target_start);
    const size_t tag_end = target_end == base::string16::npos
                               ? base::string16::npos
                               : marked.find(L'>', target_end);
    const size_t close = tag_end == base::string16::npos
                             ? base::string16::npos
                             : marked.find(kLinkEnd, tag_end);
    // A missing piece ends the loop; the final append then keeps the unfinished markup as plain
    // text.
    if (close == base::string16::npos)
      break;
    AppendPlain(marked, done, open, text);
    TextLink link;
    link.start = static_cast<LONG>(text->size());
    AppendPlain(marked, tag_end + 1, close, text);
    link.end = static_cast<LONG>(text->size());
    link.target = marked.substr(target_start, target_end - target_start);
    // Empty link text gives an empty range, so its target is dropped.
    if (link.end > link.start)
      links->push_back(link);
    done = close + wcslen(kLinkEnd);
  }
  AppendPlain(marked, done, marked.size(), text);
}

LinkedRichEdit::LinkedRichEdit() : control_(nullptr) {}

LinkedRichEdit::~LinkedRichEdit() = default;

void LinkedRichEdit::Attach(HWND control) {
  control_ = control;
  if (!control_)
    return;
  // ENM_LINK is ORed into the existing mask so events the owner already requested stay on.
  const LRESULT mask = ::SendMessageW(control_, EM_GETEVENTMASK, 0, 0);
  ::SendMessageW(control_, EM_SETEVENTMASK, 0, mask | ENM_LINK);
}

void LinkedRichEdit::SetText(const base::string16& marked) {
  base::string16 text;
  // links_ is replaced even without a control.
  ParseLinkedText(marked, &text, &links_);
  if (!control_)
    return;

  // SF_UNICODE takes a byte count, hence characters times sizeof(wchar_t). Without SFF_SELECTION
  // the stream replaces all content.
  StreamSource source = {reinterpret_cast<const BYTE*>(text.data()),
                         text.size() * sizeof(wchar_t)};
  EDITSTREAM stream = {reinterpret_cast<DWORD_PTR>(&source), 0, &ReadStream};
  ::SendMessageW(control_, EM_STREAMIN, SF_TEXT | SF_UNICODE,
                 reinterpret_cast<LPARAM>(&stream));
  if (stream.dwError)
    LOG(ERROR) << "Streaming text into a rich edit failed: " << stream.dwError;

  CHARFORMAT2W format = {};
  format.cbSize = sizeof(format);
  format.dwMask = CFM_LINK;
  format.dwEffects = CFE_LINK;
  for (const TextLink& link : links_) {
    CHARRANGE range = {link.start, link.end};
    ::SendMessageW(control_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    ::SendMessageW(control_, EM_SETCHARFORMAT, SCF_SELECTION,
                   reinterpret_cast<LPARAM>(&format));
  }
  // Collapsing the selection to the start leaves no range highlighted after formatting.
  CHARRANGE start = {0, 0};
  ::SendMessageW(control_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&start));
}

const base::string16* LinkedRichEdit::LinkAt(LONG position) const {
  for (const TextLink& link : links_) {
    if (position >= link.start && position < link.end)
      return &link.target;
  }
  return nullptr;
}

}  // namespace installer
}  // namespace brivo
