// A module loaded in a crashed process, with the time stamp and version data
// read from its file.

#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_MODULE_INFO_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_MODULE_INFO_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "base/strings/string_piece.h"

namespace crash_reporter {

class ModuleInfo {
 public:
  virtual ~ModuleInfo() = default;
  // The module's file name ("kernel32.dll"); may be empty.
  virtual const std::wstring& GetName() const = 0;
  virtual uintptr_t GetBaseAddress() const = 0;
  // The entry point's address in the process (base + the header's entry
  // point), 0 when unknown.
  virtual uintptr_t GetEntryWord() const = 0;
  // The same as GetBaseAddress().
  virtual uintptr_t GetImageBase() const = 0;
  virtual uint32_t GetSize() const = 0;
  // Full path of the module's file; may be empty.
  virtual const std::wstring& GetPath() const = 0;
  // The PE header's time stamp, 0 when unknown.
  virtual uint32_t GetTimeStamp() const = 0;

  // Whether |address| lies in [base, base + size).
  bool Contains(uintptr_t address) const {
    return address >= GetBaseAddress() &&
           address - GetBaseAddress() < GetSize();
  }
};

// True for a path on a local drive: "X:\..." whose drive is not a network
// drive. UNC, device ("\\.\", "\\?\"), rooted and relative paths are not.
bool IsLocalAbsolutePath(base::StringPiece16 path);

class ModuleInfoImpl : public ModuleInfo {
 public:
  // Reads the time stamp and version values from the file at |path|; each
  // failure is logged and leaves its values empty. The path comes from the
  // crashed process: only a local absolute path is opened, so that a
  // hostile process cannot send the reporter to a network share.
  ModuleInfoImpl(base::StringPiece16 name,
                 base::StringPiece16 path,
                 uintptr_t base,
                 uintptr_t end);
  ModuleInfoImpl(const ModuleInfoImpl&) = delete;
  ModuleInfoImpl& operator=(const ModuleInfoImpl&) = delete;
  ~ModuleInfoImpl() override;

  const std::wstring& GetName() const override { return name_; }
  uintptr_t GetBaseAddress() const override { return base_; }
  uintptr_t GetEntryWord() const override { return entry_; }
  uintptr_t GetImageBase() const override { return base_; }
  uint32_t GetSize() const override { return size_; }
  const std::wstring& GetPath() const override { return path_; }
  uint32_t GetTimeStamp() const override { return time_stamp_; }

  // The version resource's "FILEVERSION" and "ORIGINALFILENAME" values, at
  // most 128 bytes each; empty when missing.
  const std::string& file_version() const { return file_version_; }
  const std::string& original_file_name() const { return original_file_name_; }

 private:
  void ReadFile();

  std::wstring name_;
  uintptr_t base_;
  uint32_t size_;
  uintptr_t entry_ = 0;
  uint32_t time_stamp_ = 0;
  std::string file_version_;
  std::string original_file_name_;
  std::wstring path_;
};

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_REPORTER_REPORT_MODULE_INFO_H_
