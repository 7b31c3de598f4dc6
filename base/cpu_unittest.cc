/*
 * Checks CPU in two ways: against the real processor, for facts any machine that runs the build
 * shows, and against FakeProcessor, a table of CPUID answers reached through CPU::Source. Source
 * holds bare function pointers, so FakeCpuid and FakeXgetbv find the table through g_fake, which
 * the fixture sets in SetUp and clears in TearDown; Read must only be called inside a FakeCPUTest.
 * The cases pin how the leaf-1 signature splits into fields, how the standard and extended limits
 * decide which leaves are read, and that XGETBV is asked only after the CPUID bits allow it.
 */
#include "base/cpu.h"

#include <string.h>

#include <array>
#include <map>
#include <utility>

#include "gtest/gtest.h"

namespace base {
namespace {

TEST(CPUTest, ThisProcessor) {
  CPU cpu;
  EXPECT_EQ(12u, cpu.vendor_name().size());
  EXPECT_NE("unknown", cpu.vendor_name());
  // The build needs SSE2, and every processor with it has the older sets.
  EXPECT_TRUE(cpu.has_sse2());
  EXPECT_TRUE(cpu.has_sse());
  EXPECT_TRUE(cpu.has_mmx());
  // Family and stepping are plain bit fields of the signature, so the accessors must agree with
  // the raw value.
  EXPECT_EQ((cpu.signature() >> 8) & 0xf, cpu.family());
  EXPECT_EQ(cpu.signature() & 0xf, cpu.stepping());
  // has_avx2 is only set on top of has_avx, so AVX2 without AVX would mean the flags were derived
  // wrongly.
  if (cpu.has_avx2()) {
    EXPECT_TRUE(cpu.has_avx());
  }
}

// A processor described by its CPUID answers.
struct FakeProcessor {
  std::map<std::pair<uint32_t, uint32_t>, std::array<uint32_t, 4>> leaves;
  uint64_t xcr0 = 0;
  int xgetbv_calls = 0;
};

// Set only between SetUp and TearDown; the fake functions dereference it without checking.
FakeProcessor* g_fake = nullptr;

void FakeCpuid(uint32_t leaf, uint32_t subleaf, uint32_t registers[4]) {
  // A leaf the table lacks reads as four zero registers.
  auto it = g_fake->leaves.find({leaf, subleaf});
  for (int i = 0; i < 4; ++i)
    registers[i] = it == g_fake->leaves.end() ? 0 : it->second[i];
}

uint64_t FakeXgetbv(uint32_t xcr) {
  ++g_fake->xgetbv_calls;
  // Only XCR0 is modelled; any other register reads as zero.
  return xcr == 0 ? g_fake->xcr0 : 0;
}

class FakeCPUTest : public testing::Test {
 protected:
  void SetUp() override {
    g_fake = &fake_;
    // "GenuineIntel": EBX "Genu", EDX "ineI", ECX "ntel".
    SetLeaf(0, {7, 0x756e6547, 0x6c65746e, 0x49656e69});
    // Extended limit 0x80000008 makes CPU read the brand leaves too; they answer zeros unless a
    // test sets them.
    SetLeaf(0x80000000, {0x80000008, 0, 0, 0});
  }
  void TearDown() override { g_fake = nullptr; }

  void SetLeaf(uint32_t leaf, std::array<uint32_t, 4> registers) {
    fake_.leaves[{leaf, 0}] = registers;
  }

  CPU Read() { return CPU(CPU::Source{FakeCpuid, FakeXgetbv}); }

  FakeProcessor fake_;
};

// XSAVE (bit 26), OSXSAVE (27) and AVX (28) of leaf 1 ECX, the three bits has_avx needs before
// XCR0 is asked.
const uint32_t kAvxEcx = (1u << 26) | (1u << 27) | (1u << 28);

TEST_F(FakeCPUTest, SignatureAndFeatures) {
  // Family 6, extended model 3, model 0xC, stepping 3: a Haswell.
  SetLeaf(1, {0x000306C3, 0, (1u << 0) | (1u << 9) | (1u << 19) | (1u << 20) |
                                 (1u << 25),
              (1u << 23) | (1u << 25) | (1u << 26)});
  CPU cpu = Read();
  EXPECT_EQ("GenuineIntel", cpu.vendor_name());
  EXPECT_EQ(0x000306C3, cpu.signature());
  EXPECT_EQ(3, cpu.stepping());
  // Model adds the low nibble 0xC to the extended model shifted into the high nibble: (0x306C3 >>
  // 12) & 0xf0 is 0x30, giving 0x3C.
  EXPECT_EQ(0x3C, cpu.model());
  EXPECT_EQ(6, cpu.family());
  EXPECT_EQ(0, cpu.type());
  EXPECT_EQ(3, cpu.extended_model());
  EXPECT_EQ(0, cpu.extended_family());
  EXPECT_TRUE(cpu.has_mmx() && cpu.has_sse() && cpu.has_sse2());
  EXPECT_TRUE(cpu.has_sse3() && cpu.has_ssse3() && cpu.has_sse41() &&
              cpu.has_sse42() && cpu.has_aesni());
  EXPECT_FALSE(cpu.has_avx());

  SetLeaf(1, {0x0FF03000, 0, 0, 0});
  cpu = Read();
  // 0x0FF03000 >> 20 is 0xFF, and (0x0FF03000 >> 12) & 3 is 3, so both fields reach their largest
  // values.
  EXPECT_EQ(0xFF, cpu.extended_family());
  EXPECT_EQ(3, cpu.type());
  // Leaf 1 ECX and EDX are zero here, so every feature flag reads false.
  EXPECT_FALSE(cpu.has_sse2() || cpu.has_sse3() || cpu.has_aesni());
}

TEST_F(FakeCPUTest, AvxNeedsTheSystemToSaveTheRegisters) {
  struct Case {
    uint32_t ecx;
    uint64_t xcr0;
    uint32_t max_leaf;
    uint32_t leaf7_ebx;
    bool avx;
    bool avx2;
    int xgetbv_calls;
  };
  // XCR0 must have both bits 1 and 2 (value & 6 == 6), so 7 and 6 pass while 2, 4 and 0 fail; a
  // max leaf of 6 leaves leaf 7 unread and zero, so AVX2 is off even with its bit set.
  const Case kCases[] = {
      {kAvxEcx, 7, 7, 1u << 5, true, true, 1},
      {kAvxEcx, 6, 7, 0, true, false, 1},
      {kAvxEcx, 2, 7, 1u << 5, false, false, 1},  // AVX state not enabled.
      {kAvxEcx, 4, 7, 1u << 5, false, false, 1},
      {kAvxEcx, 0, 7, 1u << 5, false, false, 1},
      {kAvxEcx, 7, 6, 1u << 5, true, false, 1},  // No leaf 7.
      // No OSXSAVE: XGETBV would fault and is not used.
      {kAvxEcx & ~(1u << 27), 7, 7, 1u << 5, false, false, 0},
      {kAvxEcx & ~(1u << 28), 7, 7, 1u << 5, false, false, 0},
  };
  for (const Case& test_case : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << test_case.ecx << " xcr0 "
                                    << test_case.xcr0 << " max leaf "
                                    << test_case.max_leaf);
    fake_.xcr0 = test_case.xcr0;
    // Reset per case, since the fake and its counter outlive each iteration.
    fake_.xgetbv_calls = 0;
    SetLeaf(0, {test_case.max_leaf, 0, 0, 0});
    SetLeaf(1, {0, 0, test_case.ecx, 0});
    SetLeaf(7, {0, test_case.leaf7_ebx, 0, 0});
    CPU cpu = Read();
    EXPECT_EQ(test_case.avx, cpu.has_avx());
    EXPECT_EQ(test_case.avx2, cpu.has_avx2());
    EXPECT_EQ(test_case.xgetbv_calls, fake_.xgetbv_calls);
  }
}

TEST_F(FakeCPUTest, NoStandardLeavesBeyondZero) {
  SetLeaf(0, {0, 0x756e6547, 0x6c65746e, 0x49656e69});
  SetLeaf(1, {0x000306C3, 0, kAvxEcx, 1u << 26});
  CPU cpu = Read();
  EXPECT_EQ("GenuineIntel", cpu.vendor_name());
  // With a max standard leaf of 0, leaf 1 is never read, so its answer leaves the signature at 0
  // and XGETBV unasked.
  EXPECT_EQ(0, cpu.signature());
  EXPECT_FALSE(cpu.has_sse2());
  EXPECT_EQ(0, fake_.xgetbv_calls);
}

TEST_F(FakeCPUTest, BrandAndInvariantTimeStampCounter) {
  // 48 bytes including the trailing zeros, matching the three 16-byte brand leaves; cpu_brand
  // keeps the padding, so the comparison uses all 48.
  const char kBrand[49] = "      Intel(R) Core(TM) i7-4770 CPU @ 3.40GHz\0\0";
  for (uint32_t i = 0; i < 3; ++i) {
    std::array<uint32_t, 4> registers;
    memcpy(registers.data(), kBrand + 16 * i, 16);
    SetLeaf(0x80000002 + i, registers);
  }
  SetLeaf(0x80000007, {0, 0, 0, 1u << 8});

  struct Case {
    uint32_t max_extended_leaf;
    bool has_brand;
    bool non_stop_tsc;
  };
  const Case kCases[] = {
      {0x80000008, true, true},
      {0x80000007, true, true},
      {0x80000006, true, false},
      {0x80000004, true, false},
      {0x80000003, false, false},
      {0x80000000, false, false},
      // A processor without extended leaves answers with a standard value.
      {0x0000000D, false, false},
      {0, false, false},
  };
  for (const Case& test_case : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex
                                    << test_case.max_extended_leaf);
    SetLeaf(0x80000000, {test_case.max_extended_leaf, 0, 0, 0});
    CPU cpu = Read();
    EXPECT_EQ(test_case.has_brand ? std::string(kBrand, 48) : std::string(),
              cpu.cpu_brand());
    EXPECT_EQ(test_case.non_stop_tsc, cpu.has_non_stop_time_stamp_counter());
  }
}

}  // namespace
}  // namespace base
