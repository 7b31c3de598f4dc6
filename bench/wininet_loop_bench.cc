// The bare WinINet loop of bench/download_bench.sh: the installer's
// downloader's use of WinINet (asynchronous session, the same request flags
// and time-outs, reads of its largest size issued again from the completion,
// every block written to the file) without the downloader around it, to
// tell Wine's WinINet apart from the downloader's own path:
//   wininet_loop_bench.exe <url> <file>
//   -> "state=5 bytes=209715200 seconds=1.234567" (state 4 on failure)

#include <windows.h>
#include <wininet.h>
#include <stdio.h>

#include <memory>
#include <string>

#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/wininet/wininet_read_size.h"
#include "desktop/launcher/installer/wininet/wininet_url.h"

namespace {

constexpr DWORD kReadSize = brivo::installer::WininetReadSize::kMaxSize;

struct Transfer {
  CRITICAL_SECTION lock;
  HINTERNET request = nullptr;
  HANDLE file = INVALID_HANDLE_VALUE;
  HANDLE done = nullptr;
  std::unique_ptr<char[]> buffer{new char[kReadSize]};
  DWORD last_read = 0;
  unsigned long long bytes = 0;
  bool failed = false;
};

Transfer g_transfer;

void Finish(bool failed) {
  g_transfer.failed = failed;
  SetEvent(g_transfer.done);
}

// With the lock held: writes what arrived and reads on until a read is
// pending or the body ends.
void ReadOn() {
  for (;;) {
    if (g_transfer.last_read) {
      DWORD written = 0;
      if (!WriteFile(g_transfer.file, g_transfer.buffer.get(),
                     g_transfer.last_read, &written, nullptr) ||
          written != g_transfer.last_read) {
        Finish(true);
        return;
      }
      g_transfer.bytes += g_transfer.last_read;
      g_transfer.last_read = 0;
    }
    if (!InternetReadFile(g_transfer.request, g_transfer.buffer.get(),
                          kReadSize, &g_transfer.last_read)) {
      if (GetLastError() != ERROR_IO_PENDING)
        Finish(true);
      return;
    }
    if (!g_transfer.last_read) {
      Finish(false);
      return;
    }
  }
}

void CALLBACK OnStatus(HINTERNET, DWORD_PTR, DWORD status, LPVOID info,
                       DWORD) {
  if (status != INTERNET_STATUS_REQUEST_COMPLETE)
    return;
  EnterCriticalSection(&g_transfer.lock);
  if (static_cast<INTERNET_ASYNC_RESULT*>(info)->dwError)
    Finish(true);
  else
    ReadOn();
  LeaveCriticalSection(&g_transfer.lock);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: wininet_loop_bench <url> <file>\n");
    return 2;
  }
  brivo::installer::WininetUrl url;
  if (!brivo::installer::CrackWininetUrl(base::UTF8ToWide(argv[1]), &url))
    return 2;
  InitializeCriticalSection(&g_transfer.lock);
  g_transfer.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_transfer.file =
      CreateFileW(base::UTF8ToWide(argv[2]).c_str(), GENERIC_WRITE, 0, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (g_transfer.file == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "cannot open %s\n", argv[2]);
    return 1;
  }

  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  HINTERNET internet = InternetOpenW(L"wininet_loop_bench",
                                     INTERNET_OPEN_TYPE_PRECONFIG, nullptr,
                                     nullptr, INTERNET_FLAG_ASYNC);
  InternetSetStatusCallbackW(internet, &OnStatus);
  HINTERNET connection =
      InternetConnectW(internet, url.host.c_str(), url.port, nullptr, nullptr,
                       INTERNET_SERVICE_HTTP, 0, 1);
  DWORD connect_ms = 60000, receive_ms = 30000;
  InternetSetOptionW(connection, INTERNET_OPTION_CONNECT_TIMEOUT, &connect_ms,
                     sizeof(connect_ms));
  InternetSetOptionW(connection, INTERNET_OPTION_RECEIVE_TIMEOUT, &receive_ms,
                     sizeof(receive_ms));
  InternetSetOptionW(connection, INTERNET_OPTION_SEND_TIMEOUT, &receive_ms,
                     sizeof(receive_ms));
  EnterCriticalSection(&g_transfer.lock);
  g_transfer.request = HttpOpenRequestW(
      connection, L"GET", url.path.c_str(), L"HTTP/1.1", nullptr, nullptr,
      INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_AUTO_REDIRECT |
          INTERNET_FLAG_NO_CACHE_WRITE,
      1);
  if (!g_transfer.request ||
      (!HttpSendRequestW(g_transfer.request, nullptr, 0, nullptr, 0) &&
       GetLastError() != ERROR_IO_PENDING)) {
    Finish(true);
  }
  LeaveCriticalSection(&g_transfer.lock);
  WaitForSingleObject(g_transfer.done, INFINITE);
  QueryPerformanceCounter(&end);

  CloseHandle(g_transfer.file);
  printf("state=%d bytes=%llu seconds=%.6f\n", g_transfer.failed ? 4 : 5,
         g_transfer.bytes,
         static_cast<double>(end.QuadPart - start.QuadPart) /
             static_cast<double>(frequency.QuadPart));
  // Ends without closing the handles: WinINet may still call back.
  fflush(stdout);
  ExitProcess(g_transfer.failed ? 1 : 0);
}
