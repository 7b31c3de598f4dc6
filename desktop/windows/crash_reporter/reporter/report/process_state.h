// The state of a crashed process, collected from outside while the process
// waits in its crash handler: memory counters, modules, threads with their
// contexts, and a way to read its memory.
//
//   crash_reporter::ProcessStateImpl state;
//   if (state.Init(pid, exception_pointers_address, thread_id_address,
//                  fallback_modules_text)) {
//     for (const crash_reporter::ThreadInfo* thread : state.GetThreads()) ...
//   }

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_PROCESS_STATE_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_PROCESS_STATE_H_

#include <windows.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "base/strings/string_piece.h"
#include "base/win/scoped_handle.h"
#include "desktop/windows/crash_reporter/reporter/report/crash_metadata_set.h"
#include "desktop/windows/crash_reporter/reporter/report/module_info.h"
#include "desktop/windows/crash_reporter/reporter/report/process_memory_reader.h"
#include "desktop/windows/crash_reporter/reporter/report/thread_info.h"

namespace crash_reporter {

class ProcessState {
 public:
  virtual ~ProcessState() = default;
  // Whether one byte at |address| can be read.
  virtual bool CanReadMemory(uintptr_t address) const = 0;
  virtual DWORD GetExceptionCode() const = 0;
  // Always null.
  virtual const char* GetExceptionName() const = 0;
  virtual uintptr_t GetExceptionAddress() const = 0;
  // In snapshot order; owned by the state.
  virtual std::vector<const ModuleInfo*> GetModules() const = 0;
  // The module holding the exception address, or null.
  virtual const ModuleInfo* GetCrashingModule() const = 0;
  // The crashed thread first, then the others; owned by the state.
  virtual std::vector<const ThreadInfo*> GetThreads() const = 0;
  // Null when the process cannot be read.
  virtual std::unique_ptr<MemoryReader> CreateMemoryReader() const = 0;
};

// One module of the fallback list text: "name:base:size:path::" repeated,
// base and size in hexadecimal.
struct FallbackModule {
  std::wstring name;
  uintptr_t base = 0;
  uint32_t size = 0;
  std::wstring path;
};
// Entries that do not parse are skipped.
std::vector<FallbackModule> ParseFallbackModules(base::StringPiece16 text);

// Turns a device path ("\Device\HarddiskVolume1\x.exe") into a drive path
// with |drives| (pairs of "C:" and its device name "\Device\HarddiskVolume1");
// false when no device name is a prefix.
bool ConvertDevicePath(
    base::StringPiece16 device_path,
    const std::vector<std::pair<std::wstring, std::wstring>>& drives,
    std::wstring* drive_path);

class ProcessStateImpl : public ProcessState {
 public:
  // Tries of a module snapshot that fails with ERROR_BAD_LENGTH.
  static constexpr int kModuleSnapshotTries = 10;

  ProcessStateImpl();
  ProcessStateImpl(const ProcessStateImpl&) = delete;
  ProcessStateImpl& operator=(const ProcessStateImpl&) = delete;
  ~ProcessStateImpl() override;

  // Collects the state of process |process_id|. |exception_pointers_address|
  // is the address (in that process) of its EXCEPTION_POINTERS record,
  // |thread_id_address| that of the crashed thread's id; |fallback_modules|
  // is the client's "modules" metadata, used when no module snapshot can be
  // taken. False only when the process cannot be opened or the crashed
  // thread cannot be read; other failures drop the item (logged).
  bool Init(DWORD process_id,
            uintptr_t exception_pointers_address,
            uintptr_t thread_id_address,
            base::StringPiece16 fallback_modules);

  bool CanReadMemory(uintptr_t address) const override;
  DWORD GetExceptionCode() const override { return exception_code_; }
  const char* GetExceptionName() const override { return nullptr; }
  uintptr_t GetExceptionAddress() const override { return exception_address_; }
  std::vector<const ModuleInfo*> GetModules() const override;
  const ModuleInfo* GetCrashingModule() const override {
    return crashing_module_;
  }
  std::vector<const ThreadInfo*> GetThreads() const override;
  std::unique_ptr<MemoryReader> CreateMemoryReader() const override;

  // The module whose path is the process's program, or null.
  const ModuleInfo* main_module() const { return main_module_; }
  // Zero where GetProcessMemoryInfo failed.
  const ProcessMemoryCounters& memory_counters() const {
    return memory_counters_;
  }

 protected:
  // CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, |process_id|); a test seam.
  virtual HANDLE CreateModuleSnapshot(DWORD process_id);

 private:
  void ReadMemoryCounters();
  std::wstring ReadMainProgramPath();
  void ReadModules(DWORD process_id,
                   const std::wstring& main_path,
                   base::StringPiece16 fallback_modules);
  void AddModule(std::unique_ptr<ModuleInfoImpl> module,
                 const std::wstring& main_path);
  bool ReadCrashedThread(uintptr_t exception_pointers_address,
                         uintptr_t thread_id_address,
                         DWORD* crashed_thread_id);
  void ReadOtherThreads(DWORD process_id, DWORD crashed_thread_id);

  base::win::ScopedHandle process_;
  const ModuleInfo* main_module_ = nullptr;
  std::vector<std::unique_ptr<ThreadInfoImpl>> threads_;
  std::vector<std::unique_ptr<ModuleInfoImpl>> modules_;
  DWORD exception_code_ = 0;
  uintptr_t exception_address_ = 0;
  const ModuleInfo* crashing_module_ = nullptr;
  ProcessMemoryCounters memory_counters_;
};

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_PROCESS_STATE_H_
