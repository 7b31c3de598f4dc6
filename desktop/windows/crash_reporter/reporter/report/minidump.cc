/*
 * Writes minidumps of another process through dbghelp's MiniDumpWriteDump while keeping the file
 * under a byte cap. WriteClientMinidump and WriteReporterMinidump open the process and read its
 * exception-information block out of that process's memory, either in pieces or whole. They then
 * pass the block to WriteMinidumpFile, which creates the file and deletes it when writing fails.
 * WriteCappedMinidump loads dbghelp for the one call and wraps MiniDumpWriteDump in a writer that
 * takes a process-wide lock, so concurrent requests reach dbghelp one at a time.
 * WriteCappedMinidumpWith attaches the version and optional assertion streams and tries each entry
 * of kDumpTypes in turn, emptying the file before each retry.
 */
#include "desktop/windows/crash_reporter/reporter/report/minidump.h"

#include <string>

#include "base/files/file_util.h"
#include "base/lazy_instance.h"
#include "base/logging.h"
#include "base/native_library.h"
#include "base/strings/stringprintf.h"
#include "base/synchronization/lock.h"
#include "base/win/scoped_handle.h"
#include "desktop/product/product_info.h"

namespace crash_reporter {

namespace {

// MiniDumpWithIndirectlyReferencedMemory, then MiniDumpNormal.
const MINIDUMP_TYPE kDumpTypes[] = {static_cast<MINIDUMP_TYPE>(0x40),
                                    static_cast<MINIDUMP_TYPE>(0)};

// A limit separate from byte_cap: a dump of 4 GiB or more is rejected even when byte_cap is
// larger, for example UINT64_MAX.
const uint64_t kFourGiB = 0x100000000ULL;

// Signature used to cast the address that is looked up by name in the dynamically loaded dbghelp.
typedef BOOL(WINAPI* MiniDumpWriteDumpFunction)(
    HANDLE process,
    DWORD process_id,
    HANDLE file,
    MINIDUMP_TYPE type,
    PMINIDUMP_EXCEPTION_INFORMATION exception,
    PMINIDUMP_USER_STREAM_INFORMATION user_streams,
    PMINIDUMP_CALLBACK_INFORMATION callback);

// dbghelp is single-threaded, and crash requests are handled on several
// threads at once: its calls are serialized.
base::LazyInstance<base::Lock>::Leaky g_dbghelp_lock =
    LAZY_INSTANCE_INITIALIZER;

// Production MinidumpWriter that forwards to the MiniDumpWriteDump pointer it was given; the
// library holding that pointer must stay loaded for as long as the writer is used.
class DbghelpMinidumpWriter : public MinidumpWriter {
 public:
  explicit DbghelpMinidumpWriter(MiniDumpWriteDumpFunction function)
      : function_(function) {}

  bool WriteDump(HANDLE process,
                 DWORD process_id,
                 HANDLE file,
                 MINIDUMP_TYPE type,
                 MINIDUMP_EXCEPTION_INFORMATION* exception,
                 MINIDUMP_USER_STREAM_INFORMATION* user_streams,
                 DWORD* error) override {
    // Held for the whole call, so two threads writing different files still reach dbghelp one
    // after the other.
    base::AutoLock lock(g_dbghelp_lock.Get());
    // The callback argument is always null. On failure the thread's last error is read right away,
    // before anything else can change it, and WriteCappedMinidumpWith treats E_INVALIDARG as the
    // signal to try the next dump type.
    if (function_(process, process_id, file, type, exception, user_streams,
                  nullptr)) {
      return true;
    }
    *error = ::GetLastError();
    return false;
  }

 private:
  // Not owned; it points into the library that WriteCappedMinidump unloads once this writer is
  // destroyed.
  MiniDumpWriteDumpFunction function_;
};

// dbghelp from the system folder; plain name search where the system-folder
// flag is not supported (Windows 7 without its loader update).
HMODULE LoadDbghelp() {
  HMODULE module =
      ::LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Only ERROR_INVALID_PARAMETER is taken to mean the flag is unsupported; any other failure
  // returns null with no fallback.
  if (!module && ::GetLastError() == ERROR_INVALID_PARAMETER)
    module = ::LoadLibraryW(L"dbghelp.dll");
  return module;
}

// Moves the pointer to offset 0 and sets the end there, so the file is zero bytes long and the
// next write starts at the beginning.
bool EmptyFile(HANDLE file) {
  LARGE_INTEGER zero = {};
  if (!::SetFilePointerEx(file, zero, nullptr, FILE_BEGIN)) {
    PLOG(WARNING) << "SetFilePointerEx failed";
    return false;
  }
  if (!::SetEndOfFile(file)) {
    PLOG(WARNING) << "SetEndOfFile failed";
    return false;
  }
  return true;
}

}  // namespace

bool ReadRemoteMemory(HANDLE process,
                      uintptr_t address,
                      void* buffer,
                      size_t size) {
  SIZE_T bytes_read = 0;
  if (!::ReadProcessMemory(process, reinterpret_cast<const void*>(address),
                           buffer, size, &bytes_read)) {
    return false;
  }
  return bytes_read == size;
}

// Builds the dump arguments once and reuses them for every try, so each dump type carries the same
// exception information and user streams.
bool WriteCappedMinidumpWith(MinidumpWriter* writer,
                             HANDLE process,
                             DWORD process_id,
                             const ExceptionInformation& block,
                             HANDLE file,
                             uint64_t byte_cap) {
  MINIDUMP_EXCEPTION_INFORMATION exception = {};
  exception.ThreadId = block.thread_id;
  // The 32-bit value is an address inside the dumped process; it is only carried in the pointer
  // field and never dereferenced here.
  exception.ExceptionPointers =
      reinterpret_cast<PEXCEPTION_POINTERS>(block.exception_pointers);
  // TRUE because the EXCEPTION_POINTERS address belongs to the dumped process, so dbghelp reads it
  // from there instead of from this process.
  exception.ClientPointers = TRUE;
  // Without exception pointers the dump is still worth having, without its
  // exception stream.
  MINIDUMP_EXCEPTION_INFORMATION* exception_param =
      block.exception_pointers ? &exception : nullptr;

  // version_text and assertion must live through the whole loop, because streams points into both
  // on every WriteDump call.
  std::string version_text =
      base::StringPrintf("%s %d", brivo::product::GetVersion().c_str(),
                         brivo::product::GetBuildNumber());
  // The record is copied: the dump writer takes non-const buffers.
  AssertionRecord assertion = block.assertion;
  MINIDUMP_USER_STREAM streams[2] = {};
  streams[0].Type = kVersionStreamType;
  // BufferSize counts the characters only, with no terminating null; a 10-character version string
  // gives 10.
  streams[0].BufferSize = static_cast<ULONG>(version_text.size());
  streams[0].Buffer = &version_text[0];
  ULONG stream_count = 1;
  // Any other type, including 0, sends only the version stream, and stream_count stays 1.
  if (block.assertion.type == kAssertionInvalidParameter) {
    streams[1].Type = kAssertionStreamType;
    streams[1].BufferSize = sizeof(assertion);
    streams[1].Buffer = &assertion;
    stream_count = 2;
  }
  MINIDUMP_USER_STREAM_INFORMATION user_streams = {stream_count, streams};

  // At most two tries, in kDumpTypes order; the first dump within both limits ends the loop.
  for (size_t i = 0; i < sizeof(kDumpTypes) / sizeof(kDumpTypes[0]); ++i) {
    DWORD error = 0;
    if (writer->WriteDump(process, process_id, file, kDumpTypes[i],
                          exception_param, &user_streams, &error)) {
      LARGE_INTEGER size = {};
      // The size is measured from the file after the write; if it cannot be measured the result is
      // false and the caller deletes the file.
      if (!::GetFileSizeEx(file, &size)) {
        PLOG(WARNING) << "GetFileSizeEx failed";
        return false;
      }
      const uint64_t dump_size = static_cast<uint64_t>(size.QuadPart);
      // Both limits must hold. With byte_cap 3072000, a 3100000-byte first dump falls through to
      // the retry, and a 2000-byte normal dump is then accepted.
      if (dump_size < kFourGiB && dump_size <= byte_cap)
        return true;
      LOG(WARNING) << "Minidump of type 0x" << std::hex << kDumpTypes[i]
                   << std::dec << " has " << dump_size << " bytes, more than "
                   << byte_cap;
    } else if (error != static_cast<DWORD>(E_INVALIDARG)) {
      // Any error other than E_INVALIDARG stops at once without trying the next type; a partly
      // written file is removed by WriteMinidumpFile.
      LOG(WARNING) << "MiniDumpWriteDump failed, error 0x" << std::hex << error;
      return false;
    }
    // Reached after an oversized dump or an E_INVALIDARG failure; emptying the file keeps the next
    // type from writing after the earlier bytes.
    if (!EmptyFile(file))
      return false;
  }
  // Both types were tried and neither produced a dump within the limits.
  return false;
}

bool WriteCappedMinidump(HANDLE process,
                         DWORD process_id,
                         const ExceptionInformation& block,
                         HANDLE file,
                         uint64_t byte_cap) {
  // Loaded for this call only. It is unloaded when dbghelp goes out of scope, after writer, which
  // is declared later and so destroyed first.
  base::ScopedNativeLibrary dbghelp(LoadDbghelp());
  if (!dbghelp.is_valid()) {
    PLOG(WARNING) << "Could not load dbghelp.dll";
    return false;
  }
  MiniDumpWriteDumpFunction function =
      reinterpret_cast<MiniDumpWriteDumpFunction>(
          dbghelp.GetFunctionPointer("MiniDumpWriteDump"));
  if (!function) {
    LOG(WARNING) << "dbghelp.dll has no MiniDumpWriteDump";
    return false;
  }
  DbghelpMinidumpWriter writer(function);
  return WriteCappedMinidumpWith(&writer, process, process_id, block, file,
                                 byte_cap);
}

bool WriteMinidumpFile(HANDLE process,
                       DWORD process_id,
                       const ExceptionInformation& block,
                       const base::FilePath& path,
                       uint64_t byte_cap) {
  // CREATE_ALWAYS truncates any existing file at |path|, so an older dump there is replaced.
  base::win::ScopedHandle file(
      ::CreateFileW(path.value().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) {
    PLOG(WARNING) << "Could not create " << path.value();
    return false;
  }
  const bool written =
      WriteCappedMinidump(process, process_id, block, file.Get(), byte_cap);
  // Closed before the delete so this process's own open handle cannot block it.
  file.Close();
  if (!written)
    base::DeleteFile(path, false);
  return written;
}

base::win::ScopedHandle OpenProcessForReading(DWORD process_id) {
  // Query and VM-read rights are needed because both the dump writer and ReadRemoteMemory read the
  // target's memory; a pid of 0 or an exited process gives an invalid handle.
  base::win::ScopedHandle process(::OpenProcess(
      PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, process_id));
  if (!process.IsValid())
    PLOG(WARNING) << "OpenProcess failed for " << process_id;
  return process;
}

bool ReadExceptionInformation(HANDLE process,
                              DWORD process_id,
                              uintptr_t address,
                              ExceptionInformation* block) {
  if (ReadRemoteMemory(process, address, block, sizeof(*block)))
    return true;
  LOG(WARNING) << "Could not read the exception information of "
               << process_id;
  return false;
}

bool WriteClientMinidump(DWORD process_id,
                         uintptr_t thread_id_address,
                         uintptr_t exception_pointers_address,
                         uintptr_t assertion_address,
                         const base::FilePath& path,
                         uint64_t byte_cap) {
  base::win::ScopedHandle process = OpenProcessForReading(process_id);
  if (!process.IsValid())
    return false;
  ExceptionInformation block = {};
  // The client supplies separate addresses, so each field is read on its own; because of ||, the
  // pointers are not read once the thread id read fails.
  if (!ReadRemoteMemory(process.Get(), thread_id_address, &block.thread_id,
                        sizeof(block.thread_id)) ||
      !ReadRemoteMemory(process.Get(), exception_pointers_address,
                        &block.exception_pointers,
                        sizeof(block.exception_pointers))) {
    LOG(WARNING) << "Could not read the exception information of "
                 << process_id;
    return false;
  }
  // An address of 0 skips the read and leaves the record zeroed, so its type of 0 adds no
  // assertion stream.
  if (assertion_address &&
      !ReadRemoteMemory(process.Get(), assertion_address, &block.assertion,
                        sizeof(block.assertion))) {
    LOG(WARNING) << "Could not read the assertion record of " << process_id;
    return false;
  }
  return WriteMinidumpFile(process.Get(), process_id, block, path, byte_cap);
}

bool WriteReporterMinidump(DWORD process_id,
                           uintptr_t block_address,
                           const base::FilePath& path,
                           uint64_t byte_cap) {
  base::win::ScopedHandle process = OpenProcessForReading(process_id);
  if (!process.IsValid())
    return false;
  ExceptionInformation block = {};
  // The whole block, including the assertion record, is read in one piece from block_address.
  if (!ReadExceptionInformation(process.Get(), process_id, block_address,
                                &block)) {
    return false;
  }
  return WriteMinidumpFile(process.Get(), process_id, block, path, byte_cap);
}

}  // namespace crash_reporter
