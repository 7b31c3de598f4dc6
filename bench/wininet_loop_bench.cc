// The bare WinINet loop of bench/download_bench.sh: the installer's
// downloader's use of WinINet (asynchronous session, the same request flags
// and time-outs, reads of its largest size issued again from the completion,
// every block written to the file, a body that ends short of its
// Content-Length resumed with a byte range) without the downloader around
// it, to tell Wine's WinINet apart from the downloader's own path:
//   wininet_loop_bench.exe <url> <file>
//   -> "state=5 bytes=209715200 resumes=0 seconds=1.234567" (state 4 on
//      failure)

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

enum class Outcome { kPending, kDone, kFailed, kResume };

// Shared by the main thread and the status callback, under |lock|.
struct Transfer {
  CRITICAL_SECTION lock;
  HINTERNET request = nullptr;
  HANDLE file = INVALID_HANDLE_VALUE;
  HANDLE done = nullptr;
  std::unique_ptr<char[]> buffer{new char[kReadSize]};
  DWORD last_read = 0;
  // The next completion is a read's, not the request's.
  bool reading = false;
  unsigned long long bytes = 0;
  // The whole body's Content-Length; 0 when the answer gave none.
  unsigned long long length = 0;
  Outcome outcome = Outcome::kPending;
};

Transfer g_transfer;

void Finish(Outcome outcome) {
  g_transfer.outcome = outcome;
  SetEvent(g_transfer.done);
}

// A read without bytes ends the body. Wine also reports none for a read
// that completed before InternetReadFile returned (it clears the count
// after queuing the read), so a body short of its length is fetched on from
// where it stopped rather than read on past the lost bytes.
void EndBody() {
  Finish(g_transfer.bytes < g_transfer.length ? Outcome::kResume
                                              : Outcome::kDone);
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
        Finish(Outcome::kFailed);
        return;
      }
      g_transfer.bytes += g_transfer.last_read;
      g_transfer.last_read = 0;
    }
    if (!InternetReadFile(g_transfer.request, g_transfer.buffer.get(),
                          kReadSize, &g_transfer.last_read)) {
      if (GetLastError() != ERROR_IO_PENDING)
        Finish(Outcome::kFailed);
      return;
    }
    if (!g_transfer.last_read) {
      EndBody();
      return;
    }
  }
}

// With the lock held: the whole body first (200, with its length), then
// only the part asked for (206).
void OnResponse() {
  DWORD status = 0;
  DWORD size = sizeof(status);
  if (!HttpQueryInfoW(g_transfer.request,
                      HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                      &size, nullptr) ||
      status != (g_transfer.bytes ? 206u : 200u)) {
    Finish(Outcome::kFailed);
    return;
  }
  if (status == 200) {
    DWORD length = 0;
    size = sizeof(length);
    if (HttpQueryInfoW(g_transfer.request,
                       HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER,
                       &length, &size, nullptr)) {
      g_transfer.length = length;
    }
  }
  g_transfer.reading = true;
  ReadOn();
}

void CALLBACK OnStatus(HINTERNET handle, DWORD_PTR, DWORD status,
                       LPVOID info, DWORD) {
  if (status != INTERNET_STATUS_REQUEST_COMPLETE)
    return;
  EnterCriticalSection(&g_transfer.lock);
  // Only the current request counts, and only until it has ended.
  if (handle == g_transfer.request && g_transfer.outcome == Outcome::kPending) {
    if (static_cast<INTERNET_ASYNC_RESULT*>(info)->dwError)
      Finish(Outcome::kFailed);
    else if (!g_transfer.reading)
      OnResponse();
    else if (!g_transfer.last_read)
      EndBody();
    else
      ReadOn();
  }
  LeaveCriticalSection(&g_transfer.lock);
}

// Sends the request for the body from |g_transfer.bytes| on.
void Send(HINTERNET connection, const std::wstring& path) {
  std::wstring range;
  if (g_transfer.bytes)
    range = L"Range: bytes=" + std::to_wstring(g_transfer.bytes) + L"-";
  EnterCriticalSection(&g_transfer.lock);
  ResetEvent(g_transfer.done);
  g_transfer.outcome = Outcome::kPending;
  g_transfer.reading = false;
  g_transfer.last_read = 0;
  g_transfer.request = HttpOpenRequestW(
      connection, L"GET", path.c_str(), L"HTTP/1.1", nullptr, nullptr,
      INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_AUTO_REDIRECT |
          INTERNET_FLAG_NO_CACHE_WRITE,
      1);
  if (!g_transfer.request ||
      (!HttpSendRequestW(g_transfer.request,
                         range.empty() ? nullptr : range.c_str(),
                         static_cast<DWORD>(range.size()), nullptr, 0) &&
       GetLastError() != ERROR_IO_PENDING)) {
    Finish(Outcome::kFailed);
  }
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
  int resumes = 0;
  int resumes_without_data = 0;
  for (;;) {
    const unsigned long long bytes_before = g_transfer.bytes;
    Send(connection, url.path);
    WaitForSingleObject(g_transfer.done, INFINITE);
    if (g_transfer.outcome != Outcome::kResume)
      break;
    // A server that keeps ending the body early without sending anything
    // new would otherwise be asked again for ever.
    resumes_without_data =
        g_transfer.bytes == bytes_before ? resumes_without_data + 1 : 0;
    if (resumes_without_data > 10) {
      g_transfer.outcome = Outcome::kFailed;
      break;
    }
    ++resumes;
    // Nothing is pending on it: its last completion has arrived.
    EnterCriticalSection(&g_transfer.lock);
    InternetCloseHandle(g_transfer.request);
    g_transfer.request = nullptr;
    LeaveCriticalSection(&g_transfer.lock);
  }
  QueryPerformanceCounter(&end);

  const bool failed = g_transfer.outcome != Outcome::kDone;
  CloseHandle(g_transfer.file);
  printf("state=%d bytes=%llu resumes=%d seconds=%.6f\n", failed ? 4 : 5,
         g_transfer.bytes, resumes,
         static_cast<double>(end.QuadPart - start.QuadPart) /
             static_cast<double>(frequency.QuadPart));
  // Ends without closing the handles: WinINet may still call back.
  fflush(stdout);
  ExitProcess(failed ? 1 : 0);
}
