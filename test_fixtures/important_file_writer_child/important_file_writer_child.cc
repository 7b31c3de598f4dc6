// Writes numbered documents to one file with atomic writes, one after the
// other, until it is killed.
//
//   important_file_writer_child.exe <file> <first number> <event name>
//
// The named event is signalled after the first complete write, so the
// killer knows a document exists. Exit code 2 on bad arguments, 3 when a
// write fails.

#include <windows.h>

#include <shellapi.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "base/files/file_path.h"
#include "base/files/important_file_writer.h"
#include "test_fixtures/important_file_writer_child/numbered_document.h"

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv || argc != 4)
    return 2;
  const base::FilePath path(argv[1]);
  uint32_t seq = static_cast<uint32_t>(wcstoul(argv[2], nullptr, 10));
  HANDLE first_write_done = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
  if (!first_write_done)
    return 2;

  for (bool first = true;; first = false, ++seq) {
    if (!base::ImportantFileWriter::WriteFileAtomically(
            path, numbered_document::Make(seq))) {
      return 3;
    }
    if (first)
      ::SetEvent(first_write_done);
  }
}
