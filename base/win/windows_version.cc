/*
 * Reads the running system's version, edition, architecture, processor count, allocation
 * granularity and WOW64 status once into a process-wide OSInfo. The private constructor gathers
 * raw values from GetVersionExW, GetNativeSystemInfo and IsWow64Process, and for major versions 6
 * and 10 from GetProductInfo as well. It then turns them into enums through the static mappings,
 * which make no system calls and so can be tested with made-up input. GetVersion() reads the
 * cached version from the single instance.
 */
#include "base/win/windows_version.h"

#include <windows.h>

namespace base {
namespace win {

namespace {

typedef BOOL(WINAPI* GetProductInfoFunction)(DWORD, DWORD, DWORD, DWORD,
                                             PDWORD);
typedef BOOL(WINAPI* IsWow64ProcessFunction)(HANDLE, PBOOL);

// GetProductInfo's product type, or 0 when it is missing or fails.
DWORD QueryProductInfo(const OSVERSIONINFOEXW& info) {
  // Looked up at run time; a missing export leaves the pointer null and the function returns 0.
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  GetProductInfoFunction get_product_info =
      kernel32 ? reinterpret_cast<GetProductInfoFunction>(
                     GetProcAddress(kernel32, "GetProductInfo"))
               : nullptr;
  DWORD product_type = 0;
  if (!get_product_info ||
      !get_product_info(info.dwMajorVersion, info.dwMinorVersion, 0, 0,
                        &product_type)) {
    return 0;
  }
  return product_type;
}

}  // namespace

// static
OSInfo* OSInfo::GetInstance() {
  // Thread-safe initialisation; intentionally never destroyed.
  static OSInfo* const instance = new OSInfo();
  return instance;
}

// static
OSInfo::WOW64Status OSInfo::GetWOW64StatusForProcess(void* process_handle) {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  IsWow64ProcessFunction is_wow64_process =
      kernel32 ? reinterpret_cast<IsWow64ProcessFunction>(
                     GetProcAddress(kernel32, "IsWow64Process"))
               : nullptr;
  // Without the export the process is reported as not under WOW64; WOW64_UNKNOWN is kept for a
  // call that fails.
  if (!is_wow64_process)
    return WOW64_DISABLED;
  BOOL is_wow64 = FALSE;
  if (!is_wow64_process(process_handle, &is_wow64))
    return WOW64_UNKNOWN;
  return is_wow64 ? WOW64_ENABLED : WOW64_DISABLED;
}

// static
Version OSInfo::VersionFromNumber(int major, int minor, int build) {
  // For example, 5.1 gives VERSION_XP, 5.2 gives VERSION_SERVER_2003 and 5.0 gives VERSION_PRE_XP.
  if (major == 5) {
    if (minor <= 0)
      return VERSION_PRE_XP;
    return minor == 1 ? VERSION_XP : VERSION_SERVER_2003;
  }
  if (major == 6) {
    switch (minor) {
      case 0:
        return VERSION_VISTA;
      case 1:
        return VERSION_WIN7;
      case 2:
        return VERSION_WIN8;
      default:
        // Any 6.x minor above 2 maps to VERSION_WIN8_1, so 6.4 does too; a negative minor falls
        // back to VERSION_VISTA.
        return minor < 0 ? VERSION_VISTA : VERSION_WIN8_1;
    }
  }
  if (major == 10)
    return build < 10586 ? VERSION_WIN10 : VERSION_WIN10_TH2;
  // Majors 7, 8, 9 and 11 or above give VERSION_WIN_LAST; anything below 5 gives VERSION_PRE_XP.
  return major > 6 ? VERSION_WIN_LAST : VERSION_PRE_XP;
}

// static
OSInfo::VersionType OSInfo::EditionFrom(int major,
                                        int minor,
                                        uint16_t suite_mask,
                                        uint8_t product_type,
                                        WindowsArchitecture architecture,
                                        uint32_t product_info) {
  // XP home and professional are told apart by VER_SUITE_PERSONAL in the suite mask, not by
  // GetProductInfo.
  if (major == 5 && minor == 1)
    return (suite_mask & VER_SUITE_PERSONAL) ? SUITE_HOME : SUITE_PROFESSIONAL;
  if (major == 5 && minor == 2) {
    // XP Professional x64 reports 5.2 as a workstation.
    if (product_type == VER_NT_WORKSTATION && architecture == X64_ARCHITECTURE)
      return SUITE_PROFESSIONAL;
    // Other 5.2 systems count as servers unless the suite mask carries VER_SUITE_WH_SERVER, which
    // counts as home.
    return (suite_mask & VER_SUITE_WH_SERVER) ? SUITE_HOME : SUITE_SERVER;
  }
  if (major == 6 || major == 10) {
    // For 6.x and 10.x the edition comes only from the GetProductInfo code. Any code not listed is
    // SUITE_HOME, and so is the 0 that QueryProductInfo returns on failure.
    switch (product_info) {
      case 1:   // Ultimate
      case 4:   // Enterprise
      case 6:   // Business
      case 48:  // Professional
        return SUITE_PROFESSIONAL;
      case 7:   // Standard server
      case 8:   // Datacenter server
      case 9:   // Small business server
      case 10:  // Enterprise server
      case 12:  // Datacenter server core
      case 13:  // Standard server core
      case 14:  // Enterprise server core
      case 15:  // Enterprise server for Itanium
      case 17:  // Web server
      case 18:  // Cluster server
      case 25:  // Small business server premium
        return SUITE_SERVER;
      default:
        return SUITE_HOME;
    }
  }
  return SUITE_HOME;
}

// static
OSInfo::WindowsArchitecture OSInfo::ArchitectureFrom(
    uint16_t processor_architecture) {
  switch (processor_architecture) {
    case PROCESSOR_ARCHITECTURE_INTEL:
      return X86_ARCHITECTURE;
    case PROCESSOR_ARCHITECTURE_AMD64:
      return X64_ARCHITECTURE;
    case PROCESSOR_ARCHITECTURE_IA64:
      return IA64_ARCHITECTURE;
    default:
      return OTHER_ARCHITECTURE;
  }
}

OSInfo::OSInfo()
    : version_(VERSION_PRE_XP),
      version_number_{0, 0, 0},
      version_type_(SUITE_HOME),
      service_pack_{0, 0},
      architecture_(OTHER_ARCHITECTURE),
      processors_(0),
      allocation_granularity_(0),
      wow64_status_(GetWOW64StatusForProcess(GetCurrentProcess())) {
  OSVERSIONINFOEXW version_info = {};
  version_info.dwOSVersionInfoSize = sizeof(version_info);
  // The extended record is passed through the basic type; dwOSVersionInfoSize tells GetVersionExW
  // to fill the service-pack, suite and product-type fields too.
  GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version_info));
  version_number_.major = static_cast<int>(version_info.dwMajorVersion);
  version_number_.minor = static_cast<int>(version_info.dwMinorVersion);
  version_number_.build = static_cast<int>(version_info.dwBuildNumber);
  version_ = VersionFromNumber(version_number_.major, version_number_.minor,
                               version_number_.build);
  service_pack_.major = version_info.wServicePackMajor;
  service_pack_.minor = version_info.wServicePackMinor;

  SYSTEM_INFO system_info = {};
  // Native system info reports the machine's architecture even for a process under WOW64, so a
  // 32-bit build on 64-bit Windows sees X64_ARCHITECTURE.
  GetNativeSystemInfo(&system_info);
  architecture_ = ArchitectureFrom(system_info.wProcessorArchitecture);
  processors_ = static_cast<int>(system_info.dwNumberOfProcessors);
  allocation_granularity_ = system_info.dwAllocationGranularity;

  DWORD product_info = 0;
  // GetProductInfo is asked only where EditionFrom would use its answer; elsewhere product_info
  // stays 0.
  if (version_number_.major == 6 || version_number_.major == 10)
    product_info = QueryProductInfo(version_info);
  // Runs after architecture_ is set, since EditionFrom needs it for the 5.2 workstation case.
  version_type_ = EditionFrom(version_number_.major, version_number_.minor,
                              version_info.wSuiteMask,
                              version_info.wProductType, architecture_,
                              product_info);
}

Version GetVersion() {
  return OSInfo::GetInstance()->version();
}

}  // namespace win
}  // namespace base
