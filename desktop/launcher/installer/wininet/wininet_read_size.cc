/*
 * Adjusts the read size after each read: a slow read halves it, a quick full one doubles it,
 * within the size's bounds.
 */
#include "desktop/launcher/installer/wininet/wininet_read_size.h"

namespace brivo {
namespace installer {

void WininetReadSize::OnRead(DWORD bytes, base::TimeDelta duration) {
  if (duration > base::TimeDelta::FromMilliseconds(kSlowReadMs)) {
    if (size_ > kMinSize)
      size_ /= 2;
  } else if (bytes == size_ &&
             duration < base::TimeDelta::FromMilliseconds(kFastReadMs)) {
    if (size_ < kMaxSize)
      size_ *= 2;
  }
}

}  // namespace installer
}  // namespace brivo
