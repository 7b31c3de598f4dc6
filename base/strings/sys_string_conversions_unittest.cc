#include "base/strings/sys_string_conversions.h"

#include <windows.h>

#include <string>

#include "gtest/gtest.h"

namespace base {
namespace {

TEST(SysStringConversionsTest, SysWideToUTF8) {
  EXPECT_EQ("Hello, world", SysWideToUTF8(L"Hello, world"));
  EXPECT_EQ("\xe4\xbd\xa0\xe5\xa5\xbd", SysWideToUTF8(L"\x4f60\x597d"));
  // A supplementary character (a surrogate pair).
  EXPECT_EQ("\xF0\x90\x8C\x80", SysWideToUTF8(L"\xd800\xdf00"));
  // Embedded NULs are converted too (explicit length).
  EXPECT_EQ(std::string("a\0b", 3), SysWideToUTF8(std::wstring(L"a\0b", 3)));
  EXPECT_EQ(std::string(), SysWideToUTF8(std::wstring()));
}

TEST(SysStringConversionsTest, SysUTF8ToWide) {
  EXPECT_EQ(L"Hello, world", SysUTF8ToWide("Hello, world"));
  EXPECT_EQ(L"\x4f60\x597d", SysUTF8ToWide("\xe4\xbd\xa0\xe5\xa5\xbd"));
  EXPECT_EQ(L"\xd800\xdf00", SysUTF8ToWide("\xF0\x90\x8C\x80"));
  EXPECT_EQ(std::wstring(L"a\0b", 3), SysUTF8ToWide(StringPiece("a\0b", 3)));
  EXPECT_EQ(std::wstring(), SysUTF8ToWide(""));
  EXPECT_EQ(std::wstring(), SysUTF8ToWide(StringPiece()));
}

TEST(SysStringConversionsTest, CodePages) {
  // Windows-1252: 0xE9 is e-acute, 0x80 the euro sign.
  EXPECT_EQ(L"caf\x00e9 \x20ac", SysMultiByteToWide("caf\xe9 \x80", 1252));
  EXPECT_EQ("caf\xe9 \x80", SysWideToMultiByte(L"caf\x00e9 \x20ac", 1252));
  EXPECT_EQ(std::string(), SysWideToMultiByte(L"", 1252));
  EXPECT_EQ(std::wstring(), SysMultiByteToWide("", 1252));
  // CP_UTF8 is what the UTF-8 forms use.
  EXPECT_EQ(SysUTF8ToWide("\xc3\xa9"), SysMultiByteToWide("\xc3\xa9", CP_UTF8));
  EXPECT_EQ(SysWideToUTF8(L"\x00e9"), SysWideToMultiByte(L"\x00e9", CP_UTF8));
}

TEST(SysStringConversionsTest, FailedSizePassGivesEmpty) {
  // An invalid code page makes the first (size) pass fail.
  EXPECT_EQ(std::wstring(), SysMultiByteToWide("abc", 0xFFFFFFFF));
  EXPECT_EQ(std::string(), SysWideToMultiByte(L"abc", 0xFFFFFFFF));
}

TEST(SysStringConversionsTest, NativeMB) {
  // ASCII survives every ANSI code page.
  EXPECT_EQ("plain ascii", SysWideToNativeMB(L"plain ascii"));
  EXPECT_EQ(L"plain ascii", SysNativeMBToWide("plain ascii"));
  EXPECT_EQ(SysMultiByteToWide("x", CP_ACP), SysNativeMBToWide("x"));
}

}  // namespace
}  // namespace base
