/*
 * Checks how ScopedBstr and ScopedCoTaskMemPtr hand off ownership: a copy on construction, Release
 * followed by Reset, and Receive used as an output slot.
 */
#include "base/win/scoped_bstr.h"

#include "base/win/scoped_co_mem.h"

#include <shlwapi.h>

#include "gtest/gtest.h"

namespace base {
namespace win {
namespace {

TEST(ScopedBstrTest, OwnsCopy) {
  wchar_t text[] = L"brivo";
  ScopedBstr bstr(text);
  // Changing the source after construction shows that the BSTR is a separate copy.
  text[0] = L'X';
  EXPECT_STREQ(L"brivo", bstr.Get());
  EXPECT_EQ(5u, bstr.Length());

  BSTR released = bstr.Release();
  EXPECT_EQ(nullptr, bstr.Get());
  // The length of a null BSTR is 0.
  EXPECT_EQ(0u, bstr.Length());
  bstr.Reset(released);
  EXPECT_EQ(released, bstr.Get());

  // Receive frees what is held and hands out an empty slot.
  BSTR* slot = bstr.Receive();
  EXPECT_EQ(nullptr, *slot);
  *slot = ::SysAllocString(L"out");
  EXPECT_STREQ(L"out", bstr.Get());

  ScopedBstr null_text(nullptr);
  EXPECT_EQ(nullptr, null_text.Get());
}

TEST(ScopedCoTaskMemPtrTest, OwnsTaskAllocatorBlock) {
  ScopedCoTaskMemPtr<wchar_t> text;
  EXPECT_FALSE(text);
  // SHStrDupW allocates with the COM task allocator, which matches the CoTaskMemFree the wrapper
  // uses.
  ASSERT_EQ(S_OK, ::SHStrDupW(L"shell text", text.Receive()));
  EXPECT_STREQ(L"shell text", text.get());
  // Receive frees the held block first.
  ASSERT_EQ(S_OK, ::SHStrDupW(L"second", text.Receive()));
  EXPECT_STREQ(L"second", text.get());

  // After Release the caller owns the block and has to free it itself.
  wchar_t* released = text.Release();
  EXPECT_FALSE(text);
  ::CoTaskMemFree(released);
}

}  // namespace
}  // namespace win
}  // namespace base
