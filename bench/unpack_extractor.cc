// The unpack benchmark's extracting process: unpacks a 7z archive into a
// folder with the installer's extractor, as the package fetcher does.
//
//   unpack_extractor.exe <archive> <folder>
// Exit code 0 on success; otherwise prints the extractor's result.

#include <windows.h>

#include <shellapi.h>
#include <stdio.h>

#include "desktop/launcher/installer/package_fetcher/lzma_util.h"

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv || argc != 3) {
    fprintf(stderr, "usage: unpack_extractor <archive> <folder>\n");
    return 2;
  }
  brivo::installer::LzmaUtil extractor;
  DWORD result = extractor.OpenArchive(argv[1]);
  if (result == 0)
    result = extractor.UnPackArchive(argv[2]);
  ::LocalFree(argv);
  if (result != 0) {
    fprintf(stderr, "extraction failed: %lu\n", result);
    return 1;
  }
  return 0;
}
