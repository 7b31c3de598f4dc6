#include "desktop/launcher/installer/steps/uninstall_batch_file.h"

#include <algorithm>

#include "base/files/file.h"
#include "base/files/file_util.h"
#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/launcher/installer/service/transactions/full_disk.h"

namespace brivo {
namespace installer {

const wchar_t kUninstallBatchFileName[] = L"k.bat";

namespace {

const char kLineEnd[] = "\r\n";

// Characters that would end a quoted batch argument, break the line, or act
// as wildcards in del; no Windows file name holds them.
bool HasUnsafeCharacter(const base::string16& path) {
  for (wchar_t c : path) {
    if (c < 0x20 || wcschr(L"\"*?<>|", c))
      return true;
  }
  return false;
}

// |text| in |code_page|, when it converts back unchanged.
bool EncodeExactly(const base::string16& text,
                   UINT code_page,
                   std::string* out) {
  if (text.empty()) {
    out->clear();
    return true;
  }
  // The UTF-8 code page takes neither flags nor a default character.
  const bool utf8 = code_page == CP_UTF8;
  BOOL used_default = FALSE;
  const int length = static_cast<int>(text.size());
  const int size = ::WideCharToMultiByte(
      code_page, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, text.data(), length,
      nullptr, 0, nullptr, utf8 ? nullptr : &used_default);
  if (size <= 0 || used_default)
    return false;
  out->resize(size);
  ::WideCharToMultiByte(code_page, utf8 ? 0 : WC_NO_BEST_FIT_CHARS,
                        text.data(), length, &(*out)[0], size, nullptr,
                        utf8 ? nullptr : &used_default);
  if (used_default)
    return false;
  const int back_size =
      ::MultiByteToWideChar(code_page, 0, out->data(), size, nullptr, 0);
  base::string16 back(back_size > 0 ? back_size : 0, L'\0');
  if (back_size > 0) {
    ::MultiByteToWideChar(code_page, 0, out->data(), size, &back[0],
                          back_size);
  }
  return back == text;
}

// |path| as a quoted batch argument in |code_page|, "%" doubled; by its
// short name when the code page cannot hold the long one. False when
// neither can be written exactly.
bool QuotePath(const base::FilePath& path,
               UINT code_page,
               std::string* quoted) {
  base::string16 text = path.value();
  std::string encoded;
  bool ok = !HasUnsafeCharacter(text) && EncodeExactly(text, code_page,
                                                       &encoded);
  if (!ok && !HasUnsafeCharacter(text)) {
    wchar_t short_path[MAX_PATH];
    const DWORD length =
        ::GetShortPathNameW(text.c_str(), short_path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
      text.assign(short_path, length);
      ok = !HasUnsafeCharacter(text) &&
           EncodeExactly(text, code_page, &encoded);
    }
  }
  if (!ok) {
    LOG(ERROR) << "Cannot write " << path.value()
               << " into the clean-up batch file";
    return false;
  }
  base::ReplaceSubstringsAfterOffset(&encoded, 0, "%", "%%");
  *quoted = "\"" + encoded + "\"";
  return true;
}

}  // namespace

UninstallBatch::UninstallBatch() = default;
UninstallBatch::UninstallBatch(const UninstallBatch& other) = default;
UninstallBatch::~UninstallBatch() = default;

std::string MakeUninstallBatch(const UninstallBatch& batch, UINT code_page) {
  std::string text = "@ECHO OFF";
  text += kLineEnd;
  text += "CHCP " + base::UintToString(code_page) + " >NUL" + kLineEnd;
  text += std::string("SETLOCAL DisableDelayedExpansion") + kLineEnd;
  for (size_t n = 1; n <= batch.pids.size(); ++n)
    text += "SET PID" + base::SizeTToString(n) + "_RUNNING=TRUE" + kLineEnd;
  text += std::string(":again") + kLineEnd;
  for (size_t n = 1; n <= batch.pids.size(); ++n) {
    const std::string number = base::SizeTToString(n);
    text += "IF %PID" + number + "_RUNNING%==TRUE (" + kLineEnd;
    text += "TASKLIST /FI \"PID eq " + base::UintToString(batch.pids[n - 1]) +
            "\" | FIND /c /i \".exe\"" + kLineEnd;
    text += "IF ERRORLEVEL 1 SET PID" + number + "_RUNNING=FALSE" + kLineEnd;
    text += std::string(")") + kLineEnd;
  }
  text += std::string("ping -n 2 127.0.0.1 >NUL") + kLineEnd;
  for (size_t n = 1; n <= batch.pids.size(); ++n) {
    text += "IF %PID" + base::SizeTToString(n) +
            "_RUNNING%==TRUE GOTO :again" + kLineEnd;
  }

  std::string quoted;
  for (const base::FilePath& file : batch.files) {
    if (!QuotePath(file, code_page, &quoted))
      continue;
    // Only a folder has entries: a folder in the file's place is not
    // emptied.
    std::string folder_test = quoted;
    folder_test.insert(folder_test.size() - 1, "\\*");
    text += "IF NOT EXIST " + folder_test + " DEL /F /Q /A " + quoted +
            kLineEnd;
  }
  // Children first: a folder sorts after its parent.
  std::vector<base::FilePath> folders = batch.folders;
  std::sort(folders.begin(), folders.end(),
            [](const base::FilePath& a, const base::FilePath& b) {
              return base::FilePath::CompareIgnoreCase(b.value(),
                                                       a.value()) < 0;
            });
  folders.erase(std::unique(folders.begin(), folders.end(),
                            [](const base::FilePath& a,
                               const base::FilePath& b) {
                              return base::FilePath::CompareEqualIgnoreCase(
                                  a.value(), b.value());
                            }),
                folders.end());
  for (const base::FilePath& folder : folders) {
    if (QuotePath(folder, code_page, &quoted))
      text += "RMDIR " + quoted + kLineEnd;
  }
  // The batch runs in the install folder (see StartUninstallBatch). One
  // line: once the file is gone, cmd reads no further line. The folder is
  // left first, as cmd's current folder cannot be removed. No "%~f0": the
  // expansion of a path holding "%" differs between cmd implementations.
  text += "DEL /F /Q " + base::UTF16ToASCII(kUninstallBatchFileName);
  if (!batch.install_folder.empty() &&
      QuotePath(batch.install_folder, code_page, &quoted)) {
    text += " & CD .. & RMDIR " + quoted;
  }
  text += kLineEnd;
  return text;
}

bool WriteUninstallBatch(const base::FilePath& folder,
                         const std::string& text,
                         DWORD* error) {
  const base::FilePath path = folder.Append(kUninstallBatchFileName);
  base::File file(path, base::File::FLAG_CREATE_ALWAYS | base::File::FLAG_WRITE);
  // The error as the failed call left it; a failure that left none is
  // still one.
  auto last_error = [] {
    const DWORD last = ::GetLastError();
    return last != ERROR_SUCCESS ? last : ERROR_WRITE_FAULT;
  };
  DWORD failure = ERROR_SUCCESS;
  if (!file.IsValid()) {
    failure = last_error();
  } else {
    const int size = static_cast<int>(text.size());
    failure = full_disk::InjectedError(DiskWrite::kUninstallBatch);
    if (failure == ERROR_SUCCESS &&
        (file.Write(0, text.data(), size) != size || !file.Flush())) {
      failure = last_error();
    }
    file.Close();
    // A part of the batch would run as a whole one.
    if (failure != ERROR_SUCCESS)
      base::DeleteFile(path, false);
  }
  if (error)
    *error = failure;
  return failure == ERROR_SUCCESS;
}

bool StartUninstallBatch(const base::FilePath& folder,
                         base::win::ScopedHandle* process) {
  const base::FilePath batch = folder.Append(kUninstallBatchFileName);
  if (!base::PathExists(batch) || base::DirectoryExists(batch))
    return false;
  wchar_t system_folder[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(system_folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return false;
  const base::string16 interpreter =
      base::FilePath(system_folder).Append(L"cmd.exe").value();
  STARTUPINFOW startup = {sizeof(startup)};
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION info = {};
  // The batch outlives this process: out of its job when the job allows.
  bool started = false;
  for (DWORD extra : {static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB), 0ul}) {
    base::string16 command_line =
        L"cmd.exe /d /c .\\" + base::string16(kUninstallBatchFileName);
    if (::CreateProcessW(interpreter.c_str(), &command_line[0], nullptr,
                         nullptr, FALSE, CREATE_NO_WINDOW | extra, nullptr,
                         folder.value().c_str(), &startup, &info)) {
      started = true;
      break;
    }
  }
  if (!started) {
    LOG(ERROR) << "Could not start " << batch.value() << " ("
               << ::GetLastError() << ")";
    return false;
  }
  ::CloseHandle(info.hThread);
  if (process)
    process->Set(info.hProcess);
  else
    ::CloseHandle(info.hProcess);
  return true;
}

}  // namespace installer
}  // namespace brivo
