#include <windows.h>

#include "gtest/gtest.h"

int main(int argc, char** argv) {
  // A crashing test must end its process at once instead of showing an error box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
