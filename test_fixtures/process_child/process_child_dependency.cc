// A library that process_child_library needs: found only when the loader
// looks in the folder of process_child_library.

extern "C" __declspec(dllexport) int ProcessChildDependencyValue() {
  return 41;
}
