/*
 * Gathers the state of a crashed process from outside it: memory counters, loaded modules, the
 * crashed thread's exception and context, and the other threads. Init opens the process, then runs
 * the steps in a fixed order. It reads memory counters, then the main program path, then modules
 * (from a snapshot, or from the fallback list when the snapshot yields none). Next come the
 * crashed thread, then the crashing module lookup by exception address, then the remaining
 * threads. Kernel device paths are turned into drive-letter paths so the main module can be
 * matched against module paths. Only failing to open the process or to read the crashed thread
 * makes Init return false; other failures are logged and leave their parts empty.
 */
#include "desktop/windows/crash_reporter/reporter/report/process_state.h"

#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <wchar.h>

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"

namespace crash_reporter {

namespace {

constexpr DWORD kMinThreadEntrySize = 16;

// At most 16 digits, so the value fits 64 bits without overflow; there is no prefix or sign, and
// empty text fails. Example: "7fe0" gives 0x7FE0.
bool ParseHex(base::StringPiece16 text, uint64_t* value) {
  if (text.empty() || text.size() > 16)
    return false;
  uint64_t result = 0;
  for (wchar_t c : text) {
    int digit;
    if (c >= L'0' && c <= L'9')
      digit = c - L'0';
    else if (c >= L'a' && c <= L'f')
      digit = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F')
      digit = c - L'A' + 10;
    else
      return false;
    result = result * 16 + digit;
  }
  *value = result;
  return true;
}

// Reads exactly sizeof(T) bytes at |address| of |process|.
template <typename T>
bool ReadRemote(HANDLE process, uintptr_t address, T* out) {
  SIZE_T read = 0;
  // A partial read counts as failure, so |out| is only trusted when all sizeof(T) bytes arrived.
  return ::ReadProcessMemory(process, reinterpret_cast<const void*>(address),
                             out, sizeof(T), &read) &&
         read == sizeof(T);
}

// Pairs of drive ("C:") and device name; logs failures.
std::vector<std::pair<std::wstring, std::wstring>> ReadDriveDevices() {
  std::vector<std::pair<std::wstring, std::wstring>> drives;
  wchar_t buffer[512];
  // The result is NUL-separated strings ending in an extra NUL, such as "C:\", NUL, "D:\", NUL,
  // NUL; a length at or above the buffer size means it did not fit.
  DWORD length = ::GetLogicalDriveStringsW(ARRAYSIZE(buffer) - 1, buffer);
  if (length == 0 || length >= ARRAYSIZE(buffer)) {
    LOG(WARNING) << "GetLogicalDriveStrings failed";
    return drives;
  }
  // Guarantees the terminating empty string, so the loop below ends inside the buffer.
  buffer[length] = 0;
  for (const wchar_t* drive = buffer; *drive; drive += wcslen(drive) + 1) {
    // "C:\" becomes "C:", the form QueryDosDeviceW takes.
    std::wstring drive_name(drive, std::min<size_t>(wcslen(drive), 2));
    wchar_t device[MAX_PATH];
    if (!::QueryDosDeviceW(drive_name.c_str(), device, MAX_PATH)) {
      LOG(WARNING) << "QueryDosDevice failed for '"
                   << base::WideToUTF8(drive_name) << "' (from '"
                   << base::WideToUTF8(drive) << "')";
      continue;
    }
    drives.emplace_back(drive_name, device);
  }
  return drives;
}

}  // namespace

// Items are separated by "::" and hold name:base:size:path, with base and size in hex. The path
// keeps everything after the third colon, so drive paths survive. Example:
// "a.dll:10000000:1000:C:\a.dll" gives base 0x10000000, size 0x1000 and path "C:\a.dll". Malformed
// items are skipped, not fatal.
std::vector<FallbackModule> ParseFallbackModules(base::StringPiece16 text) {
  std::vector<FallbackModule> modules;
  while (!text.empty()) {
    size_t end = text.find(base::StringPiece16(L"::"));
    base::StringPiece16 item =
        end == base::StringPiece16::npos ? text : text.substr(0, end);
    text = end == base::StringPiece16::npos ? base::StringPiece16()
                                            : text.substr(end + 2);
    // name:base:size:path
    size_t first = item.find(L':');
    size_t second = first == base::StringPiece16::npos
                        ? first
                        : item.find(L':', first + 1);
    size_t third = second == base::StringPiece16::npos
                       ? second
                       : item.find(L':', second + 1);
    if (third == base::StringPiece16::npos)
      continue;
    uint64_t base = 0;
    uint64_t size = 0;
    if (!ParseHex(item.substr(first + 1, second - first - 1), &base) ||
        !ParseHex(item.substr(second + 1, third - second - 1), &size) ||
        base > UINTPTR_MAX || size > UINT32_MAX) {
      continue;
    }
    FallbackModule module;
    module.name = item.substr(0, first).as_string();
    module.base = static_cast<uintptr_t>(base);
    module.size = static_cast<uint32_t>(size);
    module.path = item.substr(third + 1).as_string();
    modules.push_back(module);
  }
  return modules;
}

// The first matching drive wins. Example: "\Device\HarddiskVolume3\app\x.exe" with ("C:",
// "\Device\HarddiskVolume3") gives "C:\app\x.exe", and the separator rule keeps
// "\Device\HarddiskVolume1" from matching "\Device\HarddiskVolume10\...".
bool ConvertDevicePath(
    base::StringPiece16 device_path,
    const std::vector<std::pair<std::wstring, std::wstring>>& drives,
    std::wstring* drive_path) {
  for (const auto& drive : drives) {
    const std::wstring& device = drive.second;
    // The device name must end at a path separator.
    if (!device.empty() && device_path.starts_with(device) &&
        (device_path.size() == device.size() ||
         device_path[device.size()] == L'\\')) {
      *drive_path = drive.first + device_path.substr(device.size()).as_string();
      return true;
    }
  }
  return false;
}

ProcessStateImpl::ProcessStateImpl() = default;

ProcessStateImpl::~ProcessStateImpl() = default;

bool ProcessStateImpl::Init(DWORD process_id,
                            uintptr_t exception_pointers_address,
                            uintptr_t thread_id_address,
                            base::StringPiece16 fallback_modules) {
  // Query access serves the memory counters and image name; VM read access serves every
  // ReadProcessMemory call on this handle.
  process_.Set(::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ,
                             FALSE, process_id));
  if (!process_.IsValid()) {
    LOG(WARNING) << "OpenProcess failed for " << process_id;
    return false;
  }
  ReadMemoryCounters();
  // The main path is read before modules because AddModule matches each module path against it.
  ReadModules(process_id, ReadMainProgramPath(), fallback_modules);
  DWORD crashed_thread_id = 0;
  // Must precede the module search, which needs exception_address_, and ReadOtherThreads, which
  // skips the crashed thread's ID.
  if (!ReadCrashedThread(exception_pointers_address, thread_id_address,
                         &crashed_thread_id)) {
    return false;
  }
  // The first module whose range holds the exception address wins; crashing_module_ stays null
  // when none does.
  for (const auto& module : modules_) {
    if (module->Contains(exception_address_)) {
      crashing_module_ = module.get();
      break;
    }
  }
  ReadOtherThreads(process_id, crashed_thread_id);
  return true;
}

// On failure the counters keep their defaults. PrivateUsage exists only in the EX structure, hence
// the cast for the call.
void ProcessStateImpl::ReadMemoryCounters() {
  PROCESS_MEMORY_COUNTERS_EX counters = {};
  counters.cb = sizeof(counters);
  if (!::GetProcessMemoryInfo(
          process_.Get(),
          reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
          sizeof(counters))) {
    LOG(WARNING) << "GetProcessMemoryInfo failed";
    return;
  }
  memory_counters_.working_set_size = counters.WorkingSetSize;
  memory_counters_.peak_working_set_size = counters.PeakWorkingSetSize;
  memory_counters_.private_usage = counters.PrivateUsage;
}

// The kernel reports a device path, which cannot equal the drive-letter paths of the module
// snapshot until converted. When conversion fails, the device path is returned and the drive table
// is logged for diagnosis.
std::wstring ProcessStateImpl::ReadMainProgramPath() {
  wchar_t buffer[MAX_PATH];
  DWORD length =
      ::GetProcessImageFileNameW(process_.Get(), buffer, MAX_PATH);
  if (length == 0) {
    LOG(WARNING) << "GetProcessImageFileName failed";
    return std::wstring();
  }
  std::wstring device_path(buffer, length);
  auto drives = ReadDriveDevices();
  std::wstring drive_path;
  if (ConvertDevicePath(device_path, drives, &drive_path))
    return drive_path;
  LOG(WARNING) << "Could not convert process image file name '"
               << base::WideToUTF8(device_path) << "'";
  for (const auto& drive : drives) {
    LOG(WARNING) << base::WideToUTF8(drive.first) << " "
                 << base::WideToUTF8(drive.second);
  }
  return device_path;
}

HANDLE ProcessStateImpl::CreateModuleSnapshot(DWORD process_id) {
  return ::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process_id);
}

// The first module whose path equals main_path, ASCII case-insensitively, becomes the main module.
// The raw pointer is taken before the move and stays valid because moving the unique_ptr does not
// move the object.
void ProcessStateImpl::AddModule(std::unique_ptr<ModuleInfoImpl> module,
                                 const std::wstring& main_path) {
  if (!main_module_ && !main_path.empty() &&
      base::EqualsCaseInsensitiveASCII(module->GetPath(), main_path)) {
    main_module_ = module.get();
  }
  modules_.push_back(std::move(module));
}

void ProcessStateImpl::ReadModules(DWORD process_id,
                                   const std::wstring& main_path,
                                   base::StringPiece16 fallback_modules) {
  base::win::ScopedHandle snapshot;
  // Retries continue only while the error is ERROR_BAD_LENGTH; any other error ends the loop after
  // one attempt.
  for (int tries_left = kModuleSnapshotTries; tries_left > 0; --tries_left) {
    snapshot.Set(CreateModuleSnapshot(process_id));
    if (snapshot.IsValid())
      break;
    DWORD error = ::GetLastError();
    LOG(WARNING) << "TH32CS_SNAPMODULE failed, retries_left="
                 << tries_left - 1 << ", error=" << error;
    if (error != ERROR_BAD_LENGTH)
      break;
  }
  if (snapshot.IsValid()) {
    MODULEENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    if (!::Module32FirstW(snapshot.Get(), &entry)) {
      LOG(WARNING) << "Module32First failed";
    } else {
      do {
        uintptr_t base = reinterpret_cast<uintptr_t>(entry.modBaseAddr);
        AddModule(std::make_unique<ModuleInfoImpl>(
                      entry.szModule, entry.szExePath, base,
                      base + entry.modBaseSize),
                  main_path);
      } while (::Module32NextW(snapshot.Get(), &entry));
    }
  }
  // The fallback list is used only when the snapshot produced no modules at all.
  if (modules_.empty()) {
    LOG(WARNING) << "Using fallback modules";
    for (const FallbackModule& module : ParseFallbackModules(fallback_modules)) {
      AddModule(std::make_unique<ModuleInfoImpl>(module.name, module.path,
                                                 module.base,
                                                 module.base + module.size),
                main_path);
    }
  }
  // All module paths are logged so a mismatch with main_path can be seen.
  if (!main_module_) {
    LOG(WARNING) << "Couldn't find main module for '"
                 << base::WideToUTF8(main_path) << "'";
    for (const auto& module : modules_)
      LOG(WARNING) << "Module path: " << base::WideToUTF8(module->GetPath());
  }
}

bool ProcessStateImpl::ReadCrashedThread(uintptr_t exception_pointers_address,
                                         uintptr_t thread_id_address,
                                         DWORD* crashed_thread_id) {
  if (!ReadRemote(process_.Get(), thread_id_address, crashed_thread_id)) {
    LOG(WARNING) << "Could not read ID of crashed thread";
    return false;
  }
  // The address holds a pointer to the EXCEPTION_POINTERS record, which
  // points at the exception record and the context record.
  uint32_t pointers_address = 0;
  EXCEPTION_POINTERS pointers = {};
  EXCEPTION_RECORD record = {};
  CONTEXT context = {};
  if (!ReadRemote(process_.Get(), exception_pointers_address,
                  &pointers_address) ||
      !ReadRemote(process_.Get(), pointers_address, &pointers) ||
      !ReadRemote(process_.Get(),
                  reinterpret_cast<uintptr_t>(pointers.ExceptionRecord),
                  &record) ||
      !ReadRemote(process_.Get(),
                  reinterpret_cast<uintptr_t>(pointers.ContextRecord),
                  &context)) {
    LOG(WARNING) << "Could not read exception pointers of the crashed thread";
    return false;
  }
  // The exception fields are set only after all four reads have succeeded.
  exception_code_ = record.ExceptionCode;
  exception_address_ = reinterpret_cast<uintptr_t>(record.ExceptionAddress);
  // Pushed before ReadOtherThreads runs, so the crashed thread is the first entry of threads_.
  auto thread = std::make_unique<ThreadInfoImpl>(*crashed_thread_id, true);
  if (!thread->InitWithContext(process_.Get(), context))
    return false;
  threads_.push_back(std::move(thread));
  return true;
}

void ProcessStateImpl::ReadOtherThreads(DWORD process_id,
                                        DWORD crashed_thread_id) {
  // A thread snapshot covers the whole system, so entries are filtered by owner process below.
  base::win::ScopedHandle snapshot(
      ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot.IsValid()) {
    LOG(WARNING) << "TH32CS_SNAPTHREAD failed";
    return;
  }
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  if (!::Thread32First(snapshot.Get(), &entry)) {
    LOG(WARNING) << "Thread32First failed, te.dwSize=" << entry.dwSize
                 << ", min size=" << kMinThreadEntrySize;
    return;
  }
  do {
    // Entries whose dwSize is below kMinThreadEntrySize are skipped before their owner and thread
    // IDs are used.
    if (entry.dwSize >= kMinThreadEntrySize &&
        entry.th32OwnerProcessID == process_id &&
        entry.th32ThreadID != crashed_thread_id) {
      auto thread =
          std::make_unique<ThreadInfoImpl>(entry.th32ThreadID, false);
      // A thread whose Init fails is dropped without a log.
      if (thread->Init(process_.Get()))
        threads_.push_back(std::move(thread));
    }
    // dwSize is reset before each Thread32Next because the previous call may have changed it.
    entry.dwSize = sizeof(entry);
  } while (::Thread32Next(snapshot.Get(), &entry));
}

// Probes a single byte; success means only that this one byte was readable.
bool ProcessStateImpl::CanReadMemory(uintptr_t address) const {
  uint8_t byte;
  SIZE_T read = 0;
  return ::ReadProcessMemory(process_.Get(),
                             reinterpret_cast<const void*>(address), &byte, 1,
                             &read) &&
         read == 1;
}

// The pointers are owned by modules_ and stay valid as long as this object does.
std::vector<const ModuleInfo*> ProcessStateImpl::GetModules() const {
  std::vector<const ModuleInfo*> modules;
  for (const auto& module : modules_)
    modules.push_back(module.get());
  return modules;
}

std::vector<const ThreadInfo*> ProcessStateImpl::GetThreads() const {
  std::vector<const ThreadInfo*> threads;
  for (const auto& thread : threads_)
    threads.push_back(thread.get());
  return threads;
}

// The reader borrows process_'s handle, so it must not outlive this object; null when Init never
// opened the process.
std::unique_ptr<MemoryReader> ProcessStateImpl::CreateMemoryReader() const {
  if (!process_.IsValid())
    return nullptr;
  return std::make_unique<ProcessMemoryReader>(process_.Get());
}

}  // namespace crash_reporter
