/*
 * Wraps STARTUPINFOEXW so a caller can build a process-thread attribute list and hand the record
 * to CreateProcessW. The constructor picks the record size from the running version. On Vista or
 * later it also resolves the three kernel32 attribute-list functions into shared globals. The
 * other methods call only through those pointers and return false when the one they need is null.
 * Calls go in order: construct, InitializeProcThreadAttributeList once, then any number of
 * UpdateProcThreadAttribute calls; the destructor deletes and frees the list.
 */
#include "base/win/startup_information.h"

#include <stdlib.h>
#include <string.h>

#include "base/win/windows_version.h"

namespace base {
namespace win {

namespace {

using InitializeProcThreadAttributeListFunction =
    BOOL(WINAPI*)(LPPROC_THREAD_ATTRIBUTE_LIST attribute_list,
                  DWORD attribute_count,
                  DWORD flags,
                  SIZE_T* size);
using UpdateProcThreadAttributeFunction =
    BOOL(WINAPI*)(LPPROC_THREAD_ATTRIBUTE_LIST attribute_list,
                  DWORD flags,
                  DWORD_PTR attribute,
                  void* value,
                  SIZE_T size,
                  void* previous_value,
                  SIZE_T* return_size);
using DeleteProcThreadAttributeListFunction =
    VOID(WINAPI*)(LPPROC_THREAD_ATTRIBUTE_LIST attribute_list);

// Looked up once; concurrent first uses store the same values.
InitializeProcThreadAttributeListFunction g_initialize_attribute_list;
UpdateProcThreadAttributeFunction g_update_attribute;
DeleteProcThreadAttributeListFunction g_delete_attribute_list;

// Skips the lookup when all three pointers are set; if any of them is null, all three are fetched
// again.
void LookUpAttributeListFunctions() {
  if (g_initialize_attribute_list && g_update_attribute &&
      g_delete_attribute_list) {
    return;
  }
  HMODULE kernel32 = ::GetModuleHandleW(L"kernel32.dll");
  g_initialize_attribute_list =
      reinterpret_cast<InitializeProcThreadAttributeListFunction>(
          ::GetProcAddress(kernel32, "InitializeProcThreadAttributeList"));
  g_update_attribute = reinterpret_cast<UpdateProcThreadAttributeFunction>(
      ::GetProcAddress(kernel32, "UpdateProcThreadAttribute"));
  g_delete_attribute_list =
      reinterpret_cast<DeleteProcThreadAttributeListFunction>(
          ::GetProcAddress(kernel32, "DeleteProcThreadAttributeList"));
}

}  // namespace

StartupInformation::StartupInformation() {
  memset(&startup_info_, 0, sizeof(startup_info_));
  // Above VERSION_SERVER_2003 means Vista or later; earlier systems never run the lookup, so the
  // globals stay null there.
  if (GetVersion() > VERSION_SERVER_2003) {
    startup_info_.StartupInfo.cb = sizeof(startup_info_);
    LookUpAttributeListFunctions();
  } else {
    startup_info_.StartupInfo.cb = sizeof(startup_info_.StartupInfo);
  }
}

StartupInformation::~StartupInformation() {
  if (startup_info_.lpAttributeList) {
    // DeleteProcThreadAttributeList runs on the buffer before free releases the malloc'd memory
    // itself.
    if (g_delete_attribute_list)
      g_delete_attribute_list(startup_info_.lpAttributeList);
    free(startup_info_.lpAttributeList);
    startup_info_.lpAttributeList = nullptr;
  }
}

bool StartupInformation::InitializeProcThreadAttributeList(
    DWORD attribute_count) {
  if (!has_extended_startup_info() || startup_info_.lpAttributeList ||
      !g_initialize_attribute_list) {
    return false;
  }
  SIZE_T size = 0;
  // The first call, with no buffer, only reports in size how many bytes attribute_count entries
  // need; a size still 0 means nothing was reported.
  g_initialize_attribute_list(nullptr, attribute_count, 0, &size);
  if (size == 0)
    return false;
  auto* list = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(malloc(size));
  if (!list)
    return false;
  // The second call builds the list in the buffer; on failure the buffer is freed and
  // lpAttributeList stays null, so the destructor has nothing to delete.
  if (!g_initialize_attribute_list(list, attribute_count, 0, &size)) {
    free(list);
    return false;
  }
  startup_info_.lpAttributeList = list;
  return true;
}

bool StartupInformation::UpdateProcThreadAttribute(DWORD_PTR attribute,
                                                   void* value,
                                                   size_t size) {
  if (!startup_info_.lpAttributeList || !g_update_attribute)
    return false;
  // Neither a previous value nor a return size is asked for; !! turns the BOOL into bool.
  return !!g_update_attribute(startup_info_.lpAttributeList, 0, attribute,
                              value, size, nullptr, nullptr);
}

}  // namespace win
}  // namespace base
