#include "desktop/windows/crash_reporter/reporter/crash_server.h"

#include <windows.h>

#include <string.h>
#include <wchar.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "base/synchronization/lock.h"
#include "base/win/scoped_handle.h"
#include "desktop/windows/crash_reporter/client/crash_pipe_client.h"
#include "desktop/windows/crash_reporter/reporter/crash_pipe_test_client.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"

namespace crash_reporter {
namespace {

// Guard against a hang; no test expects to reach it.
constexpr DWORD kGuardTimeoutMs = 60000;

std::wstring ChildPath() {
  return base::test::WinePathFromBuildPath(CRASH_CLIENT_CHILD_PATH).value();
}

void SetEntry(CrashMetadataEntry* entry, const wchar_t* key,
              const wchar_t* value) {
  wcsncpy(entry->key, key, kMetadataKeyLength - 1);
  wcsncpy(entry->value, value, kMetadataValueLength - 1);
}

base::win::ScopedHandle MakeEvent() {
  return base::win::ScopedHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

// The number of open handles of this process, found by probing handle
// values (Wine's GetProcessHandleCount always reports 0).
int CountOpenHandles() {
  int count = 0;
  DWORD flags = 0;
  for (uintptr_t value = 4; value < 0x10000; value += 4) {
    if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags))
      ++count;
  }
  return count;
}

bool WaitFor(HANDLE event) {
  return ::WaitForSingleObject(event, kGuardTimeoutMs) == WAIT_OBJECT_0;
}

// What the server's callbacks saw.
struct Recorder {
  struct Dump {
    DWORD process_id;
    uint32_t thread_id_address;
    uint32_t exception_pointers_address;
    uint32_t assertion_address;
    std::vector<CrashMetadataEntry> metadata;
    bool had_dump_path;
  };

  static void OnConnect(void* context, const ClientRecord* client) {
    Recorder* self = static_cast<Recorder*>(context);
    base::AutoLock lock(self->lock);
    self->connected.push_back(client->process_id());
    ::SetEvent(self->connect_event.Get());
  }

  static void OnDump(void* context, const ClientRecord* client,
                     const std::wstring* dump_path) {
    Recorder* self = static_cast<Recorder*>(context);
    if (self->parallel_gate) {
      // The first request waits here until a second one arrives.
      if (::InterlockedIncrement(&self->dumps_in_progress) == 1)
        self->saw_parallel = WaitFor(self->second_dump_event.Get());
      else
        ::SetEvent(self->second_dump_event.Get());
    }
    Dump dump;
    dump.process_id = client->process_id();
    dump.thread_id_address = client->thread_id_address();
    dump.exception_pointers_address = client->exception_pointers_address();
    dump.assertion_address = client->assertion_address();
    dump.metadata.assign(client->metadata(),
                         client->metadata() + client->metadata_count());
    dump.had_dump_path = dump_path != nullptr;
    base::AutoLock lock(self->lock);
    self->dumps.push_back(dump);
  }

  static void OnExit(void* context, const ClientRecord* client) {
    Recorder* self = static_cast<Recorder*>(context);
    base::AutoLock lock(self->lock);
    self->exited.push_back(client->process_id());
    ::SetEvent(self->exit_event.Get());
  }

  static void OnUpload(void* context, DWORD process_id) {
    Recorder* self = static_cast<Recorder*>(context);
    base::AutoLock lock(self->lock);
    self->uploads.push_back(process_id);
    ::SetEvent(self->upload_event.Get());
  }

  base::Lock lock;
  std::vector<DWORD> connected;
  std::vector<Dump> dumps;
  std::vector<DWORD> exited;
  std::vector<DWORD> uploads;
  base::win::ScopedHandle connect_event = MakeEvent();
  base::win::ScopedHandle exit_event = MakeEvent();
  base::win::ScopedHandle upload_event = MakeEvent();
  bool parallel_gate = false;
  LONG dumps_in_progress = 0;
  bool saw_parallel = false;
  base::win::ScopedHandle second_dump_event = MakeEvent();
};

// The server-alive mutex belongs to the thread that started the server, which
// would acquire it again at once: in-process clients ask from another thread,
// as a client process would.
TestCrashClient::DumpResult RequestDumpFromOtherThread(
    TestCrashClient* client) {
  TestCrashClient::DumpResult result = TestCrashClient::kDumpFailed;
  std::thread thread([&] { result = client->RequestDump(); });
  thread.join();
  return result;
}

class CrashServerTest : public testing::Test {
 protected:
  CrashServerTest()
      : pipe_name_(base::StringPrintf(L"\\\\.\\pipe\\BrivoCrashServerTest%u-%d",
                                      static_cast<unsigned>(
                                          ::GetCurrentProcessId()),
                                      ++test_number_)) {}

  std::unique_ptr<CrashServer> MakeServer() {
    return std::unique_ptr<CrashServer>(new CrashServer(
        pipe_name_, nullptr, &Recorder::OnConnect, &recorder_,
        &Recorder::OnDump, &recorder_, &Recorder::OnExit, &recorder_,
        &Recorder::OnUpload, &recorder_));
  }

  // Starts a client process registering with this test's server in |mode|
  // (see test_fixtures/crash_client_child).
  base::win::ScopedHandle StartChildClient(const std::wstring& mode,
                                           DWORD* pid) {
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION info = {};
    std::wstring command_line =
        L"\"" + ChildPath() + L"\" \"" + pipe_name_ + L"\" " + mode;
    if (!::CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, FALSE,
                          0, nullptr, nullptr, &startup, &info)) {
      return base::win::ScopedHandle();
    }
    ::CloseHandle(info.hThread);
    *pid = info.dwProcessId;
    return base::win::ScopedHandle(info.hProcess);
  }

  // Whether |count| clients have been added to the server by now or within
  // the guard time.
  bool WaitForConnections(size_t count) {
    for (;;) {
      ::ResetEvent(recorder_.connect_event.Get());
      {
        base::AutoLock lock(recorder_.lock);
        if (recorder_.connected.size() >= count)
          return true;
      }
      if (!WaitFor(recorder_.connect_event.Get()))
        return false;
    }
  }

  // The exit code of |child|.
  static DWORD WaitForExitCode(HANDLE child) {
    DWORD exit_code = 0xDEAD;
    if (WaitFor(child))
      ::GetExitCodeProcess(child, &exit_code);
    return exit_code;
  }

  // Runs a client process in |mode|; its exit code.
  DWORD RunChildClient(const char* mode, DWORD* pid) {
    base::win::ScopedHandle child =
        StartChildClient(base::UTF8ToWide(mode), pid);
    return child.IsValid() ? WaitForExitCode(child.Get()) : 0xDEAD;
  }

  static int test_number_;
  const std::wstring pipe_name_;
  Recorder recorder_;
};

int CrashServerTest::test_number_ = 0;

TEST(CrashPipeNameTest, AppendsTheReporterPidInDecimal) {
  EXPECT_EQ(L"\\\\.\\pipe\\BrivoCrashReporter1234", GetCrashPipeName(1234));
  // The longest pid still fits the 38-character buffer.
  EXPECT_EQ(L"\\\\.\\pipe\\BrivoCrashReporter4294967295",
            GetCrashPipeName(4294967295u));
}

TEST_F(CrashServerTest, StartsOnceAndOnlyAsTheFirstPipeInstance) {
  std::unique_ptr<CrashServer> server = MakeServer();
  ASSERT_TRUE(server->Start());
  EXPECT_FALSE(server->Start());

  std::unique_ptr<CrashServer> second = MakeServer();
  EXPECT_FALSE(second->Start());
  second.reset();

  // The first server still serves.
  TestCrashClient client(nullptr, 0);
  EXPECT_TRUE(client.Register(pipe_name_));
}

TEST_F(CrashServerTest, RegistersAClientAndAnswersItsDumpRequests) {
  CrashMetadataEntry metadata[2] = {};
  SetEntry(&metadata[0], L"version", L"9.8.7");
  // A value without its terminating zero, as a failing client may leave it.
  SetEntry(&metadata[1], L"origin", L"");
  wmemset(metadata[1].value, L'x', kMetadataValueLength);

  std::unique_ptr<CrashServer> server = MakeServer();
  ASSERT_TRUE(server->Start());
  TestCrashClient client(metadata, 2);
  ASSERT_TRUE(client.Register(pipe_name_));
  EXPECT_EQ(::GetCurrentProcessId(), client.server_process_id());
  ASSERT_TRUE(WaitFor(recorder_.connect_event.Get()));
  EXPECT_EQ(1u, server->ClientCountForTesting());

  // The wait is armed again after each request.
  ASSERT_EQ(TestCrashClient::kDumpDone, RequestDumpFromOtherThread(&client));
  ASSERT_EQ(TestCrashClient::kDumpDone, RequestDumpFromOtherThread(&client));

  base::AutoLock lock(recorder_.lock);
  EXPECT_EQ(std::vector<DWORD>{::GetCurrentProcessId()}, recorder_.connected);
  ASSERT_EQ(2u, recorder_.dumps.size());
  const Recorder::Dump& dump = recorder_.dumps[1];
  const CrashMessage request = client.MakeRequest();
  EXPECT_EQ(::GetCurrentProcessId(), dump.process_id);
  EXPECT_EQ(request.thread_id_address, dump.thread_id_address);
  EXPECT_EQ(request.exception_pointers_address,
            dump.exception_pointers_address);
  EXPECT_EQ(request.assertion_address, dump.assertion_address);
  EXPECT_FALSE(dump.had_dump_path);
  EXPECT_NE(0u, *client.thread_id_address());

  ASSERT_EQ(3u, dump.metadata.size());
  EXPECT_STREQ(L"version", dump.metadata[0].key);
  EXPECT_STREQ(L"9.8.7", dump.metadata[0].value);
  EXPECT_EQ(std::wstring(kMetadataValueLength - 1, L'x'),
            dump.metadata[1].value);
  // The uptime of this process in whole milliseconds.
  EXPECT_STREQ(L"ptime", dump.metadata[2].key);
  const std::wstring uptime = dump.metadata[2].value;
  ASSERT_FALSE(uptime.empty());
  EXPECT_EQ(std::wstring::npos, uptime.find_first_not_of(L"0123456789"));
  FILETIME creation, exit, kernel, user, now;
  ASSERT_TRUE(::GetProcessTimes(::GetCurrentProcess(), &creation, &exit,
                                &kernel, &user));
  ::GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER start_ticks{{creation.dwLowDateTime, creation.dwHighDateTime}};
  ULARGE_INTEGER now_ticks{{now.dwLowDateTime, now.dwHighDateTime}};
  EXPECT_LE(_wcstoui64(uptime.c_str(), nullptr, 10),
            (now_ticks.QuadPart - start_ticks.QuadPart) / 10000);
}

TEST_F(CrashServerTest, RefusesBadMessagesAndKeepsServing) {
  std::unique_ptr<CrashServer> server = MakeServer();
  ASSERT_TRUE(server->Start());

  // Another live process, whose pid a lying client claims.
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION info = {};
  std::wstring command_line = L"\"" + ChildPath() + L"\" none none";
  ASSERT_TRUE(::CreateProcessW(nullptr, &command_line[0], nullptr, nullptr,
                               FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                               &startup, &info));
  base::win::ScopedHandle other_process(info.hProcess);
  base::win::ScopedHandle other_thread(info.hThread);

  TestCrashClient client(nullptr, 0);
  const CrashMessage good = client.MakeRequest();
  auto with = [&good](void (*change)(CrashMessage*)) {
    CrashMessage message = good;
    change(&message);
    return message;
  };
  CrashMessage liar = good;
  liar.process_id = info.dwProcessId;
  const struct {
    const char* name;
    CrashMessage message;
    size_t size;
  } cases[] = {
      {"short", good, sizeof(CrashMessage) - 1},
      {"long", good, sizeof(CrashMessage) + 1},
      {"acknowledgement first",
       with([](CrashMessage* m) { m->tag = kCrashMessageAcknowledgement; }),
       sizeof(CrashMessage)},
      {"response tag",
       with([](CrashMessage* m) { m->tag = kCrashMessageRegistrationResponse; }),
       sizeof(CrashMessage)},
      {"unknown tag", with([](CrashMessage* m) { m->tag = 9; }),
       sizeof(CrashMessage)},
      {"zero pid", with([](CrashMessage* m) { m->process_id = 0; }),
       sizeof(CrashMessage)},
      {"zero thread-id address",
       with([](CrashMessage* m) { m->thread_id_address = 0; }),
       sizeof(CrashMessage)},
      {"zero exception-pointers address",
       with([](CrashMessage* m) { m->exception_pointers_address = 0; }),
       sizeof(CrashMessage)},
      {"zero assertion address",
       with([](CrashMessage* m) { m->assertion_address = 0; }),
       sizeof(CrashMessage)},
      {"pid of another process", liar, sizeof(CrashMessage)},
      {"pid of no process", with([](CrashMessage* m) { m->process_id = 0xfffffff0; }),
       sizeof(CrashMessage)},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    base::win::ScopedHandle pipe = ConnectToCrashPipe(pipe_name_);
    ASSERT_TRUE(pipe.IsValid());
    // A message longer than the protocol's goes out from a larger buffer.
    char buffer[2 * sizeof(CrashMessage)] = {};
    memcpy(buffer, &test.message, sizeof(CrashMessage));
    CrashMessage reply;
    EXPECT_FALSE(ExchangeRawMessage(pipe.Get(), buffer, test.size, &reply));
    EXPECT_EQ(0u, reply.tag);
  }
  ::TerminateProcess(other_process.Get(), 0);

  // A client that connects and leaves without a word.
  ConnectToCrashPipe(pipe_name_).Close();

  // An upload request is handed on and answered by disconnecting.
  {
    base::win::ScopedHandle pipe = ConnectToCrashPipe(pipe_name_);
    ASSERT_TRUE(pipe.IsValid());
    CrashMessage upload = {};
    upload.tag = kCrashMessageUploadRequest;
    upload.process_id = 777;
    CrashMessage reply;
    EXPECT_FALSE(ExchangeRawMessage(pipe.Get(), &upload, sizeof(upload),
                                    &reply));
    ASSERT_TRUE(WaitFor(recorder_.upload_event.Get()));
  }

  ASSERT_TRUE(client.Register(pipe_name_));
  ASSERT_TRUE(WaitFor(recorder_.connect_event.Get()));
  EXPECT_EQ(1u, server->ClientCountForTesting());
  base::AutoLock lock(recorder_.lock);
  EXPECT_EQ(std::vector<DWORD>{::GetCurrentProcessId()}, recorder_.connected);
  EXPECT_EQ(std::vector<DWORD>{777}, recorder_.uploads);
  EXPECT_TRUE(recorder_.dumps.empty());
}

TEST_F(CrashServerTest, TooManyMetadataEntriesSkipTheCopyButNotTheDump) {
  std::unique_ptr<CrashServer> server = MakeServer();
  ASSERT_TRUE(server->Start());
  CrashMetadataEntry metadata[1] = {};
  TestCrashClient client(metadata, 5000);
  ASSERT_TRUE(client.Register(pipe_name_));
  ASSERT_EQ(TestCrashClient::kDumpDone, RequestDumpFromOtherThread(&client));
  base::AutoLock lock(recorder_.lock);
  ASSERT_EQ(1u, recorder_.dumps.size());
  EXPECT_TRUE(recorder_.dumps[0].metadata.empty());
}

TEST_F(CrashServerTest, ClientInAnotherProcessDumpsAndEnds) {
  std::unique_ptr<CrashServer> server = MakeServer();
  ASSERT_TRUE(server->Start());

  DWORD child_pid = 0;
  EXPECT_EQ(0u, RunChildClient("dump", &child_pid));

  ASSERT_TRUE(WaitFor(recorder_.exit_event.Get()));
  // The record leaves the list right after the exit callback.
  for (int i = 0; i < 100000 && server->ClientCountForTesting() != 0; ++i)
    ::SwitchToThread();
  EXPECT_EQ(0u, server->ClientCountForTesting());

  base::AutoLock lock(recorder_.lock);
  EXPECT_EQ(std::vector<DWORD>{child_pid}, recorder_.exited);
  ASSERT_EQ(1u, recorder_.dumps.size());
  const Recorder::Dump& dump = recorder_.dumps[0];
  EXPECT_EQ(child_pid, dump.process_id);
  ASSERT_EQ(4u, dump.metadata.size());
  EXPECT_STREQ(L"crash_client_child", dump.metadata[1].value);
  EXPECT_EQ(std::wstring(kMetadataValueLength - 1, L'x'),
            dump.metadata[2].value);
  EXPECT_STREQ(L"ptime", dump.metadata[3].key);
}

TEST_F(CrashServerTest, DumpRequestsOfDifferentClientsRunInParallel) {
  recorder_.parallel_gate = true;
  std::unique_ptr<CrashServer> server = MakeServer();
  ASSERT_TRUE(server->Start());
  TestCrashClient first(nullptr, 0);
  ASSERT_TRUE(first.Register(pipe_name_));

  // The first request waits in the dump callback for the second, which a
  // client process makes.
  TestCrashClient::DumpResult first_result = TestCrashClient::kDumpFailed;
  std::thread thread([&] { first_result = first.RequestDump(); });
  DWORD child_pid = 0;
  EXPECT_EQ(0u, RunChildClient("dump", &child_pid));
  thread.join();
  EXPECT_EQ(TestCrashClient::kDumpDone, first_result);
  EXPECT_TRUE(recorder_.saw_parallel);
}

TEST_F(CrashServerTest, EachProcessRegistersOnce) {
  std::unique_ptr<CrashServer> server = MakeServer();
  ASSERT_TRUE(server->Start());
  TestCrashClient first(nullptr, 0);
  ASSERT_TRUE(first.Register(pipe_name_));
  for (int i = 0; i < 3; ++i) {
    TestCrashClient again(nullptr, 0);
    EXPECT_FALSE(again.Register(pipe_name_));
  }
  EXPECT_EQ(1u, server->ClientCountForTesting());
  // The registration that stands still works.
  EXPECT_EQ(TestCrashClient::kDumpDone, RequestDumpFromOtherThread(&first));
}

TEST_F(CrashServerTest, SilentClientDoesNotHoldThePipe) {
  std::unique_ptr<CrashServer> server = MakeServer();
  ASSERT_TRUE(server->Start());
  // Connected, nothing sent.
  base::win::ScopedHandle silent = ConnectToCrashPipe(pipe_name_);
  ASSERT_TRUE(silent.IsValid());

  // The real client, which waits for a busy pipe up to twice 2000 ms.
  CrashPipeClient client(pipe_name_.c_str(), 0, nullptr, 0);
  EXPECT_TRUE(client.Register());
  ASSERT_TRUE(WaitFor(recorder_.connect_event.Get()));
  EXPECT_EQ(1u, server->ClientCountForTesting());

  // The silent one was disconnected.
  CrashMessage reply;
  CrashMessage request = {};
  request.tag = kCrashMessageRegistrationRequest;
  EXPECT_FALSE(ExchangeRawMessage(silent.Get(), &request, sizeof(request),
                                  &reply));
}

TEST_F(CrashServerTest, LateAcknowledgementLeavesNoRegistrationBehind) {
  std::unique_ptr<CrashServer> server = MakeServer();
  ASSERT_TRUE(server->Start());
  {
    TestCrashClient stalled(nullptr, 0);
    base::win::ScopedHandle pipe = ConnectToCrashPipe(pipe_name_);
    ASSERT_TRUE(pipe.IsValid());
    const CrashMessage request = stalled.MakeRequest();
    CrashMessage sent = request;
    CrashMessage response = {};
    DWORD bytes = 0;
    ASSERT_TRUE(::TransactNamedPipe(pipe.Get(), &sent, sizeof(sent), &response,
                                    sizeof(response), &bytes, nullptr));
    EXPECT_EQ(kCrashMessageRegistrationResponse, response.tag);
    // The client stalls past its handshake time: it acknowledges only once
    // the server has dropped the connection.
    CrashMessage nothing;
    EXPECT_FALSE(
        ::ReadFile(pipe.Get(), &nothing, sizeof(nothing), &bytes, nullptr));
    CrashMessage ack = {};
    ack.tag = kCrashMessageAcknowledgement;
    EXPECT_FALSE(::WriteFile(pipe.Get(), &ack, sizeof(ack), &bytes, nullptr));
    // The handles it received stay its own to close (the server closing
    // them too would hit whatever reuses their values).
    for (uint32_t handle : {response.dump_request_handle,
                            response.dump_done_handle,
                            response.server_alive_handle}) {
      EXPECT_TRUE(::CloseHandle(
          reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle))));
    }
  }

  // The same process registers again, with the product's client, and is
  // served.
  CrashPipeClient client(pipe_name_, 0, nullptr, 0);
  ASSERT_TRUE(client.Register());
  bool served = false;
  std::thread crashing([&] { served = client.RequestDump(nullptr, nullptr); });
  crashing.join();
  EXPECT_TRUE(served);
  ASSERT_TRUE(WaitFor(recorder_.connect_event.Get()));
  EXPECT_EQ(1u, server->ClientCountForTesting());
  base::AutoLock lock(recorder_.lock);
  EXPECT_EQ(std::vector<DWORD>{::GetCurrentProcessId()}, recorder_.connected);
  EXPECT_EQ(1u, recorder_.dumps.size());
}

TEST_F(CrashServerTest, EveryClientOfABurstRegisters) {
  // Every client that finds the pipe busy wakes when it frees, and one of
  // them wins it: each must keep trying until its turn.
  constexpr int kClients = 20;
  std::unique_ptr<CrashServer> server = MakeServer();
  ASSERT_TRUE(server->Start());
  const std::wstring names = base::StringPrintf(
      L"BrivoCrashBurst-%lu-%d", ::GetCurrentProcessId(), test_number_);
  base::win::ScopedHandle ready(
      ::CreateSemaphoreW(nullptr, 0, kClients, (names + L"Ready").c_str()));
  base::win::ScopedHandle go(
      ::CreateEventW(nullptr, TRUE, FALSE, (names + L"Go").c_str()));
  base::win::ScopedHandle leave(
      ::CreateEventW(nullptr, TRUE, FALSE, (names + L"Leave").c_str()));
  ASSERT_TRUE(ready.IsValid() && go.IsValid() && leave.IsValid());
  std::vector<base::win::ScopedHandle> children;
  for (int i = 0; i < kClients; ++i) {
    DWORD pid = 0;
    children.push_back(StartChildClient(
        L"burst " + names + L"Ready " + names + L"Go " + names + L"Leave",
        &pid));
    ASSERT_TRUE(children.back().IsValid());
  }
  // All wait at the starting gun.
  for (int i = 0; i < kClients; ++i)
    ASSERT_TRUE(WaitFor(ready.Get()));
  ASSERT_TRUE(::SetEvent(go.Get()));
  // Each has finished registering and stays.
  for (int i = 0; i < kClients; ++i)
    ASSERT_TRUE(WaitFor(ready.Get()));

  // The reporter's side: a client whose acknowledgement was dropped would
  // believe it is registered while the server has no record of it.
  EXPECT_TRUE(WaitForConnections(kClients));
  EXPECT_EQ(static_cast<size_t>(kClients), server->ClientCountForTesting());

  ASSERT_TRUE(::SetEvent(leave.Get()));
  int registered = 0;
  for (const base::win::ScopedHandle& child : children) {
    if (WaitForExitCode(child.Get()) == 0)
      ++registered;
  }
  EXPECT_EQ(kClients, registered);
}

TEST_F(CrashServerTest, StopsWithClientsMidHandshakeAndTellsRegisteredOnes) {
  std::unique_ptr<CrashServer> server = MakeServer();
  ASSERT_TRUE(server->Start());
  TestCrashClient client(nullptr, 0);
  ASSERT_TRUE(client.Register(pipe_name_));
  // Connected, nothing sent: the server's read is pending when it stops.
  base::win::ScopedHandle silent = ConnectToCrashPipe(pipe_name_);
  ASSERT_TRUE(silent.IsValid());

  server.reset();
  EXPECT_EQ(TestCrashClient::kServerGone, RequestDumpFromOtherThread(&client));
  // The name is free again.
  server = MakeServer();
  EXPECT_TRUE(server->Start());
}

TEST_F(CrashServerTest, ServingLeavesNoHandlesBehind) {
  auto serve_once = [this] {
    std::unique_ptr<CrashServer> server = MakeServer();
    ASSERT_TRUE(server->Start());
    TestCrashClient client(nullptr, 0);
    ASSERT_TRUE(client.Register(pipe_name_));
    ASSERT_EQ(TestCrashClient::kDumpDone, RequestDumpFromOtherThread(&client));
    base::win::ScopedHandle pipe = ConnectToCrashPipe(pipe_name_);
    ASSERT_TRUE(pipe.IsValid());
    CrashMessage bad = client.MakeRequest();
    bad.process_id = 0;
    CrashMessage reply;
    EXPECT_FALSE(ExchangeRawMessage(pipe.Get(), &bad, sizeof(bad), &reply));
  };
  // The first round starts the system's wait and pool threads. Those come
  // and go with the load, and their handles with them (a loaded run once
  // counted one more); a handle left behind by each round adds up to the
  // number of rounds.
  serve_once();
  const int before = CountOpenHandles();
  const int kRounds = 6;
  for (int i = 0; i < kRounds; ++i)
    serve_once();
  EXPECT_LT(CountOpenHandles() - before, kRounds / 2);
}

}  // namespace
}  // namespace crash_reporter
