#ifndef BASE_SYS_INFO_H_
#define BASE_SYS_INFO_H_

#include <stddef.h>

namespace base {

// Facts about the machine, read once per process.
class SysInfo {
 public:
  SysInfo() = delete;

  static int NumberOfProcessors();
  // The granularity of virtual memory reservations.
  static size_t VMAllocationGranularity();
};

}  // namespace base

#endif  // BASE_SYS_INFO_H_
