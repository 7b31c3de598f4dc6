/*
 * Tests the uninstall batch three ways: the exact text MakeUninstallBatch builds for a small
 * batch, how each kind of path is quoted, encoded or left out, and a real run of the written file
 * under cmd that must delete exactly what it lists. A last test checks that StartUninstallBatch
 * refuses a folder that holds no k.bat file. The run waits on a process that has already ended, so
 * the batch's wait loop finishes in one round.
 */
#include "desktop/launcher/installer/steps/uninstall_batch_file.h"

#include <windows.h>

#include <string>
#include <vector>

#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

// The three lines that open every batch built for code page 437, the page the text tests pass.
const char kHead[] =
    "@ECHO OFF\r\n"
    "CHCP 437 >NUL\r\n"
    "SETLOCAL DisableDelayedExpansion\r\n";

// Creates the parent folders and asserts that the whole text was written; a failed ASSERT here
// returns only from this helper, so the calling test goes on.
void WriteText(const base::FilePath& path, const std::string& text) {
  ASSERT_TRUE(base::CreateDirectory(path.DirName()));
  ASSERT_EQ(static_cast<int>(text.size()),
            base::WriteFile(path, text.data(), static_cast<int>(text.size())));
}

// The id of a process that has ended.
DWORD EndedProcessId() {
  wchar_t system_folder[MAX_PATH];
  ::GetSystemDirectoryW(system_folder, MAX_PATH);
  std::wstring command_line = L"cmd.exe /d /c exit";
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION info = {};
  // Starts a cmd that exits at once and waits for it to end, so TASKLIST later finds no process
  // with this id; 0 when cmd cannot start, which the caller asserts against.
  if (!::CreateProcessW((std::wstring(system_folder) + L"\\cmd.exe").c_str(),
                        &command_line[0], nullptr, nullptr, FALSE,
                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info)) {
    return 0;
  }
  ::WaitForSingleObject(info.hProcess, INFINITE);
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  return info.dwProcessId;
}

TEST(UninstallBatchTest, WaitsForEachProcessThenDeletesChildrenFirst) {
  UninstallBatch batch;
  batch.pids = {10};
  // A file two folders below the install path: one del, two rmdir lines.
  batch.files = {base::FilePath(L"C:\\b\\v\\res\\f.pak")};
  // The parent is listed before its child; the expected text shows the sort removing res first.
  batch.folders = {base::FilePath(L"C:\\b\\v"), base::FilePath(L"C:\\b\\v\\res")};
  // The file line tests the path with \* appended, so DEL never empties a folder standing where
  // the file was.
  EXPECT_EQ(std::string(kHead) +
                "SET PID1_RUNNING=TRUE\r\n"
                ":again\r\n"
                "IF %PID1_RUNNING%==TRUE (\r\n"
                "TASKLIST /FI \"PID eq 10\" | FIND /c /i \".exe\"\r\n"
                "IF ERRORLEVEL 1 SET PID1_RUNNING=FALSE\r\n"
                ")\r\n"
                "ping -n 2 127.0.0.1 >NUL\r\n"
                "IF %PID1_RUNNING%==TRUE GOTO :again\r\n"
                "IF NOT EXIST \"C:\\b\\v\\res\\f.pak\\*\" DEL /F /Q /A "
                "\"C:\\b\\v\\res\\f.pak\"\r\n"
                "RMDIR \"C:\\b\\v\\res\"\r\n"
                "RMDIR \"C:\\b\\v\"\r\n"
                "DEL /F /Q k.bat\r\n",
            MakeUninstallBatch(batch, 437));

  // Three processes, in order; the install folder goes last.
  batch.pids = {10, 20, 30};
  batch.files.clear();
  batch.folders.clear();
  batch.install_folder = base::FilePath(L"C:\\b");
  const std::string text = MakeUninstallBatch(batch, 437);
  // Substring checks: the wait lines for the second and third id, a GOTO back to :again for each
  // id, and the install folder removed on the self-deleting line after CD ..
  for (const char* line :
       {"SET PID2_RUNNING=TRUE\r\nSET PID3_RUNNING=TRUE\r\n:again\r\n",
        "TASKLIST /FI \"PID eq 20\" | FIND /c /i \".exe\"\r\n"
        "IF ERRORLEVEL 1 SET PID2_RUNNING=FALSE\r\n",
        "TASKLIST /FI \"PID eq 30\"",
        "IF %PID1_RUNNING%==TRUE GOTO :again\r\n"
        "IF %PID2_RUNNING%==TRUE GOTO :again\r\n"
        "IF %PID3_RUNNING%==TRUE GOTO :again\r\n",
        "DEL /F /Q k.bat & CD .. & RMDIR \"C:\\b\"\r\n"}) {
    EXPECT_NE(std::string::npos, text.find(line)) << line << text;
  }
}

// Paths are written as cmd reads them: in the code page, "%" doubled;
// what cannot be written exactly is left out.
TEST(UninstallBatchTest, PathsAreWrittenExactlyOrNotAtAll) {
  base::ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  // No OEM code page holds these: the existing file is named by its short
  // name, the missing one cannot be.
  const base::FilePath existing =
      temp.GetPath().Append(L"\x4E2D\x6587 file.dll");
  WriteText(existing, "x");
  wchar_t short_path[MAX_PATH];
  // The file must exist for GetShortPathNameW to answer, which is why the Chinese case below,
  // never created, is left out.
  ASSERT_NE(0u, ::GetShortPathNameW(existing.value().c_str(), short_path,
                                    MAX_PATH));

  // Cases: % doubled so cmd expands no variable; &, ^ and ! kept as they stand, being quoted with
  // delayed expansion off; accented letters encoded in 437; a quote, a line break, * and <
  // rejected.
  const struct {
    const wchar_t* path;
    std::string line;  // Empty: left out.
  } kCases[] = {
      {L"C:\\a b\\100%x\\%PATH%.dll",
       "\"C:\\a b\\100%%x\\%%PATH%%.dll\""},
      {L"C:\\a&b^c\\d!e.dll", "\"C:\\a&b^c\\d!e.dll\""},
      // In code page 437: 0x81, 0x8E.
      {L"C:\\\x00FC\\\x00C4.dll", "\"C:\\\x81\\\x8E.dll\""},
      {L"C:\\\x4E2D\\missing.dll", ""},
      {L"C:\\a\"b.dll", ""},
      {L"C:\\a\nDEL C:\\x.dll", ""},
      {L"C:\\*.dll", ""},
      {L"C:\\a<b.dll", ""},
  };
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(std::wstring(test_case.path));
    UninstallBatch batch;
    batch.files = {base::FilePath(test_case.path)};
    const std::string text = MakeUninstallBatch(batch, 437);
    // An empty expected line means the path is dropped, and with no other file no DEL line appears
    // at all.
    if (test_case.line.empty()) {
      EXPECT_EQ(std::string::npos, text.find(" DEL /F /Q /A ")) << text;
    } else {
      // The trailing \r\n shows that nothing follows the quoted path on its line.
      EXPECT_NE(std::string::npos, text.find(" DEL /F /Q /A " +
                                             test_case.line + "\r\n"))
          << text;
    }
  }
  UninstallBatch batch;
  batch.files = {existing};
  std::string short_name = base::WideToUTF8(short_path);
  // Doubled as the batch doubles it, in case the temp folder's path holds %.
  base::ReplaceSubstringsAfterOffset(&short_name, 0, "%", "%%");
  EXPECT_NE(std::string::npos,
            MakeUninstallBatch(batch, 437)
                .find(" DEL /F /Q /A \"" + short_name + "\"\r\n"));
  // UTF-8 as the console's code page holds every name.
  EXPECT_NE(std::string::npos,
            MakeUninstallBatch(batch, CP_UTF8)
                .find(" DEL /F /Q /A \"" + base::WideToUTF8(existing.value()) +
                      "\"\r\n"));
}

// The batch file runs under cmd and removes exactly what it lists, whatever
// the paths hold, and itself.
TEST(UninstallBatchTest, RunsAndDeletesExactlyWhatItLists) {
  base::ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  const DWORD ended = EndedProcessId();
  ASSERT_NE(0u, ended);
  const struct {
    const char* name;
    bool list_everything;
  } kCases[] = {{"leftovers beside the user's files", false},
                {"everything left is listed", true}};
  for (const auto& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    // One folder per case; the name mixes a non-ASCII letter, &, %PATH% and ^, so a real cmd must
    // read the quoting exactly.
    const base::FilePath install =
        temp.GetPath().Append(test_case.list_everything ? L"All" : L"Some")
            .Append(L"Brivo \x00C4 & 100%PATH% ^x");
    const base::FilePath version = install.Append(L"38.0");
    const base::FilePath chinese = version.Append(L"\x4E2D\x6587");
    const std::vector<base::FilePath> listed = {
        chinese.Append(L"file \x00FC.dll"),
        version.Append(L"a%PATH%b.pak"),
        install.Append(L"launcher.exe"),
    };
    for (const base::FilePath& file : listed)
      WriteText(file, "listed");
    // A folder where a listed file was: kept with its content.
    const base::FilePath folder_in_place = version.Append(L"brivo.dll");
    WriteText(folder_in_place.Append(L"inner.txt"), "the user's");
    const base::FilePath kept = version.Append(L"notes.txt");
    if (!test_case.list_everything)
      WriteText(kept, "the user's");

    UninstallBatch batch;
    batch.pids = {ended};
    batch.files = listed;
    // When everything is listed, the folder in place is removed beforehand so nothing unlisted
    // remains; otherwise it is listed as a file and must survive with its content.
    if (test_case.list_everything) {
      ASSERT_TRUE(base::DeleteFile(folder_in_place, true));
    } else {
      batch.files.push_back(folder_in_place);
    }
    batch.folders = {version, chinese};
    batch.install_folder = install;
    // Written in the OEM code page, the one cmd reads the batch file in.
    ASSERT_TRUE(WriteUninstallBatch(
        install, MakeUninstallBatch(batch, ::GetOEMCP())));
    base::win::ScopedHandle process;
    ASSERT_TRUE(StartUninstallBatch(install, &process));
    // Because the process has already ended, the wait loop stops after one round; 60 seconds
    // covers the ping delay and cmd's start.
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(process.Get(), 60000));

    for (const base::FilePath& file : listed)
      EXPECT_FALSE(base::PathExists(file)) << file.value();
    EXPECT_FALSE(base::PathExists(chinese));
    EXPECT_FALSE(base::PathExists(install.Append(kUninstallBatchFileName)));
    if (test_case.list_everything) {
      // Wine's cmd holds the running batch file open until it ends (cmd of
      // Windows reopens it for each line), so the folder stays there, empty.
      EXPECT_TRUE(!base::PathExists(install) || base::IsDirectoryEmpty(install));
    } else {
      // The kept note leaves version non-empty, so the RMDIR of version and of the install folder
      // both fail and both folders stay.
      EXPECT_TRUE(base::PathExists(kept));
      EXPECT_TRUE(base::PathExists(folder_in_place.Append(L"inner.txt")));
    }
  }
}

TEST(UninstallBatchTest, StartNeedsTheBatchFile) {
  base::ScopedTempDir temp;
  ASSERT_TRUE(temp.CreateUniqueTempDir());
  EXPECT_FALSE(StartUninstallBatch(temp.GetPath(), nullptr));
  ASSERT_TRUE(
      base::CreateDirectory(temp.GetPath().Append(kUninstallBatchFileName)));
  // A folder named k.bat is refused as well.
  EXPECT_FALSE(StartUninstallBatch(temp.GetPath(), nullptr));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
