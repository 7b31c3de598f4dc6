/*
 * Answers the processor count and the allocation granularity from the shared Windows OSInfo
 * instance.
 */
#include "base/sys_info.h"

#include "base/win/windows_version.h"

namespace base {

// static
int SysInfo::NumberOfProcessors() {
  return win::OSInfo::GetInstance()->processors();
}

// static
size_t SysInfo::VMAllocationGranularity() {
  return win::OSInfo::GetInstance()->allocation_granularity();
}

}  // namespace base
