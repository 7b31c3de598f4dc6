/*
 * Checks StartupInformation on the live system. A fresh record has the extended size and no list,
 * and attributes are refused before a list exists. The list is made only once. A list carrying one
 * inheritable handle lets cmd.exe start and return its exit code.
 */
#include "base/win/startup_information.h"

#include <windows.h>

#include <string>

#include "base/win/scoped_handle.h"
#include "base/win/scoped_process_information.h"
#include "gtest/gtest.h"

namespace base {
namespace win {
namespace {

TEST(StartupInformationTest, AttributeListLifecycle) {
  StartupInformation info;
  ASSERT_TRUE(info.has_extended_startup_info());
  EXPECT_EQ(sizeof(STARTUPINFOEXW), info.startup_info()->cb);
  EXPECT_EQ(nullptr, info.attribute_list());

  HANDLE handle = ::GetCurrentProcess();
  // Refused because no attribute list exists yet.
  EXPECT_FALSE(info.UpdateProcThreadAttribute(
      PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle, sizeof(handle)));

  ASSERT_TRUE(info.InitializeProcThreadAttributeList(1));
  LPPROC_THREAD_ATTRIBUTE_LIST list = info.attribute_list();
  EXPECT_NE(nullptr, list);
  // Only once.
  EXPECT_FALSE(info.InitializeProcThreadAttributeList(1));
  // The refused second call leaves the first list in place.
  EXPECT_EQ(list, info.attribute_list());
}

TEST(StartupInformationTest, LaunchesWithInheritedHandleList) {
  // An inheritable event, passed to the child through the handle list.
  SECURITY_ATTRIBUTES inheritable = {sizeof(inheritable), nullptr, TRUE};
  ScopedHandle event(::CreateEventW(&inheritable, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event.IsValid());
  // The array is handed to the attribute list by pointer, so it must stay in scope until
  // CreateProcessW has run.
  HANDLE handles[] = {event.Get()};

  StartupInformation info;
  ASSERT_TRUE(info.InitializeProcThreadAttributeList(1));
  ASSERT_TRUE(info.UpdateProcThreadAttribute(
      PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof(handles)));

  wchar_t system_folder[MAX_PATH];
  ASSERT_NE(0u, ::GetSystemDirectoryW(system_folder, MAX_PATH));
  const std::wstring cmd = std::wstring(system_folder) + L"\\cmd.exe";
  // Kept in a mutable std::wstring because CreateProcessW takes a writable command line; the child
  // quits with code 7, which the test reads back.
  std::wstring command_line = L"\"" + cmd + L"\" /c exit 7";
  PROCESS_INFORMATION raw = {};
  // bInheritHandles is TRUE and EXTENDED_STARTUPINFO_PRESENT is set so the handle list in the
  // extended record is used for the child.
  ASSERT_TRUE(::CreateProcessW(cmd.c_str(), &command_line[0], nullptr,
                               nullptr, TRUE,
                               EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW,
                               nullptr, nullptr, info.startup_info(), &raw))
      << ::GetLastError();
  ScopedProcessInformation process(raw);
  ASSERT_EQ(WAIT_OBJECT_0,
            ::WaitForSingleObject(process.process_handle(), 30000));
  DWORD exit_code = 0;
  ASSERT_TRUE(::GetExitCodeProcess(process.process_handle(), &exit_code));
  EXPECT_EQ(7u, exit_code);
}

}  // namespace
}  // namespace win
}  // namespace base
