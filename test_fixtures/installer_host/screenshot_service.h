// Screenshots of the host's windows on request, for a program that drives
// the installer window from another process (the interactive demo's
// driver). A copy taken from outside reads the screen, where the window's
// latest painting may not have arrived yet; taken inside the host, the
// window and its children paint first and the copy is of their drawing.
//
// With the environment variable BRIVO_TEST_HOST_SCREENSHOTS set, the host
// creates a message-only window of class kScreenshotServiceClass on the
// thread that runs the installer. It answers WM_COPYDATA whose dwData is
// the window to copy and whose data is the path of the PNG to write
// (UTF-16, ending in a NUL): 1 when it saved the file, 0 otherwise.

#ifndef TEST_FIXTURES_INSTALLER_HOST_SCREENSHOT_SERVICE_H_
#define TEST_FIXTURES_INSTALLER_HOST_SCREENSHOT_SERVICE_H_

constexpr wchar_t kScreenshotServiceClass[] = L"BrivoTestHostScreenshots";

// Creates the window when the environment asks for it.
void StartScreenshotService();

#endif  // TEST_FIXTURES_INSTALLER_HOST_SCREENSHOT_SERVICE_H_
