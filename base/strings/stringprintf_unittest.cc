#include "base/strings/stringprintf.h"

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

// Calls StringAppendV twice with the same va_list: it must not consume it.
void AppendTwice(std::string* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  StringAppendV(dst, format, ap);
  StringAppendV(dst, format, ap);
  va_end(ap);
}

void AppendTwiceWide(std::wstring* dst, const wchar_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  StringAppendV(dst, format, ap);
  StringAppendV(dst, format, ap);
  va_end(ap);
}

int CallVsnprintf(char* buffer, size_t size, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int result = base::vsnprintf(buffer, size, format, ap);
  va_end(ap);
  return result;
}

int CallVswprintf(wchar_t* buffer, size_t size, const wchar_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  int result = base::vswprintf(buffer, size, format, ap);
  va_end(ap);
  return result;
}

TEST(StringPrintfTest, Empty) {
  EXPECT_EQ("", StringPrintf("%s", ""));
  EXPECT_EQ(L"", StringPrintf(L"%s", L""));
}

TEST(StringPrintfTest, Narrow) {
  EXPECT_EQ("42 x 0x1f -7 3.50 %", StringPrintf("%d %s 0x%x %d %.2f %%", 42,
                                                "x", 31, -7, 3.5));
  EXPECT_EQ("[  abc][abc  ]", StringPrintf("[%5s][%-5s]", "abc", "abc"));
  // msvcrt size and 64-bit conversions.
  size_t size = 4000000000u;
  int64_t big = -9000000000LL;
  uint64_t ubig = 18000000000000000000ULL;
  EXPECT_EQ("4000000000 -9000000000 18000000000000000000",
            StringPrintf("%Iu %I64d %I64u", size, big, ubig));
  EXPECT_EQ("-9000000000", StringPrintf("%lld", static_cast<long long>(big)));
  // A wide argument in a narrow format.
  EXPECT_EQ("wide wide", StringPrintf("%ls %S", L"wide", L"wide"));
  // msvcrt's float formatting (three-digit exponent): proof that the narrow
  // path is msvcrt's _vsnprintf and not mingw's C99 printf.
  EXPECT_EQ("1e+021", StringPrintf("%g", 1e21));
  // Embedded NUL produced by %c.
  EXPECT_EQ(std::string("a\0b", 3), StringPrintf("a%cb", 0));
}

TEST(StringPrintfTest, WideUsesWindowsSemantics) {
  // %s in a wide format is a WIDE string (msvcrt), not narrow (C99/mingw).
  EXPECT_EQ(L"Pipe42", StringPrintf(L"%s%u", L"Pipe", 42u));
  EXPECT_EQ(L"Local\\x/Installer/UI_lock",
            StringPrintf(L"Local\\%ls/Installer/UI_lock", L"x"));
  EXPECT_EQ(L"-5 ff \x00e9\x4e2d", StringPrintf(L"%d %x %s", -5, 255,
                                                L"\x00e9\x4e2d"));
  // %hs and %S take narrow strings in a wide format.
  EXPECT_EQ(L"narrow narrow", StringPrintf(L"%hs %S", "narrow", "narrow"));
  EXPECT_EQ(L"c", StringPrintf(L"%c", L'c'));
  EXPECT_EQ(L"12345678901", StringPrintf(L"%I64d", 12345678901LL));
  EXPECT_EQ(L"[  ab]", StringPrintf(L"[%4s]", L"ab"));
  EXPECT_EQ(L"1e+021", StringPrintf(L"%g", 1e21));
}

TEST(StringPrintfTest, StackAndHeapBoundaries) {
  // 1,023 characters fit the stack buffer; 1,024 and more take the heap path
  // and must come back whole.
  for (size_t length : {1u, 1022u, 1023u, 1024u, 1025u, 2047u, 2048u,
                        5000u, 100000u}) {
    SCOPED_TRACE(length);
    const std::string expected(length, 'x');
    EXPECT_EQ(expected, StringPrintf("%s", expected.c_str()));
    const std::string padded =
        StringPrintf("%*s", static_cast<int>(length), "x");
    EXPECT_EQ(std::string(length - 1, ' ') + "x", padded);
    const std::wstring expected_wide(length, L'y');
    EXPECT_EQ(expected_wide, StringPrintf(L"%s", expected_wide.c_str()));
  }
  // Exactly 1,024 characters built from pieces.
  const std::string half(512, 'h');
  const std::string result = StringPrintf("%s%s", half.c_str(), half.c_str());
  EXPECT_EQ(1024u, result.size());
  EXPECT_EQ(half + half, result);
}

TEST(StringPrintfTest, HugeResultAppendsNothing) {
  // 0x2000000 characters need 0x2000001 with the NUL: over the cap.
  std::string s("keep");
  StringAppendF(&s, "%33554432d", 1);
  EXPECT_EQ("keep", s);
  EXPECT_EQ("", StringPrintf("%33554432d", 1));
  std::wstring w(L"keep");
  StringAppendF(&w, L"%33554432d", 1);
  EXPECT_EQ(L"keep", w);
  // One character less (buffer exactly 0x2000000) still works.
  const std::string largest = StringPrintf("%33554431d", 7);
  ASSERT_EQ(33554431u, largest.size());
  EXPECT_EQ('7', largest[largest.size() - 1]);
  EXPECT_EQ(' ', largest[0]);
}

TEST(StringPrintfTest, SStringPrintfAndAppend) {
  std::string s("old");
  EXPECT_EQ("new 1", SStringPrintf(&s, "new %d", 1));
  EXPECT_EQ("new 1", s);
  StringAppendF(&s, " and %s", "more");
  EXPECT_EQ("new 1 and more", s);

  std::wstring w(L"old");
  EXPECT_EQ(L"new 2", SStringPrintf(&w, L"new %d", 2));
  StringAppendF(&w, L" %s", L"more");
  EXPECT_EQ(L"new 2 more", w);

  // SStringPrintf with a long result.
  const std::string long_arg(3000, 'z');
  SStringPrintf(&s, "%s", long_arg.c_str());
  EXPECT_EQ(long_arg, s);

  // An argument that views the destination reads its old contents.
  s = "old";
  EXPECT_EQ("old!", SStringPrintf(&s, "%s!", s.c_str()));
}

TEST(StringPrintfTest, StringAppendVDoesNotConsumeArguments) {
  std::string s;
  AppendTwice(&s, "%d-%s;", 7, "seven");
  EXPECT_EQ("7-seven;7-seven;", s);

  // Also through the heap path.
  const std::string long_arg(1500, 'q');
  s.clear();
  AppendTwice(&s, "%s|", long_arg.c_str());
  EXPECT_EQ(long_arg + "|" + long_arg + "|", s);

  std::wstring w;
  const std::wstring long_wide(1500, L'r');
  AppendTwiceWide(&w, L"%s|", long_wide.c_str());
  EXPECT_EQ(long_wide + L"|" + long_wide + L"|", w);
}

TEST(StringPrintfTest, VsnprintfTruncatesAndMeasures) {
  char buf[5];
  EXPECT_EQ(8, CallVsnprintf(buf, sizeof(buf), "%s", "abcdefgh"));
  EXPECT_STREQ("abcd", buf);
  EXPECT_EQ(4, CallVsnprintf(buf, sizeof(buf), "%s", "abcd"));
  EXPECT_STREQ("abcd", buf);
  EXPECT_EQ(5, CallVsnprintf(buf, sizeof(buf), "%s", "abcde"));  // no room
  EXPECT_STREQ("abcd", buf);
  EXPECT_EQ(3, CallVsnprintf(nullptr, 0, "%d", 123));

  wchar_t wbuf[5];
  EXPECT_EQ(8, CallVswprintf(wbuf, 5, L"%s", L"abcdefgh"));
  EXPECT_EQ(std::wstring(L"abcd"), wbuf);
  EXPECT_EQ(5, CallVswprintf(wbuf, 5, L"%s", L"abcde"));
  EXPECT_EQ(std::wstring(L"abcd"), wbuf);
  EXPECT_EQ(2, CallVswprintf(wbuf, 5, L"%d", 42));
  EXPECT_EQ(std::wstring(L"42"), wbuf);
  EXPECT_EQ(6, CallVswprintf(nullptr, 0, L"%s", L"abcdef"));
  // A missing format is an error.
  wbuf[0] = L'x';
  EXPECT_EQ(-1, CallVswprintf(wbuf, 5, nullptr));
  EXPECT_EQ(L'\0', wbuf[0]);
}

}  // namespace
}  // namespace base
