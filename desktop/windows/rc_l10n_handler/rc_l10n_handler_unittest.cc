#include "desktop/windows/rc_l10n_handler/rc_l10n_handler.h"

#include <windows.h>

#include <stdint.h>

#include <string>
#include <thread>
#include <vector>

#include "base/at_exit.h"
#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/logging.h"
#include "base/strings/string_split.h"
#include "base/strings/utf_string_conversions.h"
#include "base/win/i18n.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"

// This executable carries the test installer host's resources: the language
// list "en\nde\nfr\n" and string tables in English, German and French.

namespace {

using Strings = std::vector<std::string>;

// Collects the messages of the log lines written while it exists, verbose
// level 1 included.
class ScopedLogCapture {
 public:
  ScopedLogCapture() : old_min_level_(logging::GetMinLogLevel()) {
    lines_ = &messages_;
    logging::SetMinLogLevel(-1);
    logging::SetLogMessageHandler(&Capture);
  }
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
  ~ScopedLogCapture() {
    logging::SetLogMessageHandler(nullptr);
    logging::SetMinLogLevel(old_min_level_);
    lines_ = nullptr;
  }

  const Strings& messages() const { return messages_; }

 private:
  static bool Capture(int severity,
                      const char* file,
                      int line,
                      size_t message_start,
                      const std::string& str) {
    std::string message = str.substr(message_start);
    while (!message.empty() && message.back() == '\n')
      message.pop_back();
    lines_->push_back(logging::GetSeverityName(severity) + " " + message);
    return true;
  }

  static Strings* lines_;
  const int old_min_level_;
  Strings messages_;
};

Strings* ScopedLogCapture::lines_ = nullptr;

// Whether |expected| appear in |lines| in this order (other lines between).
testing::AssertionResult ContainsInOrder(const Strings& lines,
                                         const Strings& expected) {
  size_t next = 0;
  for (const std::string& line : lines) {
    if (next < expected.size() && line == expected[next])
      ++next;
  }
  if (next == expected.size())
    return testing::AssertionSuccess();
  testing::AssertionResult failure = testing::AssertionFailure();
  failure << "missing \"" << expected[next] << "\" in:";
  for (const std::string& line : lines)
    failure << "\n  " << line;
  return failure;
}

std::vector<std::wstring> Wide(const Strings& strings) {
  std::vector<std::wstring> result;
  for (const std::string& s : strings)
    result.push_back(base::UTF8ToWide(s));
  return result;
}

// The first of the user's preferred UI languages, e.g. "de-DE".
std::string UserLanguage() {
  std::vector<std::wstring> languages;
  if (!base::win::i18n::GetThreadPreferredUILanguageList(&languages) ||
      languages.empty()) {
    return std::string();
  }
  return base::WideToUTF8(languages[0]);
}

// Runs a probe child (test_fixtures/l10n_probe) with |commands| and returns
// its output lines.
Strings RunProbe(const std::string& variant, const Strings& commands) {
  base::ScopedTempDir temp_dir;
  if (!temp_dir.CreateUniqueTempDir()) {
    ADD_FAILURE() << "no temporary folder";
    return Strings();
  }
  const base::FilePath output = temp_dir.GetPath().AppendASCII("probe.txt");
  const std::wstring program =
      base::test::WinePathFromBuildPath(std::string(L10N_PROBE_DIR) +
                                        "/l10n_probe_" + variant + ".exe")
          .value();
  std::wstring command_line =
      L"\"" + program + L"\" \"" + output.value() + L"\"";
  for (const std::string& command : commands)
    command_line += L" \"" + base::UTF8ToWide(command) + L"\"";

  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &command_line[0], nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &process)) {
    ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
    return Strings();
  }
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 30000));
  DWORD exit_code = 1;
  GetExitCodeProcess(process.hProcess, &exit_code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(0u, exit_code) << variant;

  std::string text;
  EXPECT_TRUE(base::ReadFileToString(output, &text)) << variant;
  return base::SplitString(text, "\n", base::KEEP_WHITESPACE,
                           base::SPLIT_WANT_NONEMPTY);
}

// The lines of |lines| that start with |prefix| + " ", without the prefix.
Strings Answers(const Strings& lines, const std::string& prefix) {
  Strings answers;
  for (const std::string& line : lines) {
    if (line.compare(0, prefix.size() + 1, prefix + " ") == 0)
      answers.push_back(line.substr(prefix.size() + 1));
  }
  return answers;
}

TEST(RcL10nHandlerTest, LanguageToLcid) {
  const struct {
    const char* code;
    LANGID id;
  } cases[] = {
      {"en", 1033},
      {"EN", 1033},
      {"az", 1068},
      {"or", 1096},
      {"fake-bidi", 1037},
      {"iw", 1037},
      {"He", 1037},
      {"no", 1044},
      {"nb", 1044},
      {"tl", 1024},
      {"userdefault", 1024},
      {"fil", 1124},
      {"neutral", 0},
      {"pt-BR", 1046},
      {"PT-pt", 2070},
      {"es-419", 2058},
      {"zh-HK", 3076},
      {"zh-tw", 1028},
      {"en-GB", 2057},
      {"sr", 3098},
      {"ti", 2163},
      {"", 0},
      {"e", 0},
      {"en-US", 0},
      {"english", 0},
      {"pt", 0},
      {"xx-test", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.id, RcL10nHandler::LanguageToLcid(base::UTF8ToWide(c.code)))
        << c.code;
  }
}

TEST(RcL10nHandlerTest, ConvertIsoLanguage) {
  const struct {
    const char* code;
    const char* converted;
  } cases[] = {
      {"no", "nb"},   {"NO", "nb"},  {"pt", "pt-PT"}, {"Pt", "pt-PT"},
      {"tl", "fil"},  {"TL", "fil"}, {"nb", "nb"},    {"pt-br", "pt-br"},
      {"fil", "fil"}, {"De", "De"},  {"", ""},        {"no-NO", "no-NO"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::UTF8ToWide(c.converted),
              RcL10nHandler::ConvertIsoLanguage(base::UTF8ToWide(c.code)))
        << c.code;
  }
}

TEST(RcL10nHandlerTest, AdjustPreferredLanguage) {
  const struct {
    const char* entry;
    const char* adjusted;
  } cases[] = {
      {"es-MX", "es-419"},
      {"ES-us", "ES-419"},
      {"es-ES", "es"},
      {"es-es", "es"},
      {"zh-HK", "zh-TW"},
      {"zh-mo", "zh-TW"},
      {"zh-SG", "zh-CN"},
      {"zh-TW", "zh-CN"},
      {"en-AU", "en-GB"},
      {"en-ca", "en-GB"},
      {"en-NZ", "en-GB"},
      {"en-ZA", "en-GB"},
      {"en-US", "en-US"},
      {"en-IE", "en-US"},
      {"no-NO", "nb"},
      {"fil-PH", "tl"},
      {"de-AT", "de"},
      {"pt-BR", "pt"},
      {"sr-Latn-RS", "sr"},
      {"de", "de"},
      {"-de", "-de"},
      {"x-", "x"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::UTF8ToWide(c.adjusted),
              rc_l10n::AdjustPreferredLanguage(base::UTF8ToWide(c.entry)))
        << c.entry;
  }
}

TEST(RcL10nHandlerTest, ReadStringFromBlockStaysInsideTheBlock) {
  // Entries: "ab", "", "c", then 13 empty ones.
  std::vector<uint16_t> block = {2, 'a', 'b', 0, 1, 'c'};
  block.resize(block.size() + 13, 0);
  base::string16 text = L"old";
  ASSERT_TRUE(
      rc_l10n::ReadStringFromBlock(block.data(), block.size(), 0, &text));
  EXPECT_EQ(L"ab", text);
  ASSERT_TRUE(
      rc_l10n::ReadStringFromBlock(block.data(), block.size(), 1, &text));
  EXPECT_EQ(L"", text);
  ASSERT_TRUE(
      rc_l10n::ReadStringFromBlock(block.data(), block.size(), 2, &text));
  EXPECT_EQ(L"c", text);
  ASSERT_TRUE(
      rc_l10n::ReadStringFromBlock(block.data(), block.size(), 15, &text));
  EXPECT_EQ(L"", text);

  // A block that ends early, or a length that runs past the end.
  EXPECT_FALSE(rc_l10n::ReadStringFromBlock(block.data(), 0, 0, &text));
  EXPECT_FALSE(rc_l10n::ReadStringFromBlock(block.data(), 6, 3, &text));
  EXPECT_FALSE(rc_l10n::ReadStringFromBlock(block.data(), 2, 0, &text));
  const uint16_t lying[] = {0, 0xffff, 'x'};
  EXPECT_FALSE(rc_l10n::ReadStringFromBlock(lying, 3, 1, &text));
  EXPECT_FALSE(rc_l10n::ReadStringFromBlock(lying, 3, 2, &text));
}

TEST(RcL10nHandlerTest, AvailableLanguagesOfTheHost) {
  // The list ends with a line break: no empty code.
  EXPECT_EQ(Wide({"en", "de", "fr"}), RcL10nHandler::GetAvailableLanguages());

  for (const char* code : {"en", "de", "fr", "DE", "Fr"}) {
    EXPECT_TRUE(RcL10nHandler::IsLanguageAvailable(base::UTF8ToWide(code)))
        << code;
  }
  for (const char* code : {"", " ", "es", "en-US", "d", "def"}) {
    EXPECT_FALSE(RcL10nHandler::IsLanguageAvailable(base::UTF8ToWide(code)))
        << "\"" << code << "\"";
  }
  // Not ASCII: never available, even when its low bytes spell a code.
  EXPECT_FALSE(RcL10nHandler::IsLanguageAvailable(std::wstring(L"d\x0165")));
}

TEST(RcL10nHandlerTest, SetLanguageKeepsAnAvailableCode) {
  RcL10nHandler* handler = GetL10nHandler();
  ScopedLogCapture log;
  std::wstring language = L"DE";
  EXPECT_EQ(1031, handler->SetLanguage(&language));
  EXPECT_EQ(L"DE", language);
  EXPECT_EQ(1031, handler->language_id());
  EXPECT_TRUE(ContainsInOrder(log.messages(),
                              {"VERBOSE1 Language converted from ISO631:DE",
                               "VERBOSE1 Looking up LCID for DE"}));
  for (const std::string& line : log.messages())
    EXPECT_EQ(std::string::npos, line.find("preferred")) << line;

  language = L"fr";
  EXPECT_EQ(1036, handler->SetLanguage(&language));
  EXPECT_EQ(L"fr", language);
}

TEST(RcL10nHandlerTest, StringsFromTheHostsTables) {
  RcL10nHandler* handler = GetL10nHandler();
  std::wstring language = L"de";
  ASSERT_EQ(1031, handler->SetLanguage(&language));

  // 37046 lies in block 2316 at position 6.
  EXPECT_EQ(L"Deutsch", handler->GetString(37046));
  EXPECT_EQ(L"Brivo-Installation", handler->GetString(37000));
  EXPECT_EQ(L"English", handler->GetStringForLanguage(L"en", 37046));
  EXPECT_EQ(
      L"Fran\x00e7"
      L"ais",
      handler->GetStringForLanguage(L"FR", 37046));
  EXPECT_EQ(L"English", RcL10nHandler::LoadString(1033, 37046, nullptr));

  // "$1" stays without a replacement and is replaced with one.
  EXPECT_EQ(L"Brivo erfordert $1 oder neuer.", handler->GetString(37059));
  EXPECT_EQ(L"Brivo erfordert Windows 7 oder neuer.",
            handler->GetStringWithReplacement(37059, L"Windows 7"));
  const std::vector<std::wstring> replacements = {L"XP", L"unused"};
  EXPECT_EQ(L"Brivo requires XP or later.",
            RcL10nHandler::LoadString(1033, 37059, &replacements));

  // An id without text in an existing block is empty, without an error.
  ScopedLogCapture log;
  EXPECT_EQ(L"", handler->GetString(37051));
  EXPECT_EQ(0u, log.messages().size());
}

TEST(RcL10nHandlerTest, MissingStringsAreEmptyAndLogged) {
  ScopedLogCapture log;
  // A block that exists only in English: no fallback to another language.
  EXPECT_EQ(L"Last entry of its block, in English only",
            RcL10nHandler::LoadString(1033, 36991, nullptr));
  EXPECT_EQ(L"", RcL10nHandler::LoadString(1031, 36991, nullptr));
  EXPECT_EQ(ERROR_RESOURCE_LANG_NOT_FOUND, GetLastError());
  // A language without any table.
  EXPECT_EQ(L"", RcL10nHandler::LoadString(1041, 37046, nullptr));
  // Blocks that do not exist, and ids no block can hold.
  EXPECT_EQ(L"", RcL10nHandler::LoadString(1033, 1, nullptr));
  EXPECT_EQ(L"", RcL10nHandler::LoadString(1033, -1, nullptr));
  EXPECT_EQ(L"", RcL10nHandler::LoadString(1033, 37046 + 0x100000, nullptr));

  Strings errors;
  for (const std::string& line : log.messages()) {
    if (line.compare(0, 6, "ERROR ") == 0)
      errors.push_back(line);
  }
  ASSERT_EQ(5u, errors.size());
  for (const std::string& line : errors) {
    EXPECT_EQ(0u, line.find("ERROR Failed to find string: ")) << line;
  }
  EXPECT_NE(std::string::npos, errors[0].find("(0x717)")) << errors[0];
}

TEST(RcL10nHandlerTest, OneHandlerUntilExit) {
  // Earlier tests made one without an at-exit manager.
  RcL10nHandler::DeleteInstance();
  {
    base::AtExitManager exit_manager;
    RcL10nHandler* handlers[8] = {};
    std::vector<std::thread> threads;
    for (RcL10nHandler*& handler : handlers)
      threads.emplace_back([&handler] { handler = GetL10nHandler(); });
    for (std::thread& thread : threads)
      thread.join();
    for (RcL10nHandler* handler : handlers)
      EXPECT_EQ(handlers[0], handler);
    EXPECT_EQ(handlers[0], RcL10nHandler::GetInstance());

    std::wstring language = L"fr";
    handlers[0]->SetLanguage(&language);
    EXPECT_EQ(1036, GetL10nHandler()->language_id());
  }
  // The at-exit manager deleted it; a new one starts language-neutral.
  EXPECT_EQ(0, GetL10nHandler()->language_id());
}

// Language lists of other executables: CR/LF line breaks, blank lines,
// capital letters, a code outside the table; an empty and a missing list.
TEST(RcL10nHandlerTest, ProbeLanguageLists) {
  const Strings walk =
      RunProbe("walk", {"available", "set:de", "set:pt", "set:pt-br",
                        "set:PT-PT", "set:xx-TEST", "set:no"});
  EXPECT_EQ(Strings({"en,en-GB,de,pt-PT,PT-BR,es,es-419,zh-TW,xx-test"}),
            Answers(walk, "available"));
  const Strings chosen = Answers(walk, "set");
  ASSERT_EQ(6u, chosen.size());
  EXPECT_EQ("de 1031", chosen[0]);
  EXPECT_EQ("pt-PT 2070", chosen[1]);
  EXPECT_EQ("pt-br 1046", chosen[2]);
  EXPECT_EQ("PT-PT 2070", chosen[3]);
  EXPECT_EQ("xx-TEST 0", chosen[4]);  // Available, but outside the table.
  // "no" becomes "nb", which the list lacks: chosen from the user's
  // languages, whichever they are.
  EXPECT_NE("nb 1044", chosen[5]);
  EXPECT_TRUE(ContainsInOrder(
      walk, {"log Language not in the available languages list: nb"}));

  for (const char* variant : {"empty_list", "no_list"}) {
    const Strings lines = RunProbe(variant, {"available", "set:en"});
    EXPECT_EQ(Strings({""}), Answers(lines, "available")) << variant;
    EXPECT_EQ(Strings({"en 1033"}), Answers(lines, "set")) << variant;
    EXPECT_TRUE(ContainsInOrder(
        lines, {"log Language not in the available languages list: en",
                "log Falling back to english"}))
        << variant;
  }
}

// The walk through the user's preferred UI languages. Under Wine the user's
// language follows LC_ALL at process start; CTest runs these tests once per
// language, and each runs the cases of the language it finds.
struct UserLanguageCase {
  const char* user_language;
  const char* probe;  // Null: this executable, with the host's list.
  const char* requested;
  const char* chosen;  // "<language> <id>"
  // Of a probe: message 37046 in the chosen language (null: not checked),
  // and lines expected in this order.
  const char* text;
  Strings log;
};

const UserLanguageCase kUserLanguageCases[] = {
    // An empty request (no language given) consults the user's languages
    // even though the list ends with a line break.
    {"en-US", nullptr, "", "en 1033", nullptr},
    {"en-US", "walk", "", "en 1033", "English"},
    {"de-DE", nullptr, "", "de 1031", nullptr},
    {"de-DE", nullptr, "es", "de 1031", nullptr},
    {"de-DE", "walk", "", "de 1031", "Deutsch"},
    {"de-DE",
     "walk",
     "fr",
     "de 1031",
     "Deutsch",
     {"log Language converted from ISO631:fr",
      "log Language not in the available languages list: fr",
      "log Trying language from system preferred list: de-DE",
      "log Retrying after adjustments: de", "log Looking up LCID for de",
      "set de 1031"}},
    {"de-DE", "empty_list", "de", "en 1033", nullptr},
    {"de-DE", "no_list", "de", "en 1033", nullptr},
    {"fr-FR", nullptr, "", "fr 1036", nullptr},
    {"fr-FR",
     "walk",
     "it",
     "en 1033",
     "English",
     {"log Language not in the available languages list: it",
      "log Trying language from system preferred list: fr-FR",
      "log Retrying after adjustments: fr", "log Falling back to english",
      "set en 1033"}},
    {"zh-HK", "walk", "fr", "zh-TW 1028", ""},
    {"zh-HK", nullptr, "", "en 1033", nullptr},
    {"en-AU", "walk", "fr", "en-GB 2057", nullptr},
    {"en-AU", nullptr, "", "en 1033", nullptr},
    {"es-MX", "walk", "", "es-419 2058", nullptr},
    {"es-ES", "walk", "", "es 3082", nullptr},
};

TEST(UserLanguageTest, ChoosesFromThePreferredLanguages) {
  const std::string user_language = UserLanguage();
  int cases = 0;
  for (const UserLanguageCase& c : kUserLanguageCases) {
    if (user_language != c.user_language)
      continue;
    ++cases;
    SCOPED_TRACE(std::string(c.probe ? c.probe : "host") + " \"" + c.requested +
                 "\"");
    if (!c.probe) {
      std::wstring language = base::UTF8ToWide(c.requested);
      const LANGID id = GetL10nHandler()->SetLanguage(&language);
      EXPECT_EQ(c.chosen,
                base::WideToUTF8(language) + " " + std::to_string(id));
      continue;
    }
    const Strings lines =
        RunProbe(c.probe, {std::string("set:") + c.requested, "string:37046"});
    EXPECT_EQ(Strings({c.chosen}), Answers(lines, "set"));
    if (c.text) {
      EXPECT_EQ(Strings({c.text}), Answers(lines, "string"));
    }
    EXPECT_TRUE(ContainsInOrder(lines, c.log));
    // Only a language asked for is reported missing.
    if (!*c.requested) {
      EXPECT_FALSE(ContainsInOrder(
          lines, {"log Language not in the available languages list: "}));
    }
  }
  if (cases == 0)
    GTEST_SKIP() << "no cases for the user language " << user_language;
}

}  // namespace
