// Test child of installer_ipc_unittests. Usage: mailslot_sender_child <name>.
// Writes two raw messages that are not installer messages straight into the
// mailslot "\\.\mailslot\" + name (3 bytes, then an empty message), then
// sends through an IPCSenderProxy, in this order:
//   unnamed notification; a pickle with a wrong signature;
//   starting new main process (true); returned to previous main process;
//   total steps (8); a message of the unknown type 9; step;
//   an error without its strings; error (37050, L"Fehler \u00fc", "detail");
//   total steps without its count; success.
// Exit codes: 0 sent, 2 bad usage, 3 raw write failed, 4 connect failed.

#include <windows.h>
#include <shellapi.h>

#include <memory>
#include <string>

#include "base/pickle.h"
#include "desktop/launcher/installer/ipc/installer_message.h"
#include "desktop/launcher/installer/ipc/ipc_sender.h"

namespace {

using brivo::installer::CreateInstallerMessage;

bool WriteRaw(const std::wstring& name) {
  const std::wstring full_name = L"\\\\.\\mailslot\\" + name;
  HANDLE slot = ::CreateFileW(full_name.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (slot == INVALID_HANDLE_VALUE)
    return false;
  DWORD written = 0;
  const bool ok = ::WriteFile(slot, "abc", 3, &written, nullptr) &&
                  ::WriteFile(slot, "", 0, &written, nullptr);
  ::CloseHandle(slot);
  return ok;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv || argc != 2)
    return 2;
  const std::wstring name = argv[1];
  if (!WriteRaw(name))
    return 3;

  brivo::installer::IPCSenderProxy sender;
  if (!sender.Connect(name))
    return 4;

  sender.Send(CreateInstallerMessage(
      brivo::installer::IPC_MESSAGE_UNNAMED_NOTIFICATION));

  auto wrong_signature = std::make_unique<base::Pickle>();
  wrong_signature->WriteString(":Installer message");
  wrong_signature->WriteInt(brivo::installer::IPC_MESSAGE_STEP);
  sender.Send(std::move(wrong_signature));

  auto starting = CreateInstallerMessage(
      brivo::installer::IPC_MESSAGE_STARTING_NEW_MAIN_PROCESS);
  starting->WriteBool(true);
  sender.Send(std::move(starting));

  sender.Send(CreateInstallerMessage(
      brivo::installer::IPC_MESSAGE_RETURNED_TO_PREVIOUS_MAIN_PROCESS));

  auto total = CreateInstallerMessage(brivo::installer::IPC_MESSAGE_TOTAL_STEPS);
  total->WriteInt(8);
  sender.Send(std::move(total));

  sender.Send(CreateInstallerMessage(9));
  sender.Send(CreateInstallerMessage(brivo::installer::IPC_MESSAGE_STEP));

  auto short_error = CreateInstallerMessage(brivo::installer::IPC_MESSAGE_ERROR);
  short_error->WriteInt(37050);
  sender.Send(std::move(short_error));

  auto error = CreateInstallerMessage(brivo::installer::IPC_MESSAGE_ERROR);
  error->WriteInt(37050);
  error->WriteString16(L"Fehler \u00fc");
  error->WriteString("detail");
  sender.Send(std::move(error));

  sender.Send(CreateInstallerMessage(brivo::installer::IPC_MESSAGE_TOTAL_STEPS));
  sender.Send(CreateInstallerMessage(brivo::installer::IPC_MESSAGE_SUCCESS));

  sender.Close();
  return 0;
}
