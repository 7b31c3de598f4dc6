/*
 * Checks the section lookups against the test's own executable, reached through the linker-defined
 * __ImageBase symbol at its DOS header.
 */
#include "base/win/pe_image.h"

#include <windows.h>

#include "gtest/gtest.h"

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace base {
namespace win {
namespace {

TEST(PEImageTest, SectionsOfThisModule) {
  PEImage image(&__ImageBase);
  EXPECT_EQ(reinterpret_cast<HMODULE>(&__ImageBase), image.module());
  ASSERT_LT(0, image.GetNumSections());

  PIMAGE_SECTION_HEADER text = image.GetImageSectionHeaderByName(".text");
  ASSERT_TRUE(text);
  EXPECT_EQ(text, image.GetImageSectionHeaderByName(".TEXT"));
  // Relies on this module's layout, which places .text first in its section table.
  EXPECT_EQ(text, image.GetSectionHeader(0));
  EXPECT_FALSE(image.GetImageSectionHeaderByName(".nothere"));
  EXPECT_FALSE(image.GetImageSectionHeaderByName(nullptr));
  // An index equal to the section count is the first one out of range.
  EXPECT_FALSE(image.GetSectionHeader(image.GetNumSections()));

  EXPECT_EQ(nullptr, image.RVAToAddr(0));
  EXPECT_EQ(reinterpret_cast<char*>(&__ImageBase) + text->VirtualAddress,
            image.RVAToAddr(text->VirtualAddress));
}

}  // namespace
}  // namespace win
}  // namespace base
