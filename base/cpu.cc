#include "base/cpu.h"

#include <intrin.h>
#include <string.h>

namespace base {

namespace {

void ProcessorCpuid(uint32_t leaf, uint32_t subleaf, uint32_t registers[4]) {
  int values[4];
  __cpuidex(values, static_cast<int>(leaf), static_cast<int>(subleaf));
  for (int i = 0; i < 4; ++i)
    registers[i] = static_cast<uint32_t>(values[i]);
}

uint64_t ProcessorXgetbv(uint32_t xcr) {
  uint32_t eax, edx;
  asm volatile("xgetbv" : "=a"(eax), "=d"(edx) : "c"(xcr));
  return (static_cast<uint64_t>(edx) << 32) | eax;
}

bool Bit(uint32_t value, int bit) {
  return (value >> bit) & 1;
}

enum { kEax = 0, kEbx = 1, kEcx = 2, kEdx = 3 };

}  // namespace

CPU::CPU() {
  Initialize(Source{ProcessorCpuid, ProcessorXgetbv});
}

CPU::CPU(const Source& source) {
  Initialize(source);
}

void CPU::Initialize(const Source& source) {
  uint32_t info[4];

  // Leaf 0: the highest standard leaf and the vendor (EBX, EDX, ECX).
  source.cpuid(0, 0, info);
  const uint32_t num_ids = info[kEax];
  char vendor[12];
  memcpy(vendor, &info[kEbx], 4);
  memcpy(vendor + 4, &info[kEdx], 4);
  memcpy(vendor + 8, &info[kEcx], 4);
  cpu_vendor_.assign(vendor, sizeof(vendor));

  uint32_t leaf1[4] = {};
  uint32_t leaf7[4] = {};
  if (num_ids > 0)
    source.cpuid(1, 0, leaf1);
  if (num_ids >= 7)
    source.cpuid(7, 0, leaf7);

  if (num_ids > 0) {
    const uint32_t eax = leaf1[kEax];
    const uint32_t ecx = leaf1[kEcx];
    const uint32_t edx = leaf1[kEdx];
    signature_ = static_cast<int>(eax);
    stepping_ = eax & 0xf;
    model_ = ((eax >> 4) & 0xf) + ((eax >> 12) & 0xf0);
    family_ = (eax >> 8) & 0xf;
    type_ = (eax >> 12) & 0x3;
    ext_model_ = (eax >> 16) & 0xf;
    ext_family_ = (eax >> 20) & 0xff;
    has_mmx_ = Bit(edx, 23);
    has_sse_ = Bit(edx, 25);
    has_sse2_ = Bit(edx, 26);
    has_sse3_ = Bit(ecx, 0);
    has_ssse3_ = Bit(ecx, 9);
    has_sse41_ = Bit(ecx, 19);
    has_sse42_ = Bit(ecx, 20);
    has_aesni_ = Bit(ecx, 25);
    // AVX needs the processor (bit 28), XSAVE (26) and a system that saves
    // the SSE and AVX registers (OSXSAVE, 27, then XCR0 bits 1 and 2).
    // XGETBV faults without OSXSAVE, so it is asked last.
    has_avx_ = Bit(ecx, 26) && Bit(ecx, 27) && Bit(ecx, 28) &&
               (source.xgetbv(0) & 6) == 6;
    has_avx2_ = has_avx_ && Bit(leaf7[kEbx], 5);
  }

  // Extended leaves answer from 0x80000000 up. A processor without them
  // answers leaf 0x80000000 with a value below that: no brand then.
  source.cpuid(0x80000000, 0, info);
  const uint32_t max_extended = info[kEax];
  if (max_extended >= 0x80000004) {
    char brand[48];
    for (uint32_t i = 0; i < 3; ++i) {
      source.cpuid(0x80000002 + i, 0, info);
      memcpy(brand + 16 * i, info, 16);
    }
    cpu_brand_.assign(brand, sizeof(brand));
  }
  if (max_extended >= 0x80000007) {
    source.cpuid(0x80000007, 0, info);
    has_non_stop_time_stamp_counter_ = Bit(info[kEdx], 8);
  }
}

}  // namespace base
