// Signals the named event given as its first argument, to show that it ran.

#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2)
    return 2;
  HANDLE event = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[1]);
  if (!event)
    return 1;
  ::SetEvent(event);
  ::CloseHandle(event);
  return 0;
}
