// The running Windows system: version, edition, processor architecture,
// processor count and WOW64 status, read once per process.

#ifndef BASE_WIN_WINDOWS_VERSION_H_
#define BASE_WIN_WINDOWS_VERSION_H_

#include <stddef.h>
#include <stdint.h>

namespace base {
namespace win {

// Windows releases in order; compare with <, >= and so on.
enum Version {
  VERSION_PRE_XP = 0,
  VERSION_XP = 1,
  VERSION_SERVER_2003 = 2,  // Also XP x64 and Windows Home Server.
  VERSION_VISTA = 3,        // Also Server 2008.
  VERSION_WIN7 = 4,         // Also Server 2008 R2.
  VERSION_WIN8 = 5,         // Also Server 2012.
  VERSION_WIN8_1 = 6,       // Also Server 2012 R2.
  VERSION_WIN10 = 7,        // Threshold 1 (build 10240).
  VERSION_WIN10_TH2 = 8,    // Build 10586 and later.
  VERSION_WIN_LAST = 9,     // A major version this code does not know.
};

class OSInfo {
 public:
  struct VersionNumber {
    int major;
    int minor;
    int build;
  };

  struct ServicePack {
    int major;
    int minor;
  };

  // The edition.
  enum VersionType {
    SUITE_HOME = 0,  // Home or any other edition.
    SUITE_PROFESSIONAL = 1,
    SUITE_SERVER = 2,
  };

  enum WindowsArchitecture {
    X86_ARCHITECTURE = 0,
    X64_ARCHITECTURE = 1,
    IA64_ARCHITECTURE = 2,
    OTHER_ARCHITECTURE = 3,
  };

  enum WOW64Status {
    WOW64_DISABLED = 0,  // Not under WOW64, or IsWow64Process is missing.
    WOW64_ENABLED = 1,
    WOW64_UNKNOWN = 2,   // IsWow64Process failed.
  };

  // The process-wide instance, created on first use and never destroyed.
  static OSInfo* GetInstance();

  // WOW64 status of any process (a HANDLE with query rights).
  static WOW64Status GetWOW64StatusForProcess(void* process_handle);

  // The mappings from what Windows reports, free of system calls.
  static Version VersionFromNumber(int major, int minor, int build);
  // |suite_mask| and |product_type| are those of OSVERSIONINFOEXW;
  // |product_info| is what GetProductInfo reports (looked at for major
  // versions 6 and 10 only).
  static VersionType EditionFrom(int major,
                                 int minor,
                                 uint16_t suite_mask,
                                 uint8_t product_type,
                                 WindowsArchitecture architecture,
                                 uint32_t product_info);
  // |processor_architecture| is a PROCESSOR_ARCHITECTURE_* value.
  static WindowsArchitecture ArchitectureFrom(uint16_t processor_architecture);

  Version version() const { return version_; }
  VersionNumber version_number() const { return version_number_; }
  VersionType version_type() const { return version_type_; }
  ServicePack service_pack() const { return service_pack_; }
  WindowsArchitecture architecture() const { return architecture_; }
  int processors() const { return processors_; }
  size_t allocation_granularity() const { return allocation_granularity_; }
  WOW64Status wow64_status() const { return wow64_status_; }

 private:
  OSInfo();
  OSInfo(const OSInfo&) = delete;
  OSInfo& operator=(const OSInfo&) = delete;

  Version version_;
  VersionNumber version_number_;
  VersionType version_type_;
  ServicePack service_pack_;
  WindowsArchitecture architecture_;
  int processors_;
  size_t allocation_granularity_;
  WOW64Status wow64_status_;
};

// The version of the running system: OSInfo::GetInstance()->version().
Version GetVersion();

}  // namespace win
}  // namespace base

#endif  // BASE_WIN_WINDOWS_VERSION_H_
