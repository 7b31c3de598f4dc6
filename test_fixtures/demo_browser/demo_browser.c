/* The browser of the demo package ("brivo.exe"): says what it was started
   with and which library version it carries, then ends. */
#include <stdio.h>
#include <windows.h>

typedef const char* (*VersionFunction)(void);

int main(int argc, char** argv) {
  HMODULE library = LoadLibraryW(L"brivo.dll");
  VersionFunction version =
      library ? (VersionFunction)GetProcAddress(library, "BrivoVersion") : NULL;
  int i;
  printf("Brivo demo browser, library %s, started %s",
         version ? version() : "missing",
         argc > 1 ? "with" : "without arguments");
  for (i = 1; i < argc; ++i)
    printf(" %s", argv[i]);
  printf("\n");
  return 0;
}
