/*
 * Tests the pure mappings of OSInfo with made-up input, then checks the live instance for
 * consistency. A table runs each reported version through VersionFromNumber and EditionFrom. An
 * exhaustive loop matches every GetProductInfo code from 0 to 0x100 against the edition sets, and
 * a second table covers ArchitectureFrom. The ordering test relies on Version being a ranked enum.
 * The last test reads the real system, so it asserts only relations between facts rather than
 * exact values.
 */
#include "base/win/windows_version.h"

#include <windows.h>

#include "gtest/gtest.h"

namespace base {
namespace win {
namespace {

TEST(WindowsVersionTest, MappingFromReportedVersion) {
  const OSInfo::WindowsArchitecture kX86 = OSInfo::X86_ARCHITECTURE;
  const OSInfo::WindowsArchitecture kX64 = OSInfo::X64_ARCHITECTURE;
  // Each row holds what Windows would report plus the expected version and edition. For example,
  // the 5.2 x64 workstation row expects SUITE_PROFESSIONAL while the same row on x86 expects
  // SUITE_SERVER. The 10.0.10585 row sits one build below the VERSION_WIN10_TH2 cut-off.
  const struct {
    int major, minor, build;
    uint16_t suite_mask;
    uint8_t product_type;
    OSInfo::WindowsArchitecture architecture;
    // Consulted only for major 6 and 10; rows carrying codes outside the switch, such as 3 or 101,
    // expect SUITE_HOME.
    uint32_t product_info;  // GetProductInfo's answer.
    Version version;
    OSInfo::VersionType edition;
  } kCases[] = {
      {4, 0, 1381, 0, VER_NT_WORKSTATION, kX86, 0, VERSION_PRE_XP,
       OSInfo::SUITE_HOME},
      {5, 0, 2195, 0, VER_NT_WORKSTATION, kX86, 0, VERSION_PRE_XP,
       OSInfo::SUITE_HOME},
      {5, 1, 2600, 0, VER_NT_WORKSTATION, kX86, 0, VERSION_XP,
       OSInfo::SUITE_PROFESSIONAL},
      {5, 1, 2600, VER_SUITE_PERSONAL | VER_SUITE_SINGLEUSERTS,
       VER_NT_WORKSTATION, kX86, 0, VERSION_XP, OSInfo::SUITE_HOME},
      // XP Professional x64.
      {5, 2, 3790, 0, VER_NT_WORKSTATION, kX64, 0, VERSION_SERVER_2003,
       OSInfo::SUITE_PROFESSIONAL},
      {5, 2, 3790, 0, VER_NT_WORKSTATION, kX86, 0, VERSION_SERVER_2003,
       OSInfo::SUITE_SERVER},
      {5, 2, 3790, 0, VER_NT_SERVER, kX64, 0, VERSION_SERVER_2003,
       OSInfo::SUITE_SERVER},
      {5, 2, 3790, VER_SUITE_WH_SERVER, VER_NT_SERVER, kX86, 0,
       VERSION_SERVER_2003, OSInfo::SUITE_HOME},
      {6, 0, 6002, 0, VER_NT_WORKSTATION, kX86, 6, VERSION_VISTA,
       OSInfo::SUITE_PROFESSIONAL},
      {6, 0, 6002, 0, VER_NT_SERVER, kX64, 8, VERSION_VISTA,
       OSInfo::SUITE_SERVER},
      {6, 1, 7601, VER_SUITE_SINGLEUSERTS, VER_NT_WORKSTATION, kX86, 1,
       VERSION_WIN7, OSInfo::SUITE_PROFESSIONAL},
      {6, 1, 7601, 0, VER_NT_WORKSTATION, kX64, 3, VERSION_WIN7,
       OSInfo::SUITE_HOME},  // Home premium.
      {6, 2, 9200, 0, VER_NT_WORKSTATION, kX64, 48, VERSION_WIN8,
       OSInfo::SUITE_PROFESSIONAL},
      {6, 2, 9200, 0, VER_NT_SERVER, kX64, 25, VERSION_WIN8,
       OSInfo::SUITE_SERVER},
      {6, 3, 9600, 0, VER_NT_WORKSTATION, kX64, 4, VERSION_WIN8_1,
       OSInfo::SUITE_PROFESSIONAL},
      {6, 4, 9841, 0, VER_NT_WORKSTATION, kX64, 101, VERSION_WIN8_1,
       OSInfo::SUITE_HOME},
      {10, 0, 10240, 0, VER_NT_WORKSTATION, kX64, 48, VERSION_WIN10,
       OSInfo::SUITE_PROFESSIONAL},
      {10, 0, 10585, 0, VER_NT_WORKSTATION, kX86, 101, VERSION_WIN10,
       OSInfo::SUITE_HOME},
      {10, 0, 10586, 0, VER_NT_SERVER, kX64, 7, VERSION_WIN10_TH2,
       OSInfo::SUITE_SERVER},
      {10, 0, 19045, 0, VER_NT_WORKSTATION, kX64, 0, VERSION_WIN10_TH2,
       OSInfo::SUITE_HOME},
      // Unknown majors: no edition, whatever GetProductInfo would say.
      {7, 0, 0, 0, VER_NT_WORKSTATION, kX64, 48, VERSION_WIN_LAST,
       OSInfo::SUITE_HOME},
      {11, 0, 22000, 0, VER_NT_WORKSTATION, kX64, 48, VERSION_WIN_LAST,
       OSInfo::SUITE_HOME},
  };
  for (const auto& c : kCases) {
    // The trace tags each failure with its row's values, since the loop reports no index of its
    // own.
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << "."
                                    << c.build << " suite " << c.suite_mask
                                    << " product " << c.product_info);
    EXPECT_EQ(c.version, OSInfo::VersionFromNumber(c.major, c.minor, c.build));
    EXPECT_EQ(c.edition,
              OSInfo::EditionFrom(c.major, c.minor, c.suite_mask,
                                  c.product_type, c.architecture,
                                  c.product_info));
  }
}

TEST(WindowsVersionTest, ProductTypesOfEditions) {
  // Runs through 0x100 inclusive, 257 codes, so the gaps between listed codes, such as 11, 16 and
  // 19 to 24, are checked to stay SUITE_HOME.
  for (uint32_t product = 0; product <= 0x100; ++product) {
    SCOPED_TRACE(product);
    OSInfo::VersionType expected = OSInfo::SUITE_HOME;
    if (product == 1 || product == 4 || product == 6 || product == 48)
      expected = OSInfo::SUITE_PROFESSIONAL;
    if ((product >= 7 && product <= 10) || (product >= 12 && product <= 15) ||
        product == 17 || product == 18 || product == 25) {
      expected = OSInfo::SUITE_SERVER;
    }
    // Version 6.1 with x86 and a workstation type leaves the result to the GetProductInfo switch
    // alone.
    EXPECT_EQ(expected, OSInfo::EditionFrom(6, 1, 0, VER_NT_WORKSTATION,
                                            OSInfo::X86_ARCHITECTURE, product));
  }
}

TEST(WindowsVersionTest, Architecture) {
  const struct {
    WORD processor_architecture;
    OSInfo::WindowsArchitecture architecture;
  } kCases[] = {
      {PROCESSOR_ARCHITECTURE_INTEL, OSInfo::X86_ARCHITECTURE},
      {PROCESSOR_ARCHITECTURE_AMD64, OSInfo::X64_ARCHITECTURE},
      {PROCESSOR_ARCHITECTURE_IA64, OSInfo::IA64_ARCHITECTURE},
      {PROCESSOR_ARCHITECTURE_ARM, OSInfo::OTHER_ARCHITECTURE},
      {PROCESSOR_ARCHITECTURE_UNKNOWN, OSInfo::OTHER_ARCHITECTURE},
  };
  for (const auto& c : kCases) {
    // ARM and unknown have no enum value of their own and fall to OTHER_ARCHITECTURE.
    EXPECT_EQ(c.architecture, OSInfo::ArchitectureFrom(c.processor_architecture))
        << c.processor_architecture;
  }
}

TEST(WindowsVersionTest, OrderOfVersions) {
  // "Before Windows 8" holds on 6.1 and not on 6.2.
  EXPECT_LT(OSInfo::VersionFromNumber(6, 1, 7601), VERSION_WIN8);
  EXPECT_GE(OSInfo::VersionFromNumber(6, 2, 9200), VERSION_WIN8);
  EXPECT_LT(VERSION_WIN10, VERSION_WIN10_TH2);
  EXPECT_LT(VERSION_WIN10_TH2, VERSION_WIN_LAST);
}

// The live system: Wine reports Windows 7 SP1 unless the prefix says
// otherwise, so only check that the facts hang together.
TEST(WindowsVersionTest, RunningSystem) {
  OSInfo* info = OSInfo::GetInstance();
  ASSERT_NE(nullptr, info);
  OSInfo::VersionNumber number = info->version_number();
  EXPECT_GE(number.major, 5);
  // The cached version must equal what the mapping gives for the cached number.
  EXPECT_EQ(OSInfo::VersionFromNumber(number.major, number.minor,
                                      number.build),
            info->version());
  EXPECT_EQ(info->version(), GetVersion());
  EXPECT_GE(info->version(), VERSION_XP);
  EXPECT_GE(info->service_pack().major, 0);
  EXPECT_GE(info->processors(), 1);
  size_t granularity = info->allocation_granularity();
  // Granularity must be at least a 4096-byte page and a power of two: for 65536, 65536 & 65535 is
  // 0.
  EXPECT_GE(granularity, 4096u);
  EXPECT_EQ(0u, granularity & (granularity - 1));

  // A 32-bit process runs under WOW64 exactly when the system is 64-bit.
  switch (info->architecture()) {
    // An x86 system has no WOW64 layer, so the status must be disabled.
    case OSInfo::X86_ARCHITECTURE:
      EXPECT_EQ(OSInfo::WOW64_DISABLED, info->wow64_status());
      break;
    // On x64 the test expects WOW64_ENABLED, which holds only for a 32-bit build of the test.
    case OSInfo::X64_ARCHITECTURE:
      EXPECT_EQ(OSInfo::WOW64_ENABLED, info->wow64_status());
      break;
    default:
      ADD_FAILURE() << "architecture " << info->architecture();
  }
  // The cached status must match a fresh query for the same process.
  EXPECT_EQ(info->wow64_status(),
            OSInfo::GetWOW64StatusForProcess(GetCurrentProcess()));
  // The test expects IsWow64Process to fail on a null handle, which the method reports as
  // WOW64_UNKNOWN rather than disabled.
  EXPECT_EQ(OSInfo::WOW64_UNKNOWN, OSInfo::GetWOW64StatusForProcess(nullptr));
}

}  // namespace
}  // namespace win
}  // namespace base
