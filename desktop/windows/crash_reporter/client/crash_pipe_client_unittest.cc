/*
 * Tests CrashPipeClient against a one-shot fake pipe server and against the real CrashServer. The
 * fake server answers a single registration with a prepared response and records the request and
 * whether an acknowledgement followed. This shows which responses the client accepts and which it
 * rejects. The other tests cover a given pipe handle, a pipe that stays busy, a missing server, a
 * reporter that dies during a request, and repeated dump requests through the real server.
 */
#include "desktop/windows/crash_reporter/client/crash_pipe_client.h"

#include <windows.h>

#include <memory>
#include <string>
#include <thread>

#include "base/strings/stringprintf.h"
#include "base/synchronization/lock.h"
#include "base/win/scoped_handle.h"
#include "desktop/windows/crash_reporter/reporter/crash_server.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

std::wstring UniquePipeName() {
  // Adding the pid and a per-process counter to the name gives each test its own pipe, so tests do
  // not meet each other's servers.
  static int counter = 0;
  return base::StringPrintf(L"\\\\.\\pipe\\BrivoCrashPipeClientTest%u-%d",
                            static_cast<unsigned>(::GetCurrentProcessId()),
                            ++counter);
}

uint32_t AsWord(HANDLE handle) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}

// Each copy is a distinct handle, so the client and the fake reporter each close their own.
HANDLE Duplicate(HANDLE handle) {
  HANDLE copy = nullptr;
  ::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy,
                    0, FALSE, DUPLICATE_SAME_ACCESS);
  return copy;
}

// A crash server that answers one registration with a given response and
// records the request and whether an acknowledgement followed.
class FakeCrashPipeServer {
 public:
  // A single instance with 64-byte buffers is used. The serving thread starts at once, so the pipe
  // exists before a client opens it.
  FakeCrashPipeServer(const std::wstring& name, const CrashMessage& response)
      : pipe_(::CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                                 PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1,
                                 64, 64, 0, nullptr)),
        response_(response) {
    thread_ = std::thread([this] { Serve(); });
  }
  // Joining here keeps the thread from outliving |pipe_| and the fields it writes.
  ~FakeCrashPipeServer() { Join(); }

  void Join() {
    if (thread_.joinable())
      thread_.join();
  }

  const CrashMessage& request() const { return request_; }
  bool got_ack() const { return got_ack_; }
  const CrashMessage& ack() const { return ack_; }

 private:
  void Serve() {
    // ERROR_PIPE_CONNECTED means the client connected between creation and this call, which still
    // counts as connected.
    if (!::ConnectNamedPipe(pipe_.Get(), nullptr) &&
        ::GetLastError() != ERROR_PIPE_CONNECTED) {
      return;
    }
    DWORD bytes = 0;
    if (!::ReadFile(pipe_.Get(), &request_, sizeof(request_), &bytes,
                    nullptr) ||
        !::WriteFile(pipe_.Get(), &response_, sizeof(response_), &bytes,
                     nullptr)) {
      return;
    }
    // A client that rejects the response writes no acknowledgement and closes its end. This read
    // then fails and |got_ack_| stays false.
    got_ack_ = ::ReadFile(pipe_.Get(), &ack_, sizeof(ack_), &bytes, nullptr) &&
               bytes == sizeof(ack_);
    ::DisconnectNamedPipe(pipe_.Get());
  }

  base::win::ScopedHandle pipe_;
  const CrashMessage response_;
  CrashMessage request_ = {};
  CrashMessage ack_ = {};
  bool got_ack_ = false;
  std::thread thread_;
};

// The kernel objects of a fake reporter.
struct FakeReporterObjects {
  base::win::ScopedHandle dump_request{
      ::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  base::win::ScopedHandle dump_done{
      ::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  // The mutex starts unowned. RequestFailsAtOnceWhenTheReporterDies has a thread take it so that
  // it can become abandoned.
  base::win::ScopedHandle server_alive{::CreateMutexW(nullptr, FALSE, nullptr)};

  // A valid response whose handles are fresh copies (the client owns them).
  CrashMessage MakeResponse() const {
    // The handles are fresh copies because a client that accepts the response closes them when it
    // is destroyed.
    CrashMessage response = {};
    response.tag = kCrashMessageRegistrationResponse;
    response.process_id = ::GetCurrentProcessId();
    response.dump_request_handle = AsWord(Duplicate(dump_request.Get()));
    response.dump_done_handle = AsWord(Duplicate(dump_done.Get()));
    response.server_alive_handle = AsWord(Duplicate(server_alive.Get()));
    return response;
  }
};

TEST(CrashPipeClientTest, SendsTheRegistrationAndAcknowledgesAValidResponse) {
  const std::wstring name = UniquePipeName();
  FakeReporterObjects reporter;
  CrashMetadataEntry metadata[2] = {};
  FakeCrashPipeServer server(name, reporter.MakeResponse());
  // The dump type 0x21 and two zeroed metadata entries only need to reach the request unchanged.
  CrashPipeClient client(name, 0x21, metadata, 2);
  ASSERT_TRUE(client.Register());
  server.Join();

  const CrashMessage& request = server.request();
  EXPECT_EQ(kCrashMessageRegistrationRequest, request.tag);
  EXPECT_EQ(::GetCurrentProcessId(), request.process_id);
  EXPECT_EQ(0x21u, request.dump_type);
  // These are the addresses of fields inside the client object, so none of them is 0.
  EXPECT_NE(0u, request.thread_id_address);
  EXPECT_NE(0u, request.exception_pointers_address);
  EXPECT_NE(0u, request.assertion_address);
  EXPECT_EQ(AsWord(metadata), request.metadata_address);
  EXPECT_EQ(2u, request.metadata_count);
  // A request carries no handles; only responses do.
  EXPECT_EQ(0u, request.dump_request_handle);
  ASSERT_TRUE(server.got_ack());
  EXPECT_EQ(kCrashMessageAcknowledgement, server.ack().tag);
  EXPECT_EQ(0u, server.ack().process_id);
  EXPECT_EQ(static_cast<DWORD>(::GetCurrentProcessId()),
            client.server_process_id());
  // Registered once: no second handshake.
  EXPECT_TRUE(client.Register());
}

TEST(CrashPipeClientTest, RejectsAnIncompleteResponseWithoutAcknowledging) {
  FakeReporterObjects reporter;
  // The reporter's own handles are used without copies, to show that a rejected response leaves
  // them open.
  const uint32_t request_handle = AsWord(reporter.dump_request.Get());
  const uint32_t done_handle = AsWord(reporter.dump_done.Get());
  const uint32_t alive_handle = AsWord(reporter.server_alive.Get());
  struct Case {
    const char* name;
    uint32_t tag;
    uint32_t process_id;
    uint32_t dump_request;
    uint32_t dump_done;
    uint32_t server_alive;
  };
  const Case kCases[] = {
      {"wrong tag", kCrashMessageAcknowledgement, 1, request_handle,
       done_handle, alive_handle},
      {"no process id", kCrashMessageRegistrationResponse, 0, request_handle,
       done_handle, alive_handle},
      {"no dump-request handle", kCrashMessageRegistrationResponse, 1, 0,
       done_handle, alive_handle},
      {"no dump-done handle", kCrashMessageRegistrationResponse, 1,
       request_handle, 0, alive_handle},
      {"no server-alive handle", kCrashMessageRegistrationResponse, 1,
       request_handle, done_handle, 0},
  };
  for (const Case& test_case : kCases) {
    SCOPED_TRACE(test_case.name);
    CrashMessage response = {};
    response.tag = test_case.tag;
    response.process_id = test_case.process_id;
    response.dump_request_handle = test_case.dump_request;
    response.dump_done_handle = test_case.dump_done;
    response.server_alive_handle = test_case.server_alive;
    const std::wstring name = UniquePipeName();
    FakeCrashPipeServer server(name, response);
    CrashPipeClient client(name, 0, nullptr, 0);
    EXPECT_FALSE(client.Register());
    server.Join();
    EXPECT_FALSE(server.got_ack());
    // A client whose registration was rejected is not registered, so RequestDump fails without
    // waiting.
    EXPECT_FALSE(client.RequestDump(nullptr, nullptr));
  }
  // The rejected handles stay with their owner.
  EXPECT_TRUE(::SetEvent(reporter.dump_request.Get()));
}

TEST(CrashPipeClientTest, RegistersOverAGivenPipeHandle) {
  const std::wstring name = UniquePipeName();
  FakeReporterObjects reporter;
  FakeCrashPipeServer server(name, reporter.MakeResponse());
  // The handle is opened in byte mode without security flags. Connect switches it to message mode
  // before the exchange.
  HANDLE pipe = ::CreateFileW(name.c_str(), FILE_READ_DATA | FILE_WRITE_DATA |
                                                FILE_WRITE_ATTRIBUTES,
                              0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, pipe);
  CrashPipeClient client(pipe, 0, nullptr, 0);
  EXPECT_TRUE(client.Register());
  server.Join();
  EXPECT_TRUE(server.got_ack());
}

TEST(CrashPipeClientTest, GivesUpOnAPipeThatStaysBusy) {
  const std::wstring name = UniquePipeName();
  // With a single instance held by |squatter|, every open gets ERROR_PIPE_BUSY. Register therefore
  // gives up after the 4000 ms total.
  base::win::ScopedHandle pipe(::CreateNamedPipeW(
      name.c_str(), PIPE_ACCESS_DUPLEX,
      PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 64, 64, 0, nullptr));
  ASSERT_TRUE(pipe.IsValid());
  // Another client holds the only instance for the whole test.
  base::win::ScopedHandle squatter(::CreateFileW(
      name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
      nullptr));
  ASSERT_TRUE(squatter.IsValid());
  CrashPipeClient client(name, 0, nullptr, 0);
  EXPECT_FALSE(client.Register());
}

TEST(CrashPipeClientTest, GivesUpWithoutAServer) {
  // Opening a pipe name that does not exist does not fail as busy, so Register returns false
  // without waiting.
  CrashPipeClient client(UniquePipeName(), 0, nullptr, 0);
  EXPECT_FALSE(client.Register());
  EXPECT_FALSE(client.RequestDump(nullptr, nullptr));
}

TEST(CrashPipeClientTest, RequestFailsAtOnceWhenTheReporterDies) {
  const std::wstring name = UniquePipeName();
  FakeReporterObjects reporter;
  // The reporter owns its alive mutex and dies when a dump is requested,
  // before it reports the dump done.
  base::win::ScopedHandle owned(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // The thread takes the alive mutex, tells the test, and returns once the dump is requested.
  // Because it never releases the mutex, the mutex becomes abandoned. The client's wait then ends
  // on index 1, and RequestDump returns false well before its 15 s.
  std::thread reporter_thread([&] {
    ::WaitForSingleObject(reporter.server_alive.Get(), INFINITE);
    ::SetEvent(owned.Get());
    ::WaitForSingleObject(reporter.dump_request.Get(), INFINITE);
  });
  // The mutex must be owned before the client registers; otherwise a free mutex would end the
  // client's wait.
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(owned.Get(), 60000));

  FakeCrashPipeServer server(name, reporter.MakeResponse());
  CrashPipeClient client(name, 0, nullptr, 0);
  ASSERT_TRUE(client.Register());
  EXPECT_FALSE(client.RequestDump(nullptr, nullptr));
  EXPECT_FALSE(::WaitForSingleObject(reporter.dump_done.Get(), 0) ==
               WAIT_OBJECT_0);
  reporter_thread.join();
}

// Counts the dump requests that the real server handles.
struct DumpRecorder {
  // Runs on the server's thread. The "client process" is this process, so the thread id is read
  // from the client object's field through this process's own handle.
  static void OnDump(void* context, const ClientRecord* client,
                     const std::wstring* dump_path) {
    DumpRecorder* self = static_cast<DumpRecorder*>(context);
    DWORD thread_id = 0;
    SIZE_T read = 0;
    ::ReadProcessMemory(client->process_handle(),
                        reinterpret_cast<void*>(static_cast<uintptr_t>(
                            client->thread_id_address())),
                        &thread_id, sizeof(thread_id), &read);
    base::AutoLock lock(self->lock);
    ++self->dumps;
    self->process_id = client->process_id();
    self->requesting_thread_id = thread_id;
  }

  base::Lock lock;
  int dumps = 0;
  DWORD process_id = 0;
  DWORD requesting_thread_id = 0;
};

TEST(CrashPipeClientTest, RegistersWithTheCrashServerAndRequestsDumps) {
  const std::wstring name = UniquePipeName();
  DumpRecorder recorder;
  CrashServer server(name, nullptr, nullptr, nullptr, &DumpRecorder::OnDump,
                     &recorder, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(server.Start());
  CrashPipeClient client(name, 0, nullptr, 0);
  ASSERT_TRUE(client.Register());
  EXPECT_EQ(::GetCurrentProcessId(), client.server_process_id());

  // The server's thread owns the alive mutex, so requests come from another
  // thread, as from a client process.
  for (int request = 1; request <= 2; ++request) {
    bool handled = false;
    DWORD thread_id = 0;
    std::thread crashing([&] {
      thread_id = ::GetCurrentThreadId();
      // The reporter reads the id of the thread that calls RequestDump, so the crashing thread's
      // own id is checked against it.
      handled = client.RequestDump(nullptr, nullptr);
    });
    crashing.join();
    EXPECT_TRUE(handled);
    base::AutoLock lock(recorder.lock);
    EXPECT_EQ(request, recorder.dumps);
    EXPECT_EQ(::GetCurrentProcessId(), recorder.process_id);
    EXPECT_EQ(thread_id, recorder.requesting_thread_id);
  }
  // Both requests went through a single registration, so the server holds one client.
  EXPECT_EQ(1u, server.ClientCountForTesting());
}

}  // namespace
}  // namespace crash_reporter
