#include "base/win/scoped_variant.h"

#include "gtest/gtest.h"

namespace base {
namespace win {
namespace {

TEST(ScopedVariantTest, HoldsStringCopy) {
  ScopedVariant empty;
  EXPECT_EQ(VT_EMPTY, empty.type());

  ScopedVariant text(L"brivo");
  EXPECT_EQ(VT_BSTR, text.type());
  EXPECT_STREQ(L"brivo", V_BSTR(text.get()));

  VARIANT released = text.Release();
  EXPECT_EQ(VT_EMPTY, text.type());
  EXPECT_EQ(VT_BSTR, V_VT(&released));
  text.Reset(released);
  EXPECT_STREQ(L"brivo", V_BSTR(text.get()));
  text.Reset();
  EXPECT_EQ(VT_EMPTY, text.type());
}

TEST(ScopedVariantTest, SetArrayTakesElementType) {
  ScopedVariant variant(L"replaced");
  SAFEARRAY* array = ::SafeArrayCreateVector(VT_I4, 0, 3);
  ASSERT_NE(nullptr, array);
  variant.Set(array);
  EXPECT_EQ(VT_ARRAY | VT_I4, variant.type());
  EXPECT_EQ(array, V_ARRAY(variant.get()));
}

TEST(ScopedVariantTest, SetArrayWithoutElementTypeKeepsNothing) {
  // A bare descriptor carries no element type.
  SAFEARRAY* array = nullptr;
  ASSERT_EQ(S_OK, ::SafeArrayAllocDescriptor(1, &array));
  {
    ScopedVariant variant(L"replaced");
    variant.Set(array);
    EXPECT_EQ(VT_EMPTY, variant.type());
  }
  // Still the caller's: destroying it here must not be a double free.
  EXPECT_EQ(S_OK, ::SafeArrayDestroyDescriptor(array));
}

}  // namespace
}  // namespace win
}  // namespace base
