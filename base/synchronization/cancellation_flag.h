#ifndef BASE_SYNCHRONIZATION_CANCELLATION_FLAG_H_
#define BASE_SYNCHRONIZATION_CANCELLATION_FLAG_H_

#include <stdint.h>

#include <atomic>

namespace base {

// A one-way flag: once set it stays set. Safe to set and read from any thread.
class CancellationFlag {
 public:
  CancellationFlag() : flag_(0) {}
  CancellationFlag(const CancellationFlag&) = delete;
  CancellationFlag& operator=(const CancellationFlag&) = delete;

  void Set();
  bool IsSet() const;

 private:
  std::atomic<int32_t> flag_;  // 0 = not set, 1 = set.
};

}  // namespace base

#endif  // BASE_SYNCHRONIZATION_CANCELLATION_FLAG_H_
