// Stands in for a downloaded package executable in the package fetcher's
// tests: answers the print-only switches the way an installer does, with the
// values this variant was built with (FAKE_VERSION, FAKE_STREAM; without
// them the product's own; FAKE_CHATTY prints far too much; FAKE_SLEEPY
// answers, then does not end for ten minutes), and does nothing else.

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "desktop/product/product_info.h"

int main(int argc, char** argv) {
  std::string value;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--internal-version") == 0) {
#if defined(FAKE_CHATTY)
      value.assign(4096, '9');
#elif defined(FAKE_VERSION)
      value = FAKE_VERSION;
#else
      value = brivo::product::GetInternalVersion();
#endif
    } else if (strcmp(argv[i], "--stream") == 0) {
#if defined(FAKE_STREAM)
      value = FAKE_STREAM;
#else
      value = brivo::product::GetChannelName();
#endif
    }
  }
  fwrite(value.data(), 1, value.size(), stdout);
#if defined(FAKE_SLEEPY)
  fflush(stdout);
  ::Sleep(10 * 60 * 1000);
#endif
  return 1;
}
