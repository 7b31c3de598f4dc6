#ifndef DESKTOP_WINDOWS_CRASH_REPORTER_COMMON_CRASH_MESSAGE_H_
#define DESKTOP_WINDOWS_CRASH_REPORTER_COMMON_CRASH_MESSAGE_H_

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace crash_reporter {

// Tags of the crash pipe's only message.
enum CrashMessageTag : uint32_t {
  kCrashMessageRegistrationRequest = 1,
  kCrashMessageRegistrationResponse = 2,
  kCrashMessageAcknowledgement = 3,
  kCrashMessageUploadRequest = 4,
};

// The message exchanged over the crash pipe: eleven little-endian 32-bit
// words. Addresses point into the client's address space; handles are valid
// in the client.
struct CrashMessage {
  uint32_t tag;
  uint32_t process_id;
  uint32_t dump_type;
  uint32_t thread_id_address;
  uint32_t exception_pointers_address;
  uint32_t assertion_address;
  uint32_t metadata_address;
  uint32_t metadata_count;
  uint32_t dump_request_handle;
  uint32_t dump_done_handle;
  uint32_t server_alive_handle;
};

static_assert(sizeof(CrashMessage) == 44, "CrashMessage is 44 bytes");
static_assert(offsetof(CrashMessage, dump_type) == 8, "CrashMessage layout");
static_assert(offsetof(CrashMessage, metadata_count) == 28,
              "CrashMessage layout");
static_assert(offsetof(CrashMessage, server_alive_handle) == 40,
              "CrashMessage layout");

// What failed, for a dump made without an exception of its own.
enum AssertionType : uint32_t {
  kAssertionNone = 0,
  kAssertionInvalidParameter = 1,
  kAssertionPureVirtualCall = 2,
};

// The assertion record that a client keeps at the address it registered.
struct AssertionRecord {
  wchar_t expression[128];
  wchar_t function[128];
  wchar_t file[128];
  uint32_t line;
  uint32_t type;  // AssertionType
};

static_assert(sizeof(AssertionRecord) == 776, "AssertionRecord is 776 bytes");

// The longest pipe name, terminating zero included.
constexpr size_t kCrashPipeNameCapacity = 38;

// "\\.\pipe\BrivoCrashReporter" followed by |reporter_pid| in decimal, cut to
// kCrashPipeNameCapacity - 1 characters.
std::wstring GetCrashPipeName(DWORD reporter_pid);

// "BrivoCrashReporterInitEvent" followed by |client_pid| in decimal (38
// characters at most): the event that a starting reporter sets once its
// pipe serves.
std::wstring GetCrashReporterInitEventName(DWORD client_pid);

}  // namespace crash_reporter

#endif  // DESKTOP_WINDOWS_CRASH_REPORTER_COMMON_CRASH_MESSAGE_H_
