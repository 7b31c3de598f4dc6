#ifndef DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_READ_SIZE_H_
#define DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_READ_SIZE_H_

#include <windows.h>

#include "base/time/time.h"

namespace brivo {
namespace installer {

// How many bytes the next read of a download asks for. A read completes
// only once its buffer is full (or the body ends), so the size trades the
// cost of each read against how often progress is reported: reads that
// fill quickly double it (each read costs a fixed amount, which made small
// reads on a fast link several times slower than curl under Wine), slow
// ones halve it (on a slow link a large read would leave progress still for
// many seconds).
class WininetReadSize {
 public:
  static constexpr DWORD kMinSize = 64 * 1024;
  static constexpr DWORD kInitialSize = 256 * 1024;
  static constexpr DWORD kMaxSize = 4 * 1024 * 1024;
  // A full read done sooner grows the size; any read taking longer
  // shrinks it.
  static constexpr int kFastReadMs = 50;
  static constexpr int kSlowReadMs = 500;

  DWORD size() const { return size_; }
  void Reset() { size_ = kInitialSize; }
  // A read of size() bytes brought |bytes| after |duration|.
  void OnRead(DWORD bytes, base::TimeDelta duration);

 private:
  DWORD size_ = kInitialSize;
};

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_READ_SIZE_H_
