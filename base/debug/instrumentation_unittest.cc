/*
 * Builds minimal PE headers in memory with chosen section names and feeds their base to
 * HasInstrumentationSections, so the section test runs without a real instrumented module.
 */
#include "base/debug/instrumentation.h"

#include <windows.h>
#include <string.h>

#include <initializer_list>
#include <vector>

#include "gtest/gtest.h"

namespace base {
namespace debug {
namespace {

// The headers of a module with the named sections, as the loader maps them.
class FakeImage {
 public:
  explicit FakeImage(std::initializer_list<const char*> section_names)
      : bytes_(4096) {
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(bytes_.data());
    dos->e_magic = IMAGE_DOS_SIGNATURE;
    // The NT headers start at offset 0x80, where e_lfanew tells the reader to look.
    dos->e_lfanew = 0x80;
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(bytes_.data() + 0x80);
    nt->Signature = IMAGE_NT_SIGNATURE;
    nt->FileHeader.NumberOfSections =
        static_cast<WORD>(section_names.size());
    // IMAGE_FIRST_SECTION steps past the optional header by this size, so it decides where the
    // section table begins.
    nt->FileHeader.SizeOfOptionalHeader = sizeof(IMAGE_OPTIONAL_HEADER);
    IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (const char* name : section_names) {
      // Copies at most 8 bytes; an 8-character name fills the field with no terminating zero,
      // which PE allows.
      memcpy(section->Name, name, strnlen(name, IMAGE_SIZEOF_SHORT_NAME));
      ++section;
    }
  }

  const void* base() const { return bytes_.data(); }

 private:
  std::vector<unsigned char> bytes_;
};

TEST(InstrumentationTest, NeedsBothSections) {
  struct Case {
    FakeImage image;
    bool instrumented;
  };
  // Each FakeImage owns its buffer, so every case keeps its own headers.
  const Case kCases[] = {
      {FakeImage({".text", ".data"}), false},
      {FakeImage({".text", ".thunks"}), false},
      {FakeImage({".text", ".syzygy"}), false},
      {FakeImage({".text", ".thunks", ".syzygy"}), true},
      {FakeImage({".SYZYGY", ".data", ".Thunks"}), true},
      {FakeImage({".thunks1", ".syzygy"}), false},
      {FakeImage({}), false},
  };
  for (size_t i = 0; i < sizeof(kCases) / sizeof(kCases[0]); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kCases[i].instrumented,
              internal::HasInstrumentationSections(
                  kCases[i].image.base()));
  }
}

TEST(InstrumentationTest, ThisModuleIsNotInstrumented) {
  // Called twice so the second call takes the cached state.
  EXPECT_FALSE(IsBinaryInstrumented());
  EXPECT_FALSE(IsBinaryInstrumented());
}

}  // namespace
}  // namespace debug
}  // namespace base
