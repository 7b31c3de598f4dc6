#ifndef BASE_CPU_H_
#define BASE_CPU_H_

#include <stdint.h>

#include <string>

namespace base {

// The processor's identification and feature flags, read with CPUID.
class CPU {
 public:
  // Reads the processor this runs on.
  CPU();

  // What the processor would answer; a seam for tests.
  struct Source {
    // CPUID of |leaf| and |subleaf|: EAX, EBX, ECX, EDX in |registers|.
    void (*cpuid)(uint32_t leaf, uint32_t subleaf, uint32_t registers[4]);
    // XGETBV of extended control register |xcr|; asked only when the
    // processor reports OSXSAVE.
    uint64_t (*xgetbv)(uint32_t xcr);
  };
  explicit CPU(const Source& source);

  int signature() const { return signature_; }
  int type() const { return type_; }
  int family() const { return family_; }
  int model() const { return model_; }
  int stepping() const { return stepping_; }
  int extended_model() const { return ext_model_; }
  int extended_family() const { return ext_family_; }
  bool has_mmx() const { return has_mmx_; }
  bool has_sse() const { return has_sse_; }
  bool has_sse2() const { return has_sse2_; }
  bool has_sse3() const { return has_sse3_; }
  bool has_ssse3() const { return has_ssse3_; }
  bool has_sse41() const { return has_sse41_; }
  bool has_sse42() const { return has_sse42_; }
  // The processor has AVX and the system saves the AVX registers.
  bool has_avx() const { return has_avx_; }
  bool has_avx2() const { return has_avx2_; }
  bool has_aesni() const { return has_aesni_; }
  bool has_non_stop_time_stamp_counter() const {
    return has_non_stop_time_stamp_counter_;
  }
  // 12 characters, e.g. "GenuineIntel".
  const std::string& vendor_name() const { return cpu_vendor_; }
  // The 48 bytes of the brand leaves as they are (padding included); empty
  // when the processor has no brand leaves.
  const std::string& cpu_brand() const { return cpu_brand_; }

 private:
  void Initialize(const Source& source);

  int signature_ = 0;  // Leaf 1, EAX.
  int type_ = 0;
  int family_ = 0;
  int model_ = 0;
  int stepping_ = 0;
  int ext_model_ = 0;
  int ext_family_ = 0;
  bool has_mmx_ = false;
  bool has_sse_ = false;
  bool has_sse2_ = false;
  bool has_sse3_ = false;
  bool has_ssse3_ = false;
  bool has_sse41_ = false;
  bool has_sse42_ = false;
  bool has_avx_ = false;
  bool has_avx2_ = false;
  bool has_aesni_ = false;
  bool has_non_stop_time_stamp_counter_ = false;
  std::string cpu_vendor_ = "unknown";
  std::string cpu_brand_;
};

}  // namespace base

#endif  // BASE_CPU_H_
