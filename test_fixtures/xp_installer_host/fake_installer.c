/* A stand-in for the downloaded installer. With "--internal-version" it
 * prints FAKE_VERSION (exit code FAKE_PROBE_EXIT); otherwise it appends its
 * command line and a newline to the file named by XP_FAKE_INSTALLER_RECORD. */
#include <windows.h>
#include <stdio.h>
#include <string.h>

int main(void) {
  const char* command_line = GetCommandLineA();
  if (strstr(command_line, " --internal-version")) {
    fputs(FAKE_VERSION, stdout);
    return FAKE_PROBE_EXIT;
  }
  char record[1024];
  DWORD length = GetEnvironmentVariableA("XP_FAKE_INSTALLER_RECORD", record,
                                         sizeof(record));
  if (length == 0 || length >= sizeof(record))
    return 2;
  FILE* file = fopen(record, "ab");
  if (!file)
    return 3;
  fprintf(file, "%s\n", command_line);
  fclose(file);
  return 0;
}
