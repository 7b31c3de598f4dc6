/*
 * Builds the upload log for a crashed process. WriteReporterUploadLog opens the process and reads
 * its program name and exception-information block. It then has a capped minidump written to a
 * temporary file and read back, and reads the exception code and address through the block's
 * exception pointers. Last, it adds the reporter metadata and passes FormatUploadLog's text to
 * WriteReportFile. A failure with the process, the block or the dump returns before the path is
 * touched; a missing name or exception record only leaves empty or zero fields.
 */
#include "desktop/windows/crash_reporter/reporter/report/upload_log.h"

#include <psapi.h>
#include <stdio.h>

#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "desktop/windows/crash_reporter/reporter/report/minidump.h"
#include "desktop/windows/crash_reporter/reporter/report/report_file.h"

namespace crash_reporter {

namespace {

// Dumps of 4 GiB or more are not read back.
const uint64_t kFourGiB = 0x100000000ULL;
// The leading part of a 32-bit EXCEPTION_RECORD that is read.
const size_t kExceptionRecordSize = 80;

// GetProcessImageFileNameW returns a device-form path; only the part after the last backslash or
// slash is kept, and failure gives an empty name.
std::wstring ReadProgramBaseName(HANDLE process) {
  wchar_t path[MAX_PATH] = {};
  if (!::GetProcessImageFileNameW(process, path, MAX_PATH)) {
    PLOG(WARNING) << "GetProcessImageFileName failed";
    return std::wstring();
  }
  std::wstring name(path);
  const size_t separator = name.find_last_of(L"\\/");
  return separator == std::wstring::npos ? name : name.substr(separator + 1);
}

// Code and address of the exception whose EXCEPTION_POINTERS lie at
// |exception_pointers| in |process|; 0 and 0 when they cannot be read.
void ReadException(HANDLE process,
                   uintptr_t exception_pointers,
                   uint32_t* code,
                   uint64_t* address) {
  *code = 0;
  *address = 0;
  // The crashed process is read as 32-bit: its EXCEPTION_POINTERS are two 32-bit pointers, and
  // only the exception record pointer is followed.
  uint32_t pointers[2] = {};  // exception record, context record
  uint8_t record[kExceptionRecordSize] = {};
  // The second read uses the pointer the first one fetched; short-circuiting skips it when the
  // first read fails.
  if (!ReadRemoteMemory(process, exception_pointers, pointers,
                        sizeof(pointers)) ||
      !ReadRemoteMemory(process, pointers[0], record, sizeof(record))) {
    LOG(WARNING) << "Could not read the exception record";
    return;
  }
  const EXCEPTION_RECORD32* exception =
      reinterpret_cast<const EXCEPTION_RECORD32*>(record);
  *code = exception->ExceptionCode;
  *address = exception->ExceptionAddress;
}

// The capped dump, written to a temporary file and read back.
bool ReadCappedDump(HANDLE process,
                    DWORD process_id,
                    const ExceptionInformation& block,
                    uint64_t byte_cap,
                    std::string* dump) {
  base::FilePath temp_path;
  if (!base::CreateTemporaryFile(&temp_path)) {
    LOG(WARNING) << "Could not create a temporary file";
    return false;
  }
  bool read = false;
  int64_t size = 0;
  // The file size must be positive, below kFourGiB, and equal to the bytes actually read, so an
  // empty dump or a file that changed size fails.
  if (WriteMinidumpFile(process, process_id, block, temp_path, byte_cap) &&
      base::GetFileSize(temp_path, &size) && size > 0 &&
      static_cast<uint64_t>(size) < kFourGiB) {
    read = base::ReadFileToString(temp_path, dump) &&
           dump->size() == static_cast<uint64_t>(size);
  }
  // Runs on every path once the file exists, so no temporary dump is left behind; false asks for a
  // non-recursive delete.
  base::DeleteFile(temp_path, false);
  return read;
}

}  // namespace

UploadLogContent::UploadLogContent() = default;
UploadLogContent::UploadLogContent(const UploadLogContent& other) = default;
UploadLogContent::~UploadLogContent() = default;

std::string FormatUploadLog(const UploadLogContent& content) {
  const MetadataSet& metadata = content.metadata;
  std::string log = base::StringPrintf(
      "BRIVO-CRASHLOG V1 desktop%s %s %s windows  release\r\n",
      metadata.crash_log_product_suffix.c_str(), metadata.version.c_str(),
      metadata.build_number.c_str());
  // %X prints the code in upper-case hex, and %012I64X pads the 64-bit address to 12 digits, so
  // 0x401000 becomes 000000401000.
  base::StringAppendF(&log,
                      "%s caused exception %X at address %012I64X "
                      "(BASE: 00000000)\r\n",
                      base::WideToUTF8(content.program_name).c_str(),
                      content.exception_code, content.exception_address);
  // The metadata section appears only when there are entries; each value goes between quotes
  // without escaping.
  if (!metadata.list.empty()) {
    log += "\r\nmetadata:\r\n";
    for (const auto& entry : metadata.list) {
      base::StringAppendF(&log, "%s=\"%s\"\r\n", entry.first.c_str(),
                          entry.second.c_str());
    }
  }
  log += "\r\nminidump:\r\n";
  // The dump bytes follow unchanged, NULs included, since std::string keeps them.
  log += content.minidump;
  return log;
}

bool WriteReporterUploadLog(DWORD process_id,
                            uintptr_t block_address,
                            const base::FilePath& path,
                            uint64_t byte_cap) {
  base::win::ScopedHandle process = OpenProcessForReading(process_id);
  if (!process.IsValid())
    return false;
  UploadLogContent content;
  content.program_name = ReadProgramBaseName(process.Get());

  ExceptionInformation block = {};
  if (!ReadExceptionInformation(process.Get(), process_id, block_address,
                                &block)) {
    return false;
  }
  if (!ReadCappedDump(process.Get(), process_id, block, byte_cap,
                      &content.minidump)) {
    return false;
  }
  // A failed read leaves the code and address at 0 and does not stop the log.
  ReadException(process.Get(), block.exception_pointers,
                &content.exception_code, &content.exception_address);
  content.metadata = MakeReporterMetadataSet();

  const std::string log = FormatUploadLog(content);
  // Binary mode keeps the CRLFs and dump bytes as they are; the writer reports success only when
  // every byte was written.
  return WriteReportFile(path, L"wb", [&log](FILE* file) {
    return fwrite(log.data(), 1, log.size(), file) == log.size();
  });
}

}  // namespace crash_reporter
