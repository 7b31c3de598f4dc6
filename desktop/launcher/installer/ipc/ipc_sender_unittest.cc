#include "desktop/launcher/installer/ipc/ipc_sender.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "base/pickle.h"
#include "base/strings/stringprintf.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/ipc/installer_message.h"
#include "gtest/gtest.h"

namespace brivo {
namespace installer {
namespace {

// The server end of a mailslot that the test reads itself.
class TestMailslot {
 public:
  explicit TestMailslot(const wchar_t* test)
      : name_(base::StringPrintf(L"brivo_installer\\Z:\\ipc_sender_test\\%lu\\%ls",
                                 ::GetCurrentProcessId(), test)) {
    const base::string16 full_name = L"\\\\.\\mailslot\\" + name_;
    handle_.Set(::CreateMailslotW(full_name.c_str(), kMaxInstallerMessageSize,
                                  0, nullptr));
  }

  const base::string16& name() const { return name_; }
  bool IsValid() const { return handle_.IsValid(); }
  void Close() { handle_.Close(); }

  // Every message waiting in the mailslot, in order.
  std::vector<std::string> ReadAll() {
    std::vector<std::string> messages;
    for (;;) {
      DWORD next_size = MAILSLOT_NO_MESSAGE;
      if (!::GetMailslotInfo(handle_.Get(), nullptr, &next_size, nullptr,
                             nullptr) ||
          next_size == MAILSLOT_NO_MESSAGE) {
        return messages;
      }
      std::string message(next_size, '\0');
      DWORD read = 0;
      if (!::ReadFile(handle_.Get(), &message[0], next_size, &read, nullptr))
        return messages;
      message.resize(read);
      messages.push_back(message);
    }
  }

 private:
  const base::string16 name_;
  base::win::ScopedHandle handle_;
};

std::unique_ptr<base::Pickle> MessageOfSize(size_t total_size) {
  // Header 4 + string length 4 + the bytes.
  auto message = std::make_unique<base::Pickle>();
  message->WriteString(std::string(total_size - 8, 'm'));
  return message;
}

std::string Bytes(const base::Pickle& message) {
  return std::string(static_cast<const char*>(message.data()), message.size());
}

// Messages sent right before Close all arrive, each as one mailslot message,
// in the order of Send; one too large for the mailslot is dropped alone.
TEST(IPCSenderProxyTest, SendsEachMessageWholeAndInOrder) {
  TestMailslot mailslot(L"order");
  ASSERT_TRUE(mailslot.IsValid());
  IPCSenderProxy sender;
  ASSERT_TRUE(sender.Connect(mailslot.name()));

  std::vector<std::string> expected;
  for (int i = 0; i < 20; ++i) {
    std::unique_ptr<InstallerMessage> step =
        CreateInstallerMessage(IPC_MESSAGE_TOTAL_STEPS);
    step->WriteInt(i);
    expected.push_back(Bytes(*step));
    sender.Send(std::move(step));
    if (i == 10) {
      sender.Send(MessageOfSize(kMaxInstallerMessageSize + 4));
      std::unique_ptr<base::Pickle> largest =
          MessageOfSize(kMaxInstallerMessageSize);
      expected.push_back(Bytes(*largest));
      sender.Send(std::move(largest));
    }
  }
  sender.Close();

  EXPECT_EQ(expected, mailslot.ReadAll());
}

// After Flush, everything sent before it is in the mailslot; the sender goes
// on sending afterwards.
TEST(IPCSenderProxyTest, FlushReturnsWhenTheMessagesAreWritten) {
  TestMailslot mailslot(L"flush");
  ASSERT_TRUE(mailslot.IsValid());
  IPCSenderProxy sender;
  sender.Flush();  // Not connected: nothing to wait for.
  ASSERT_TRUE(sender.Connect(mailslot.name()));
  for (int round = 1; round <= 2; ++round) {
    std::vector<std::string> expected;
    for (int i = 0; i < 30; ++i) {
      std::unique_ptr<InstallerMessage> step =
          CreateInstallerMessage(IPC_MESSAGE_TOTAL_STEPS);
      step->WriteInt(round * 100 + i);
      expected.push_back(Bytes(*step));
      sender.Send(std::move(step));
    }
    sender.Flush();
    EXPECT_EQ(expected, mailslot.ReadAll());
  }
  sender.Close();
  sender.Flush();
}

TEST(IPCSenderProxyTest, WithoutMailslotMessagesAreDropped) {
  IPCSenderProxy never_connected;
  never_connected.Send(CreateInstallerMessage(IPC_MESSAGE_STEP));
  never_connected.Close();

  IPCSenderProxy sender;
  EXPECT_FALSE(sender.Connect(L"brivo_installer\\Z:\\no such mailslot"));
  sender.Send(CreateInstallerMessage(IPC_MESSAGE_STEP));
  sender.Close();
  sender.Send(CreateInstallerMessage(IPC_MESSAGE_STEP));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
