/*
 * Tests the collector HTTP calls against the local test server. In each URL, the first path
 * segment picks how the server answers and the last is a token under which the request is
 * recorded. The tests cover crash-id parsing from 303 answers, the headers sent, broken servers,
 * the exact multipart body, per-thread boundaries, input refused before connecting, failing
 * answers, configuration from the environment and query-parameter encoding.
 */
#include "desktop/windows/crash_reporter/reporter/upload/crash_upload.h"

#include <windows.h>

#include <string>
#include <thread>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/strings/string_util.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "desktop/product/branding_info.h"
#include "desktop/windows/crash_reporter/reporter/report/crash_parameters.h"
#include "desktop/windows/crash_reporter/reporter/upload/crash_upload_test_server.h"
#include "gtest/gtest.h"

namespace crash_reporter {
namespace {

class CrashUploadTest : public testing::Test {
 protected:
  void SetUp() override {
    server_ = test::UploadServerOrigin();
    // Without the server, each test stops at once instead of letting its requests time out.
    ASSERT_FALSE(server_.empty())
        << "the crash upload test server is not running";
    ASSERT_TRUE(temp_dir_.CreateUniqueTempDir());
  }

  static std::wstring Token(const char* name) {
    return test::UploadToken(name);
  }

  // Builds server_/kind/token. The kind chooses the answer, e.g. "reply" takes ?status= and
  // &location= from the query.
  std::wstring Url(const std::wstring& kind, const std::wstring& token) {
    return server_ + L"/" + kind + L"/" + token;
  }

  static bool ReadRecord(const std::wstring& token,
                         std::string* head,
                         std::string* body) {
    return test::ReadUploadRecord(token, head, body);
  }

  // Writes the bytes with an explicit size, so embedded NULs survive, as in the 16-byte dump of
  // PostSendsMultipartForm.
  std::wstring WriteFile(const wchar_t* name, const std::string& contents) {
    base::FilePath path = temp_dir_.GetPath().Append(name);
    EXPECT_EQ(static_cast<int>(contents.size()),
              base::WriteFile(path, contents.data(),
                              static_cast<int>(contents.size())));
    return path.value();
  }

  std::wstring server_;
  base::ScopedTempDir temp_dir_;
};

// Percent-encodes every character outside [A-Za-z0-9] as %XX of its code unit, so a whole Location
// fits in one query value. For example "?id=42&lang" becomes "%3Fid%3D42%26lang".
std::wstring EscapeQueryValue(const std::wstring& value) {
  std::wstring escaped;
  for (wchar_t c : value) {
    if ((c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
        (c >= L'0' && c <= L'9')) {
      escaped.push_back(c);
    } else {
      escaped += base::StringPrintf(L"%%%02X", static_cast<unsigned>(c));
    }
  }
  return escaped;
}

std::string HeaderValue(const std::string& head, const std::string& name) {
  return test::RecordedHeader(head, name);
}

using test::WasRequested;

TEST_F(CrashUploadTest, LookUpReadsCrashIdFromRedirect) {
  // A crash id needs a 303 whose Location holds "?id=" and, after it, "&". A missing "&", a
  // missing "?id=", a missing Location, a 500 or a 200 all fail, and only a 503 gives
  // kCollectorUnavailable.
  struct Case {
    const char* name;
    int http_status;
    const wchar_t* location;  // null: no Location header
    int expected_status;
    const wchar_t* expected_id;
  } cases[] = {
      {"id", 303, L"https://fb.example/feedback?id=42&lang=en", kCrashIdFound,
       L"42"},
      {"no_amp", 303, L"https://fb.example/feedback?id=42",
       kCrashIdLookupFailed, L""},
      {"no_id", 303, L"https://fb.example/feedback?x=42&y",
       kCrashIdLookupFailed, L""},
      {"no_location", 303, nullptr, kCrashIdLookupFailed, L""},
      {"unavailable", 503, nullptr, kCollectorUnavailable, L""},
      {"error", 500, nullptr, kCrashIdLookupFailed, L""},
      {"ok", 200, nullptr, kCrashIdLookupFailed, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For example
    // .../reply/<token>?status=303&location=https%3A%2F%2Ffb.example%2Ffeedback%3Fid%3D42%26lang%3Den
    // yields id "42".
    std::wstring url = Url(L"reply", Token(c.name)) +
                       base::StringPrintf(L"?status=%d", c.http_status);
    if (c.location)
      url += L"&location=" + EscapeQueryValue(c.location);
    std::wstring id, feedback;
    EXPECT_EQ(c.expected_status,
              LookUpCrashId(url, L"https://site.example/page?q=1", L"Kulp", &id,
                            &feedback, 3000));
    EXPECT_EQ(c.expected_id, id);
    // id and feedback start empty on each pass; feedback becomes the whole Location only when an
    // id was found.
    EXPECT_EQ(c.expected_status == kCrashIdFound ? c.location : L"", feedback);
  }
}

TEST_F(CrashUploadTest, LookUpSendsHeadersAndDoesNotFollowRedirect) {
  std::wstring followed = Token("followed");
  // The Location points back at the server under another token, so following the redirect would
  // leave a record that the test then checks is absent.
  std::wstring url = Url(L"reply", Token("lookup")) + L"?status=303&location=" +
                     EscapeQueryValue(Url(L"reply", followed) + L"?id=7&x");
  std::wstring id, feedback;
  EXPECT_EQ(kCrashIdFound,
            LookUpCrashId(url, L"https://site.example/a\r\nX-Injected: 1",
                          L"Pavlit", &id, &feedback, 3000));
  EXPECT_EQ(L"7", id);
  EXPECT_FALSE(WasRequested(followed));

  std::string head, body;
  ASSERT_TRUE(ReadRecord(Token("lookup"), &head, &body));
  // find returning 0 means the recorded head starts with this request line.
  EXPECT_EQ(0u, head.find("GET /reply/"));
  // The CR LF sent in active_url is dropped rather than kept as a line break, so it cannot start
  // the X-Injected header checked next.
  EXPECT_EQ("https://site.example/aX-Injected: 1",
            HeaderValue(head, "X-Brivo-Crash-URL"));
  EXPECT_EQ("", HeaderValue(head, "X-Injected"));
  EXPECT_EQ("Pavlit", HeaderValue(head, "X-Origin"));
  EXPECT_EQ("BrivoCrash/1.0 (Windows)", HeaderValue(head, "User-Agent"));

  // Empty values send no header at all.
  EXPECT_EQ(kCrashIdLookupFailed,
            LookUpCrashId(Url(L"reply", Token("bare")), L"", L"", &id,
                          &feedback, 3000));
  ASSERT_TRUE(ReadRecord(Token("bare"), &head, &body));
  EXPECT_EQ(std::string::npos, head.find("X-Brivo-Crash-URL"));
  EXPECT_EQ(std::string::npos, head.find("X-Origin"));
}

TEST_F(CrashUploadTest, LookUpFailsOnBrokenServers) {
  // Each kind breaks the answer in its own way. The 500 ms time-out makes the stall end in failure
  // rather than hang, and failing lookups must leave both outputs untouched.
  const wchar_t* kinds[] = {L"reset", L"garbage", L"stall"};
  for (const wchar_t* kind : kinds) {
    SCOPED_TRACE(kind);
    std::wstring id = L"unchanged", feedback = L"unchanged";
    EXPECT_EQ(kCrashIdLookupFailed,
              LookUpCrashId(Url(kind, Token("broken")), L"u", L"o", &id,
                            &feedback, 500));
    EXPECT_EQ(L"unchanged", id);
    EXPECT_EQ(L"unchanged", feedback);
  }
  std::wstring id, feedback;
  EXPECT_EQ(kCrashIdLookupFailed,
            LookUpCrashId(L"ftp://127.0.0.1/x", L"", L"", &id, &feedback, 500));
  EXPECT_EQ(kCrashIdLookupFailed,
            LookUpCrashId(L"not a url", L"", L"", &id, &feedback, 500));
}

TEST_F(CrashUploadTest, PostSendsMultipartForm) {
  // Sixteen bytes holding a NUL, a CR LF, a fake boundary line and 0xff show that the file is
  // copied raw; the length argument keeps the NUL.
  const std::string dump("MDMP\0\r\n--binary\xff", 16);
  std::wstring dump_path = WriteFile(L"crash.dmp", dump);
  std::wstring log_path = WriteFile(L"crash.txt", "log text");
  UploadParameters parameters = {{L"Version", L"1.2.3"},
                                 {L"URL", L"https://x/\u00e9"}};
  UploadFiles files = {{L"upload_file_minidump", dump_path},
                       {L"file", log_path}};
  std::wstring token = Token("post");
  std::wstring response;
  int status = 0;
  // The query keeps its escapes.
  ASSERT_TRUE(PostMultipart(L" Suffix/2",
                            Url(L"reply", token) + L"?email=a%2Bb", parameters,
                            files, nullptr, &response, &status));
  EXPECT_EQ(200, status);
  // The "reply" kind answers with "ok " followed by the token.
  EXPECT_EQ(L"ok " + token, response);

  std::string head, body;
  ASSERT_TRUE(ReadRecord(token, &head, &body));
  EXPECT_EQ(0u, head.find("POST /reply/" + base::WideToUTF8(token) +
                          "?email=a%2Bb HTTP/1.1\n"));
  EXPECT_EQ("BrivoCrash/1.0 (Windows) Suffix/2",
            HeaderValue(head, "User-Agent"));
  const std::string kTypePrefix = "multipart/form-data; boundary=";
  std::string content_type = HeaderValue(head, "Content-Type");
  ASSERT_EQ(0u, content_type.find(kTypePrefix));
  std::string boundary = content_type.substr(kTypePrefix.size());
  // The boundary is 27 dashes followed by 16 more characters, 43 in all.
  EXPECT_EQ(27u + 16u, boundary.size());
  EXPECT_EQ(0u, boundary.find("---------------------------"));

  // Parameters come first and then files, each group in map order (URL before Version, file before
  // upload_file_minidump). The é goes out as UTF-8 C3 A9, each filename is the full UTF-8 path,
  // and the last boundary ends in "--".
  std::string expected =
      "--" + boundary + "\r\n" +
      "Content-Disposition: form-data; name=\"URL\"\r\n\r\n"
      "https://x/\xc3\xa9\r\n"
      "--" +
      boundary + "\r\n" +
      "Content-Disposition: form-data; name=\"Version\"\r\n\r\n"
      "1.2.3\r\n"
      "--" +
      boundary + "\r\n" +
      "Content-Disposition: form-data; name=\"file\"; filename=\"" +
      base::WideToUTF8(log_path) + "\"\r\n" +
      "Content-Type: application/octet-stream\r\n\r\n"
      "log text\r\n"
      "--" +
      boundary + "\r\n" +
      "Content-Disposition: form-data; name=\"upload_file_minidump\"; "
      "filename=\"" +
      base::WideToUTF8(dump_path) + "\"\r\n" +
      "Content-Type: application/octet-stream\r\n\r\n" + dump + "\r\n" + "--" +
      boundary + "--\r\n";
  EXPECT_EQ(expected, body);
}

TEST_F(CrashUploadTest, UploadsOnDifferentThreadsUseDifferentBoundaries) {
  std::wstring tokens[] = {Token("first"), Token("second")};
  for (const std::wstring& token : tokens) {
    // A fresh thread each time, as for uploads on pool threads.
    bool posted = false;
    // One thread per post, joined before the next, as on pool threads; equal Content-Type headers
    // would mean the boundary repeats across threads.
    std::thread([&] {
      posted = PostMultipart(L"", Url(L"reply", token), {{L"a", L"b"}}, {},
                             nullptr, nullptr, nullptr);
    }).join();
    EXPECT_TRUE(posted);
  }
  std::string first, second, body;
  ASSERT_TRUE(ReadRecord(tokens[0], &first, &body));
  ASSERT_TRUE(ReadRecord(tokens[1], &second, &body));
  EXPECT_NE(HeaderValue(first, "Content-Type"),
            HeaderValue(second, "Content-Type"));
}

TEST_F(CrashUploadTest, PostRefusesBadInputBeforeConnecting) {
  std::wstring log_path = WriteFile(L"crash.txt", "log");
  std::wstring locked_path = WriteFile(L"locked.txt", "locked");
  // Opened with share mode 0, so no other open of this file succeeds while the handle is held.
  HANDLE locked = CreateFileW(locked_path.c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, locked);
  std::wstring missing_path =
      temp_dir_.GetPath().Append(L"missing.txt").value();

  struct Case {
    const char* name;
    UploadParameters parameters;
    UploadFiles files;
  } cases[] = {
      {"quote_in_name", {{L"na\"me", L"v"}}, {{L"file", log_path}}},
      {"empty_name", {{L"", L"v"}}, {}},
      {"control_in_name", {{L"a\nb", L"v"}}, {}},
      {"non_ascii_name", {{L"\u00e9", L"v"}}, {}},
      {"missing_file", {}, {{L"file", missing_path}}},
      {"locked_file", {}, {{L"file", locked_path}}},
      {"empty_path", {}, {{L"file", L""}}},
      {"empty_field", {}, {{L"", log_path}}},
  };
  // Each case must fail before connecting: status stays -1 and the token has no record.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring token = Token(c.name);
    int status = -1;
    EXPECT_FALSE(PostMultipart(L"", Url(L"reply", token), c.parameters, c.files,
                               nullptr, nullptr, &status));
    EXPECT_EQ(-1, status);
    EXPECT_FALSE(WasRequested(token));
  }
  // Closed only after the loop, so the locked_file case saw the file locked.
  CloseHandle(locked);

  // The scheme alone makes this fail, even with nothing to send.
  EXPECT_FALSE(PostMultipart(L"", L"ftp://127.0.0.1/upload", {}, {}, nullptr,
                             nullptr, nullptr));
}

TEST_F(CrashUploadTest, PostFailsOnBadAnswers) {
  // The 500 ms time-out bounds the stall, and a failed post must leave response untouched.
  const wchar_t* kinds[] = {L"reset", L"stall", L"short", L"huge", L"garbage"};
  const int timeout_ms = 500;
  for (const wchar_t* kind : kinds) {
    SCOPED_TRACE(kind);
    std::wstring response = L"unchanged";
    EXPECT_FALSE(PostMultipart(L"", Url(kind, Token("bad")), {{L"a", L"b"}}, {},
                               &timeout_ms, &response, nullptr));
    EXPECT_EQ(L"unchanged", response);
  }

  int status = 0;
  EXPECT_FALSE(PostMultipart(L"",
                             Url(L"reply", Token("error")) + L"?status=500",
                             {{L"a", L"b"}}, {}, nullptr, nullptr, &status));
  // A 500 answer still reports its status, although the post returns false.
  EXPECT_EQ(500, status);
}

// The lookup URL and the address come from the environment; the minidump
// collector never does: only a test build names another one.
TEST_F(CrashUploadTest, ConfigTakesUrlsAndEmailFromEnvironment) {
  const std::wstring email_variable = GetCrashEmailVariableName();
  ASSERT_TRUE(SetEnvironmentVariableW(kCrashServerUrlVariable,
                                      L"http://127.0.0.1:1/crash"));
  ASSERT_TRUE(SetEnvironmentVariableW(L"BRIVO_CRASH_COLLECTOR_URL",
                                      L"http://127.0.0.1:1/submit"));
  ASSERT_TRUE(SetEnvironmentVariableW(email_variable.c_str(), nullptr));
  InitUploadConfig();
  EXPECT_EQ(L"http://127.0.0.1:1/crash", GetUploadConfig().url);
  EXPECT_EQ(kMinidumpCollectorUrl, GetUploadConfig().minidump_url);
  EXPECT_EQ(L"", GetUploadConfig().user_agent_suffix);
  SetMinidumpCollectorUrl(L"http://127.0.0.1:1/local");
  InitUploadConfig();
  EXPECT_EQ(L"http://127.0.0.1:1/local", GetUploadConfig().minidump_url);
  // Resetting lets later InitUploadConfig calls return to kMinidumpCollectorUrl, which the last
  // check relies on.
  SetMinidumpCollectorUrl(L"");

  // The address is encoded and joins a query already in the URL.
  ASSERT_TRUE(SetEnvironmentVariableW(kCrashServerUrlVariable,
                                      L"http://127.0.0.1:1/crash?v=2"));
  ASSERT_TRUE(
      SetEnvironmentVariableW(email_variable.c_str(), L"me+1@x.example&a=b"));
  InitUploadConfig();
  // The +, @, & and = of the address become %2B, %40, %26 and %3D, so it stays one value, and it
  // joins the existing v=2 query with "&".
  EXPECT_EQ(L"http://127.0.0.1:1/crash?v=2&email=me%2B1%40x.example%26a%3Db",
            GetUploadConfig().url);

  // Without the variables: the branding URL and the built-in collector.
  SetEnvironmentVariableW(kCrashServerUrlVariable, nullptr);
  SetEnvironmentVariableW(L"BRIVO_CRASH_COLLECTOR_URL", nullptr);
  SetEnvironmentVariableW(email_variable.c_str(), nullptr);
  InitUploadConfig();
  EXPECT_EQ(base::UTF8ToWide(brivo::branding::GetUrl("crash")),
            GetUploadConfig().url);
  EXPECT_EQ(kMinidumpCollectorUrl, GetUploadConfig().minidump_url);
}

TEST(AppendQueryParameterTest, EncodesTheValueAndJoinsTheQuery) {
  const struct {
    const wchar_t* url;
    const wchar_t* value;
    const wchar_t* expected;
  } kCases[] = {
      {L"https://c.example/", L"a@b.example",
       L"https://c.example/?email=a%40b.example"},
      {L"https://c.example/?x=1", L"a b",
       L"https://c.example/?x=1&email=a%20b"},
      {L"https://c.example/p#top", L"~x_y-z.",
       L"https://c.example/p?email=~x_y-z.#top"},
      {L"https://c.example/", L"\u00e9?#",
       L"https://c.example/?email=%C3%A9%3F%23"},
      {L"", L"", L"?email="},
  };
  // The third case keeps ~ _ - . as they are and puts the parameter before the fragment. The
  // fourth sends é as its UTF-8 bytes. An empty URL still gets "?email=".
  for (const auto& test : kCases) {
    EXPECT_EQ(test.expected,
              AppendQueryParameter(test.url, "email", test.value));
  }
}

}  // namespace
}  // namespace crash_reporter
