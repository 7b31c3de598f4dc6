/*
 * Checks ParseLinkedText against a table of marked strings and LinkedRichEdit against a real
 * rich-edit window. Render turns parser output into a compact "[text|target]" string so each row
 * is one comparison. The fixture loads the rich-edit library and makes a hidden read-only
 * multiline control. Text and link formatting are read back through EM_GETTEXTRANGE and
 * EM_GETCHARFORMAT.
 */
#include "desktop/launcher/installer/ui/linked_rich_edit.h"

#include <windows.h>
#include <richedit.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

// Links as "[text|target]" around the plain text, for compact tables.
std::wstring Render(const base::string16& text,
                    const std::vector<TextLink>& links) {
  std::wstring out;
  LONG done = 0;
  // Expects links sorted and non-overlapping, as ParseLinkedText yields them; the plain text
  // between them is copied from |done|.
  for (const TextLink& link : links) {
    out += text.substr(done, link.start - done) + L"[" +
           text.substr(link.start, link.end - link.start) + L"|" +
           link.target + L"]";
    done = link.end;
  }
  return out + text.substr(done);
}

TEST(ParseLinkedTextTest, Cases) {
  // Rows cover no links and several links, extra attributes, and line breaks inside and outside
  // links. They also cover empty link text and three ways markup can stay unfinished, each leaving
  // the rest as text.
  const struct {
    const wchar_t* marked;
    const wchar_t* rendered;
  } kCases[] = {
      {L"", L""},
      {L"No links here.", L"No links here."},
      {L"Read <a href=\"tos\">the terms</a>.", L"Read [the terms|tos]."},
      {L"<a href=\"https://a.example/x?y=1\">A</a> and <a href=\"b\">B</a>",
       L"[A|https://a.example/x?y=1] and [B|b]"},
      // Attributes after the target; line breaks become paragraph marks.
      {L"One\nTwo <a href=\"t\" class=\"x\">link</a>\r\nThree",
       L"One\rTwo [link|t]\rThree"},
      {L"Tab\t<a href=\"t\">x\ny</a>", L"Tab\t[x\ry|t]"},
      // Empty link text: no link, no text.
      {L"a<a href=\"t\"></a>b", L"ab"},
      // Broken markup stays text.
      {L"Open <a href=\"t\">never closed", L"Open <a href=\"t\">never closed"},
      {L"No quote <a href=\"t>x</a>", L"No quote <a href=\"t>x</a>"},
      {L"<a href=\"t\">ok</a> then <a href=\"u", L"[ok|t] then <a href=\"u"},
  };
  for (const auto& test_case : kCases) {
    // Names the failing input in the test output.
    SCOPED_TRACE(test_case.marked);
    base::string16 text;
    std::vector<TextLink> links;
    ParseLinkedText(test_case.marked, &text, &links);
    EXPECT_EQ(test_case.rendered, Render(text, links));
  }
}

class LinkedRichEditTest : public testing::Test {
 protected:
  void SetUp() override {
    // Loading Msftedit.dll registers MSFTEDIT_CLASS; the window has no parent and is never shown.
    library_ = ::LoadLibraryW(L"Msftedit.dll");
    ASSERT_TRUE(library_);
    control_ = ::CreateWindowExW(0, MSFTEDIT_CLASS, L"",
                                 WS_POPUP | ES_MULTILINE | ES_READONLY, 0, 0,
                                 300, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(control_);
  }

  void TearDown() override {
    if (control_)
      ::DestroyWindow(control_);
    if (library_)
      ::FreeLibrary(library_);
  }

  std::wstring TextRange(LONG start, LONG end) {
    // One extra character for the null EM_GETTEXTRANGE writes. The reply counts the characters
    // without it, so the resize drops the null.
    std::wstring text(end - start + 1, L'\0');
    TEXTRANGEW range = {{start, end}, &text[0]};
    text.resize(::SendMessageW(control_, EM_GETTEXTRANGE, 0,
                               reinterpret_cast<LPARAM>(&range)));
    return text;
  }

  // Whether every character of [start, end) is a link.
  bool IsLink(LONG start, LONG end) {
    CHARRANGE range = {start, end};
    ::SendMessageW(control_, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMAT2W format = {};
    format.cbSize = sizeof(format);
    ::SendMessageW(control_, EM_GETCHARFORMAT, SCF_SELECTION,
                   reinterpret_cast<LPARAM>(&format));
    // With SCF_SELECTION the control clears CFM_LINK in dwMask when the effect is mixed across the
    // range. Both bits are needed to mean the whole range is a link.
    return (format.dwMask & CFM_LINK) && (format.dwEffects & CFE_LINK);
  }

  HMODULE library_ = nullptr;
  HWND control_ = nullptr;
};

TEST_F(LinkedRichEditTest, MarksTheLinkRanges) {
  LinkedRichEdit text;
  text.Attach(control_);
  EXPECT_TRUE(::SendMessageW(control_, EM_GETEVENTMASK, 0, 0) & ENM_LINK);
  // The "\n" after Terms becomes one "\r". The TextRange checks below then fail if parser offsets
  // and control positions disagree.
  text.SetText(L"By clicking you agree to the <a href=\"tos\">Terms</a>\n"
               L"and the <a href=\"https://brivo.example/p\">Privacy "
               L"Statement</a>.");
  ASSERT_EQ(2u, text.links().size());
  const TextLink& terms = text.links()[0];
  const TextLink& privacy = text.links()[1];
  EXPECT_EQ(L"Terms", TextRange(terms.start, terms.end));
  EXPECT_EQ(L"Privacy Statement", TextRange(privacy.start, privacy.end));
  EXPECT_TRUE(IsLink(terms.start, terms.end));
  EXPECT_TRUE(IsLink(privacy.start, privacy.end));
  EXPECT_FALSE(IsLink(0, terms.start));
  // The gap between the links, paragraph mark included, must carry no link formatting.
  EXPECT_FALSE(IsLink(terms.end, privacy.start));

  EXPECT_EQ(L"tos", *text.LinkAt(terms.start));
  EXPECT_EQ(L"tos", *text.LinkAt(terms.end - 1));
  // terms.end is the first character after the link, outside the half-open range.
  EXPECT_EQ(nullptr, text.LinkAt(terms.end));
  EXPECT_EQ(L"https://brivo.example/p", *text.LinkAt(privacy.start + 3));

  // New text replaces the old, links included.
  text.SetText(L"Plain");
  EXPECT_TRUE(text.links().empty());
  EXPECT_EQ(L"Plain", TextRange(0, 5));
  EXPECT_FALSE(IsLink(0, 5));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
