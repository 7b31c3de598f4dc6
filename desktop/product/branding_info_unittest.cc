/*
 * Tests the branding record in two ways. The BrandingInfoTest cases parse text through FromJson
 * and check accessor values, the defaults given for missing or mistyped keys, and what is logged
 * and how often, using a log capture scoped to each test. The InstallerHostTest cases start a
 * fixture host executable as a separate process with a probe library and read back the probe's
 * JSON output and log file. These cases show that the record comes from the process's main module
 * and that the test-automation module counts only beside the library.
 */
#include "desktop/product/branding_info.h"

#include <windows.h>

#include <memory>
#include <string>

#include "base/base_paths.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/json/json_reader.h"
#include "base/path_service.h"
#include "base/values.h"
#include "base/win/scoped_handle.h"
#include "desktop/product/scoped_log_capture_for_testing.h"
#include "gtest/gtest.h"

namespace brivo {
namespace branding {
namespace {

// Every key the system reads, each of the correct type, plus ui_constants, which it does not read.
// Because the first test expects no log lines, unknown keys must stay unreported.
const char kFullRecord[] = R"json({
  "company_name": "Maker Ltd",
  "crash_log_product_sufix": "-wl",
  "default_profile_path_template": "Maker/Browser {InternalStream}",
  "domain": "maker.test",
  "expected_signer": "Maker Signing",
  "file_name_base": "maker",
  "major_delta": 3,
  "product_name": "Maker",
  "shortcut_suffix": " (WL)",
  "schedule_autoupdate_task": true,
  "urls": {"autoupdate": "https://au.maker.test/", "crash": "https://c.test/",
           "download": "d", "download_full_windows": "dfw", "help": "h",
           "homepage": "hp"},
  "use_chromium_major_for_minor": true,
  "user_agent_name": "MakerUA",
  "visible_product_name": "Maker Browser",
  "white_labeled": true,
  "ui_constants": {"speed_dial_width": 320}
})json";

TEST(BrandingInfoTest, AccessorsReadTheirKeys) {
  ScopedLogCaptureForTesting log;
  BrandingInfo info = BrandingInfo::FromJson(kFullRecord);
  ASSERT_TRUE(info.has_record());
  EXPECT_EQ("Maker Ltd", info.GetCompanyName());
  EXPECT_EQ("-wl", info.GetCrashLogProductSuffix());
  EXPECT_EQ("Maker/Browser {InternalStream}",
            info.GetDefaultProfilePathTemplate());
  EXPECT_EQ("maker.test", info.GetDomain());
  EXPECT_EQ("Maker Signing", info.GetExpectedSigner());
  EXPECT_EQ("maker", info.GetFileNameBase());
  EXPECT_EQ("Maker", info.GetProductName());
  EXPECT_EQ(" (WL)", info.GetShortcutSuffix());
  EXPECT_EQ("MakerUA", info.GetUserAgentName());
  EXPECT_EQ("Maker Browser", info.GetVisibleProductName());
  EXPECT_EQ(3, info.GetMajorDelta());
  EXPECT_TRUE(info.ShouldScheduleAutoupdateTask());
  EXPECT_TRUE(info.UseChromiumMajorForMinor());
  EXPECT_TRUE(info.IsWhiteLabeled());
  EXPECT_EQ("https://au.maker.test/", info.GetUrl("autoupdate"));
  EXPECT_EQ("https://c.test/", info.GetUrl("crash"));
  EXPECT_EQ("dfw", info.GetUrl("download_full_windows"));
  // A name absent from urls and an empty name, whose path "urls." matches nothing, both read as
  // empty.
  EXPECT_EQ("", info.GetUrl("feedback"));
  EXPECT_EQ("", info.GetUrl(""));
  // A complete record logs nothing.
  EXPECT_TRUE(log.lines().empty());
}

// The record's key is spelled crash_log_product_sufix, so a record spelling it
// crash_log_product_suffix leaves the accessor at its default.
TEST(BrandingInfoTest, SuffixKeyIsReadAsSpelledInTheRecord) {
  ScopedLogCaptureForTesting log;
  EXPECT_EQ("", BrandingInfo::FromJson(R"({"crash_log_product_suffix": "x"})")
                    .GetCrashLogProductSuffix());
  EXPECT_EQ("y", BrandingInfo::FromJson(R"({"crash_log_product_sufix": "y"})")
                     .GetCrashLogProductSuffix());
}

TEST(BrandingInfoTest, KeysOfTheWrongTypeReadAsDefaultsAndAreLogged) {
  ScopedLogCaptureForTesting log;
  // Each value has the wrong JSON type and must read as the accessor's default, not be converted:
  // the string "2" does not become 2, and the number 1 does not become true.
  BrandingInfo info = BrandingInfo::FromJson(R"({
    "company_name": 7, "product_name": ["Brivo"], "major_delta": "2",
    "white_labeled": 1, "schedule_autoupdate_task": "true",
    "use_chromium_major_for_minor": null, "user_agent_name": {"a": "b"},
    "urls": {"crash": 5, "help": {"x": "y"}}
  })");
  ASSERT_TRUE(info.has_record());
  EXPECT_EQ("", info.GetCompanyName());
  EXPECT_EQ("", info.GetProductName());
  EXPECT_EQ("", info.GetUserAgentName());
  EXPECT_EQ(0, info.GetMajorDelta());
  EXPECT_FALSE(info.IsWhiteLabeled());
  EXPECT_FALSE(info.ShouldScheduleAutoupdateTask());
  EXPECT_FALSE(info.UseChromiumMajorForMinor());
  EXPECT_EQ("", info.GetUrl("crash"));
  EXPECT_EQ("", info.GetUrl("help"));
  // A sample of the mistyped keys is checked. The URL names match the quoted name in the URL
  // loop's message.
  for (const char* key : {"\"company_name\"", "\"product_name\"",
                          "\"major_delta\"", "\"white_labeled\"",
                          "\"user_agent_name\"", "\"crash\"", "\"help\""}) {
    EXPECT_TRUE(log.Contains(logging::LOG_ERROR, key)) << key;
  }
  // Missing keys are reported too, once, when the record is parsed.
  EXPECT_TRUE(log.Contains(logging::LOG_WARNING, "\"domain\""));
  // After the capture is cleared, an accessor call must log nothing, which shows the checks run at
  // parse time and not on each read.
  log.Clear();
  info.GetCompanyName();
  EXPECT_TRUE(log.lines().empty());
}

TEST(BrandingInfoTest, UrlsThatAreNotAnObjectReadAsEmpty) {
  ScopedLogCaptureForTesting log;
  // A urls value that is not an object is logged as a wrong-typed key, and every URL then reads as
  // empty.
  BrandingInfo info = BrandingInfo::FromJson(R"({"urls": "https://x/"})");
  EXPECT_EQ("", info.GetUrl("crash"));
  EXPECT_TRUE(log.Contains(logging::LOG_ERROR, "\"urls\""));
}

TEST(BrandingInfoTest, TextThatIsNotAJsonObjectGivesAnEmptyRecord) {
  // Each text fails at a different stage: the empty text is rejected before parsing, some texts
  // fail the strict parser, and some parse to a root that is not an object.
  const char* const kTexts[] = {
      "",
      "   ",
      "{\"product_name\": \"Bri",  // Truncated.
      "{\"product_name\": \"Brivo\",}",
      "{\"product_name\": \"Brivo\"} {}",
      "[\"product_name\", \"Brivo\"]",
      "\"Brivo\"",
      "null",
      "\xEF\xBB",  // Half a byte order mark.
  };
  for (const char* text : kTexts) {
    ScopedLogCaptureForTesting log;
    BrandingInfo info = BrandingInfo::FromJson(text);
    EXPECT_FALSE(info.has_record()) << text;
    EXPECT_EQ("", info.GetProductName()) << text;
    EXPECT_EQ(0, info.GetMajorDelta()) << text;
    EXPECT_FALSE(info.IsWhiteLabeled()) << text;
    EXPECT_EQ("", info.GetUrl("crash")) << text;
    // Exactly one error per text, because parsing stops at the first failure and the key checks
    // never run without an object.
    EXPECT_EQ(1u, log.CountAtLeast(logging::LOG_ERROR)) << text;
  }
  // The default record is empty as well.
  EXPECT_FALSE(BrandingInfo().has_record());
  EXPECT_EQ("", BrandingInfo().GetCompanyName());
}

// The test executable itself holds the branding code, so the expected path is its own folder plus
// the module name.
TEST(BrandingInfoTest, TestAutomationModuleIsLookedForBesideThisModule) {
  base::FilePath exe_folder;
  ASSERT_TRUE(base::PathService::Get(base::DIR_EXE, &exe_folder));
  EXPECT_EQ(exe_folder.Append(L"_pavlitlib.pyd"),
            GetTestAutomationModulePath());
}

// The installer host with the probe library, run as separate processes: the
// record comes from the process's main module.
class InstallerHostTest : public testing::Test {
 protected:
  // Exit codes the fixture host must return when the probe reads a record and when it finds none.
  static constexpr DWORD kRecordRead = 10;
  static constexpr DWORD kNoRecord = 11;

  void SetUp() override {
    base::FilePath exe_folder;
    ASSERT_TRUE(base::PathService::Get(base::DIR_EXE, &exe_folder));
    // <build>/desktop/product/product_unittests.exe
    fixtures_ = exe_folder.DirName()
                    .DirName()
                    .Append(L"test_fixtures")
                    .Append(L"installer_host");
    ASSERT_TRUE(base::PathExists(fixtures_.Append(L"installer_host.exe")))
        << fixtures_.value();
    // Each test gets its own temporary folder. It is the default working folder and also holds the
    // probe's output.
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    output_ = temp_.GetPath().Append(L"probe.json");
  }

  // Creates the folder |name| in the temporary folder.
  base::FilePath MakeFolder(const wchar_t* name) {
    base::FilePath folder = temp_.GetPath().Append(name);
    EXPECT_TRUE(base::CreateDirectory(folder));
    return folder;
  }

  // Copies the fixture |file| to |folder|/|copy_name|.
  void CopyFixture(const wchar_t* file,
                   const base::FilePath& folder,
                   const wchar_t* copy_name) {
    ASSERT_TRUE(base::CopyFile(fixtures_.Append(file),
                               folder.Append(copy_name)));
  }

  // Runs |host| with |arguments| in |working_folder| and returns its exit
  // code.
  DWORD RunHost(const base::FilePath& host,
                const std::wstring& arguments,
                const base::FilePath& working_folder) {
    // The host path is quoted so that folders with spaces survive. CreateProcessW may write into
    // the command buffer, so a mutable string is passed.
    std::wstring command = L"\"" + host.value() + L"\" " + arguments;
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    // working_folder becomes the child's current directory, which the automation-module cases rely
    // on.
    if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0,
                          nullptr, working_folder.value().c_str(), &startup,
                          &process)) {
      ADD_FAILURE() << "CreateProcess failed: " << ::GetLastError();
      return static_cast<DWORD>(-1);
    }
    base::win::ScopedHandle process_handle(process.hProcess);
    base::win::ScopedHandle thread_handle(process.hThread);
    DWORD exit_code = static_cast<DWORD>(-1);
    // A host still running after 60 seconds is terminated with exit code 1 and the test fails. The
    // exit code is read either way and stays -1 if that read fails.
    if (::WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
      ::TerminateProcess(process.hProcess, 1);
      ADD_FAILURE() << "host did not end";
    }
    ::GetExitCodeProcess(process.hProcess, &exit_code);
    return exit_code;
  }

  std::wstring ProbeArguments(const base::FilePath& library) const {
    // Both paths are quoted. The probe writes its JSON to output_ and its log to the same path
    // with .log appended.
    return L"--host-library=\"" + library.value() + L"\" --probe-output=\"" +
           output_.value() + L"\"";
  }

  // What the probe read, as a dictionary.
  std::unique_ptr<base::DictionaryValue> ReadProbeOutput() {
    std::string json;
    // Null when the probe wrote no file or wrote something other than a JSON object.
    if (!base::ReadFileToString(output_, &json))
      return nullptr;
    std::unique_ptr<base::Value> value = base::JSONReader::Read(json);
    base::DictionaryValue* dictionary = nullptr;
    if (!value || !value->GetAsDictionary(&dictionary))
      return nullptr;
    value.release();
    return std::unique_ptr<base::DictionaryValue>(dictionary);
  }

  std::string ProbeString(const base::DictionaryValue& output,
                          const char* key) {
    std::string value;
    EXPECT_TRUE(output.GetString(key, &value)) << key;
    return value;
  }

  std::string ProbeLog() {
    std::string log;
    // The read result is ignored, so a missing log file reads as empty, just like a log with
    // nothing in it.
    base::ReadFileToString(
        base::FilePath(output_.value() + L".log"), &log);
    return log;
  }

  base::FilePath fixtures_;
  base::ScopedTempDir temp_;
  base::FilePath output_;
};

TEST_F(InstallerHostTest, LibraryReadsTheRecordOfTheHostExecutable) {
  // The fixture host carries its own record, whose values differ from the record inside the probe
  // library, so matching them proves the main module was read.
  ASSERT_EQ(kRecordRead,
            RunHost(fixtures_.Append(L"installer_host.exe"),
                    ProbeArguments(fixtures_.Append(L"branding_probe.dll")),
                    temp_.GetPath()));
  std::unique_ptr<base::DictionaryValue> output = ReadProbeOutput();
  ASSERT_TRUE(output);
  // The host's record, not the one inside the library.
  EXPECT_EQ("Brivo", ProbeString(*output, "product_name"));
  EXPECT_EQ("Brivo Software", ProbeString(*output, "company_name"));
  EXPECT_EQ("Brivo", ProbeString(*output, "user_agent_name"));
  EXPECT_EQ("brivo", ProbeString(*output, "file_name_base"));
  EXPECT_EQ("", ProbeString(*output, "crash_log_product_suffix"));
  EXPECT_EQ("https://crash.brivo.com/", ProbeString(*output, "url_crash"));
  EXPECT_EQ("38.0.2220.62", ProbeString(*output, "version"));
  bool schedule = false;
  // The probe reports this switch as a boolean, so it is read directly instead of through
  // ProbeString.
  EXPECT_TRUE(output->GetBoolean("schedule_autoupdate_task", &schedule));
  EXPECT_TRUE(schedule);
  // The product's own record is complete: nothing was logged about it.
  EXPECT_EQ("", ProbeLog());
}

// A host without a record: the test-automation module counts only beside the
// library that needs it, never in the working folder.
TEST_F(InstallerHostTest, TestAutomationModuleIsTakenOnlyFromBesideTheLibrary) {
  const struct {
    const wchar_t* library_folder;
    const wchar_t* module_folder;
    DWORD exit_code;
    const char* product_name;
    const char* crash_url;
    const char* version;  // major_delta 2 and the engine's major as minor.
    const char* log;      // Expected in the probe's log; null for none.
  } kCases[] = {
      {L"app", L"downloads", kNoRecord, "", "", "38.0.2220.62",
       "No branding resource"},
      {L"library", L"library", kRecordRead, "AutomationBrand",
       "https://automation.invalid/crash", "40.51.2220.62", nullptr},
  };
  // In the first case the library sits in app, and the module is only in downloads, which is also
  // the working folder. The full-path lookup beside the library misses it, and the record stays
  // empty. In the second case the module sits beside the library and supplies the record.
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "library in " << c.library_folder
                                    << ", module in " << c.module_folder);
    // Recreating the temporary folder keeps files from the previous case out of this one. output_
    // must be reset because the folder path changes.
    ASSERT_TRUE(temp_.Delete());
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    output_ = temp_.GetPath().Append(L"probe.json");
    base::FilePath app = MakeFolder(L"app");
    base::FilePath library = temp_.GetPath().Append(c.library_folder);
    base::FilePath module = temp_.GetPath().Append(c.module_folder);
    // CreateDirectory succeeds on an existing folder, as when library_folder is app or both folder
    // names are the same.
    base::CreateDirectory(library);
    base::CreateDirectory(module);
    CopyFixture(L"installer_host_bare.exe", app, L"installer.exe");
    CopyFixture(L"branding_probe.dll", library, L"branding_probe.dll");
    CopyFixture(L"automation_module.dll", module, L"_pavlitlib.pyd");

    // The working folder is the module's folder: a bare-name load would
    // find it there.
    EXPECT_EQ(c.exit_code,
              RunHost(app.Append(L"installer.exe"),
                      ProbeArguments(library.Append(L"branding_probe.dll")),
                      module));
    std::unique_ptr<base::DictionaryValue> output = ReadProbeOutput();
    ASSERT_TRUE(output);
    EXPECT_EQ(c.product_name, ProbeString(*output, "product_name"));
    EXPECT_EQ(c.crash_url, ProbeString(*output, "url_crash"));
    EXPECT_EQ(c.version, ProbeString(*output, "version"));
    // Only the failing case names a log line; the other case sets log to null and its log is not
    // checked.
    if (c.log) {
      EXPECT_NE(std::string::npos, ProbeLog().find(c.log));
    }
  }
}

TEST_F(InstallerHostTest, HostReportsALibraryItCannotUse) {
  base::FilePath host = fixtures_.Append(L"installer_host.exe");
  // A library that cannot be loaded and a module that loads but cannot serve as the installer
  // library must give the host different exit codes.
  EXPECT_EQ(1000u, RunHost(host, L"--host-library=no_such_library.dll",
                           temp_.GetPath()));
  // A module without the RunInstaller export.
  EXPECT_EQ(1001u, RunHost(host, L"--host-library=automation_module.dll",
                           temp_.GetPath()));
}

}  // namespace
}  // namespace branding
}  // namespace brivo
