// Downloads one URL into a file with the installer's WinINet downloader and
// prints how long the transfer took, for bench/download_bench.sh:
//   download_bench.exe <url> <file, or - to keep nothing>
//   -> "state=5 bytes=209715200 seconds=1.234567"

#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>

#include "base/files/file_path.h"
#include "base/message_loop/message_loop.h"
#include "base/run_loop.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/package_fetcher/refusing_ui_callback_handler.h"
#include "desktop/launcher/installer/wininet/wininet.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: download_bench <url> <file>\n");
    return 2;
  }
  // base::RunLoop needs a MessageLoop on this thread.
  base::MessageLoop loop;
  // It is declared before wininet so it is destroyed after it.
  brivo::installer::RefusingUICallbackHandler ui_handler;
  brivo::installer::Wininet wininet(&ui_handler, nullptr);
  std::unique_ptr<brivo::installer::WininetResponseWriter> writer;
  // "-" chooses the base writer; any other argument is a UTF-8 path, widened and opened as a file
  // writer.
  if (strcmp(argv[2], "-") == 0) {
    writer = std::make_unique<brivo::installer::WininetResponseWriter>();
  } else {
    auto file = std::make_unique<brivo::installer::WininetFileResponseWriter>();
    if (!file->Open(base::FilePath(base::UTF8ToWide(argv[2])))) {
      fprintf(stderr, "cannot open %s\n", argv[2]);
      return 1;
    }
    writer = std::move(file);
  }
  base::RunLoop run_loop;
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  // The clock starts before Download, so the time needed to start the request is counted.
  QueryPerformanceCounter(&start);
  // Ownership of the writer moves in, and the quit closure is what ends run_loop.Run() once the
  // download finishes.
  if (!wininet.Download(base::UTF8ToWide(argv[1]), std::string(),
                        run_loop.QuitClosure(), std::move(writer), nullptr)) {
    fprintf(stderr, "download did not start\n");
    return 1;
  }
  run_loop.Run();
  QueryPerformanceCounter(&end);
  // Ticks divided by the frequency give seconds: 2469134 ticks at 2000000 per second print
  // 1.234567.
  printf("state=%d bytes=%llu seconds=%.6f\n",
         static_cast<int>(wininet.state()),
         static_cast<unsigned long long>(wininet.downloaded_bytes()),
         static_cast<double>(end.QuadPart - start.QuadPart) /
             static_cast<double>(frequency.QuadPart));
  // The exit status is 0 only for STATE_COMPLETED; any other final state gives 1.
  return wininet.state() == brivo::installer::Wininet::STATE_COMPLETED ? 0 : 1;
}
