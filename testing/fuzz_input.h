// Test helpers: seeded inputs for fuzz tests. The input of a case depends on
// the target's seed and the case number alone, so whoever knows both (the
// test process reporting a child that died) can make the same input again.
//
//   FuzzRandom random(seed, case_number);
//   std::string text = MakeText(&random);
//   MutateBytes(&random, kJsonTokens, &text);

#ifndef TESTING_FUZZ_INPUT_H_
#define TESTING_FUZZ_INPUT_H_

#include <stddef.h>
#include <stdint.h>

#include <random>
#include <string>
#include <vector>

namespace base {
namespace test {

class FuzzRandom {
 public:
  FuzzRandom(uint32_t seed, uint32_t case_number);

  uint32_t Next();
  // Uniform in [0, bound); |bound| > 0.
  uint32_t Below(uint32_t bound);
  // True once in |n| calls on average.
  bool OneIn(uint32_t n);
  // A size in [0, limit], small sizes more likely than large ones.
  size_t Size(size_t limit);
  std::string Bytes(size_t length);

  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(static_cast<uint32_t>(items.size()))];
  }

 private:
  std::mt19937 engine_;
};

// The bytes of a string literal, NULs inside included: a regression input as
// FuzzInputAsLiteral printed it.
template <size_t N>
std::string BytesOf(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// Tokens a mutation may splice in: the syntax of the format under test.
using FuzzDictionary = std::vector<std::string>;

// Applies one to |max_edits| random edits to |data|: flipped bits, bytes and
// 32-bit integers set to boundary values, inserted, deleted, duplicated or
// swapped runs, truncation, and tokens from |dictionary| (may be empty).
void MutateBytes(FuzzRandom* random,
                 const FuzzDictionary& dictionary,
                 std::string* data,
                 int max_edits = 4);

// A copy of some bytes that ends where a no-access page begins, so that a
// read past its end faults instead of reading on unnoticed.
class GuardedBytes {
 public:
  explicit GuardedBytes(const std::string& bytes);
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  ~GuardedBytes();

  const char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void* region_;
  const char* data_;
  size_t size_;
};

}  // namespace test
}  // namespace base

#endif  // TESTING_FUZZ_INPUT_H_
