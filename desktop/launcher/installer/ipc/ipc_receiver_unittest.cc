#include "desktop/launcher/installer/ipc/ipc_receiver.h"

#include <windows.h>

#include <string>
#include <vector>

#include "base/bind.h"
#include "base/command_line.h"
#include "base/message_loop/message_loop.h"
#include "base/pickle.h"
#include "base/process/launch.h"
#include "base/process/process.h"
#include "base/run_loop.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/scoped_handle.h"
#include "desktop/launcher/installer/ipc/installer_message.h"
#include "desktop/launcher/installer/ipc/recording_installer_observer.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"

namespace brivo {
namespace installer {
namespace {

// A name of this process's own, with backslashes as an installation id has.
base::string16 TestMailslotName(const wchar_t* test) {
  return base::StringPrintf(L"brivo_installer\\Z:\\ipc_test\\%lu\\%ls",
                            ::GetCurrentProcessId(), test);
}

base::win::ScopedHandle OpenClient(const base::string16& name) {
  const base::string16 full_name = L"\\\\.\\mailslot\\" + name;
  return base::win::ScopedHandle(::CreateFileW(
      full_name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool WriteMessage(HANDLE client, const void* data, size_t size) {
  DWORD written = 0;
  return ::WriteFile(client, data, static_cast<DWORD>(size), &written,
                     nullptr) &&
         written == size;
}

// Dispatches every message on the owner's thread, as the installer runner
// does, and notes the thread it ran on.
class DispatchingDelegate : public IPCReceiverProxy::Delegate {
 public:
  void OnMessageReceived(const base::Pickle& message) override {
    threads_.push_back(::GetCurrentThreadId());
    DispatchInstallerMessage(message, &observer_);
  }

  RecordingInstallerObserver& observer() { return observer_; }
  const std::vector<DWORD>& threads() const { return threads_; }

 private:
  RecordingInstallerObserver observer_;
  std::vector<DWORD> threads_;
};

class IPCReceiverProxyTest : public testing::Test {
 protected:
  base::MessageLoop loop_;
  DispatchingDelegate delegate_;
};

TEST_F(IPCReceiverProxyTest, ReceivesAnotherProcessesMessagesInOrder) {
  const base::string16 name = TestMailslotName(L"sequence");
  IPCReceiverProxy receiver(&delegate_);
  ASSERT_TRUE(receiver.Connect(name));

  base::RunLoop run_loop;
  delegate_.observer().set_on_success(run_loop.QuitClosure());
  base::CommandLine child(
      base::test::WinePathFromBuildPath(MAILSLOT_SENDER_CHILD_PATH));
  child.AppendArg(base::UTF16ToUTF8(name));
  base::Process process = base::LaunchProcess(child, base::LaunchOptions());
  ASSERT_TRUE(process.IsValid());
  run_loop.Run();

  int exit_code = -1;
  ASSERT_TRUE(process.WaitForExit(&exit_code));
  EXPECT_EQ(0, exit_code);
  receiver.Close();

  // The raw non-pickle and empty messages, the wrong signature, the unknown
  // type and the truncated payloads make no call and stop nothing.
  const std::vector<std::string> expected = {
      "OnUnnamedNotification",
      "OnStartingNewMainProcess(true)",
      "OnReturnedToPreviousMainProcess",
      "OnTotalSteps(8)",
      "OnStep",
      "OnError(37050, Fehler \xc3\xbc, detail)",
      "OnSuccess",
  };
  EXPECT_EQ(expected, delegate_.observer().calls());
  for (DWORD thread : delegate_.threads())
    EXPECT_EQ(::GetCurrentThreadId(), thread);
}

TEST_F(IPCReceiverProxyTest, OversizedMessageIsDroppedAndReadingGoesOn) {
  const base::string16 name = TestMailslotName(L"oversized");
  IPCReceiverProxy receiver(&delegate_);
  ASSERT_TRUE(receiver.Connect(name));
  base::win::ScopedHandle client = OpenClient(name);
  ASSERT_TRUE(client.IsValid());

  // The mailslot may refuse the large one at once; either way it is gone.
  base::Pickle large;
  large.WriteString(std::string(3000, 'x'));
  WriteMessage(client.Get(), large.data(), large.size());
  std::unique_ptr<InstallerMessage> success =
      CreateInstallerMessage(IPC_MESSAGE_SUCCESS);
  ASSERT_TRUE(WriteMessage(client.Get(), success->data(), success->size()));

  base::RunLoop run_loop;
  delegate_.observer().set_on_success(run_loop.QuitClosure());
  run_loop.Run();
  EXPECT_EQ(std::vector<std::string>{"OnSuccess"},
            delegate_.observer().calls());
}

TEST_F(IPCReceiverProxyTest, ConnectReportsTheMailslotAndCloseReleasesIt) {
  const base::string16 name = TestMailslotName(L"lifetime");
  const base::string16 full_name = L"\\\\.\\mailslot\\" + name;
  {
    base::win::ScopedHandle taken(
        ::CreateMailslotW(full_name.c_str(), 0, 0, nullptr));
    ASSERT_TRUE(taken.IsValid());
    IPCReceiverProxy receiver(&delegate_);
    EXPECT_FALSE(receiver.Connect(name));
  }

  // Connected and closed at once, twice: each close frees the mailslot.
  IPCReceiverProxy receiver(&delegate_);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(receiver.Connect(name));
    receiver.Close();
  }
  base::win::ScopedHandle again(
      ::CreateMailslotW(full_name.c_str(), 0, 0, nullptr));
  EXPECT_TRUE(again.IsValid());
}

// A flush completes behind every message that was in the mailslot, however
// far the reader had got with them; without a reader it completes at once.
TEST_F(IPCReceiverProxyTest, FlushCompletesBehindTheMessagesInTheMailslot) {
  const base::string16 name = TestMailslotName(L"flush");
  IPCReceiverProxy receiver(&delegate_);
  std::vector<std::string> calls_at_flush;
  auto note_flush = [&calls_at_flush, this](const base::Closure& quit) {
    calls_at_flush.push_back(std::to_string(delegate_.observer().calls().size()));
    quit.Run();
  };
  {
    base::RunLoop run_loop;
    receiver.Flush(base::Bind(note_flush, run_loop.QuitClosure()));
    run_loop.Run();
  }

  ASSERT_TRUE(receiver.Connect(name));
  base::win::ScopedHandle client = OpenClient(name);
  ASSERT_TRUE(client.IsValid());
  const int kSteps = 50;
  for (int i = 0; i < kSteps; ++i) {
    std::unique_ptr<InstallerMessage> step =
        CreateInstallerMessage(IPC_MESSAGE_STEP);
    ASSERT_TRUE(WriteMessage(client.Get(), step->data(), step->size()));
  }
  {
    base::RunLoop run_loop;
    receiver.Flush(base::Bind(note_flush, run_loop.QuitClosure()));
    run_loop.Run();
  }
  // Closing completes a flush that is still waiting.
  {
    base::RunLoop run_loop;
    receiver.Flush(base::Bind(note_flush, run_loop.QuitClosure()));
    receiver.Close();
    run_loop.Run();
  }
  ASSERT_EQ(3u, calls_at_flush.size());
  EXPECT_EQ("0", calls_at_flush[0]);
  EXPECT_EQ(std::to_string(kSteps), calls_at_flush[1]);
  EXPECT_EQ(static_cast<size_t>(kSteps), delegate_.observer().calls().size());
}

TEST_F(IPCReceiverProxyTest, MessageAfterTheProxyIsGoneIsDropped) {
  const base::string16 name = TestMailslotName(L"gone");
  {
    IPCReceiverProxy receiver(&delegate_);
    ASSERT_TRUE(receiver.Connect(name));
    base::win::ScopedHandle client = OpenClient(name);
    ASSERT_TRUE(client.IsValid());
    std::unique_ptr<InstallerMessage> step =
        CreateInstallerMessage(IPC_MESSAGE_STEP);
    ASSERT_TRUE(WriteMessage(client.Get(), step->data(), step->size()));
  }
  // Whatever the reader passed on before the close is not delivered now.
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(delegate_.observer().calls().empty());
}

}  // namespace
}  // namespace installer
}  // namespace brivo
