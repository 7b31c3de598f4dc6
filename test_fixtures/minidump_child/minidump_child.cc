// Child program of the minidump and upload-log tests. It prepares, in its
// own memory, what a crashed process leaves for its reporter: an exception
// record (code 0xC0000005 at address 0x401000) with its captured context,
// the EXCEPTION_POINTERS to them, and a 784-byte exception-information block
// (requesting thread id, exception-pointers address, assertion record of
// type 1). It prints the block's address in decimal and a line end to
// standard output, then waits until its standard input ends.


#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

struct ExceptionInformation {
  uint32_t thread_id;
  uint32_t exception_pointers;
  wchar_t expression[128];
  wchar_t function[128];
  wchar_t file[128];
  uint32_t line;
  uint32_t assertion_type;
};
static_assert(sizeof(ExceptionInformation) == 784, "shared layout");

EXCEPTION_RECORD g_record;
CONTEXT g_context;
EXCEPTION_POINTERS g_pointers;
ExceptionInformation g_block;

}  // namespace

int main() {
  RtlCaptureContext(&g_context);
  g_record.ExceptionCode = 0xC0000005;
  g_record.ExceptionAddress = reinterpret_cast<void*>(0x401000);
  g_pointers.ExceptionRecord = &g_record;
  g_pointers.ContextRecord = &g_context;
  g_block.thread_id = GetCurrentThreadId();
  g_block.exception_pointers =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&g_pointers));
  wcscpy(g_block.expression, L"index < size");
  wcscpy(g_block.function, L"Lookup");
  wcscpy(g_block.file, L"table.cc");
  g_block.line = 42;
  g_block.assertion_type = 1;

  char line[32];
  const int length = snprintf(
      line, sizeof(line), "%lu\n",
      static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&g_block)));
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, length, &written, nullptr);

  char buffer[64];
  DWORD read = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &read,
                  nullptr) &&
         read > 0) {
  }
  return 0;
}
