// A library with one export, loaded by the native-library tests. It imports
// from process_child_dependency, which lies beside it.

extern "C" __declspec(dllimport) int ProcessChildDependencyValue();

extern "C" __declspec(dllexport) int ProcessChildLibraryValue() {
  return ProcessChildDependencyValue() + 1;
}
