// Install logs of random installations are saved and loaded back unchanged;
// damaged logs either load, and then save and load back unchanged, or fail.

#include "desktop/launcher/installer/service/install_status.h"

#include <objbase.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/files/file_util.h"
#include "base/files/scoped_temp_dir.h"
#include "base/strings/stringprintf.h"
#include "base/strings/utf_string_conversions.h"
#include "gtest/gtest.h"
#include "testing/fuzz_input.h"
#include "testing/fuzz_runner.h"

namespace brivo {
namespace installer {
namespace {

using base::test::FuzzRandom;

// Pieces that MutateBytes splices into a saved log to damage it: raw XML syntax, character and
// entity references, a self-referencing entity declaration, the log's own tags and attributes, a
// clean value below the int range, byte sequences and a NUL. A damaged log may load or fail, but
// when it loads it must save and load back unchanged.
const base::test::FuzzDictionary kXmlTokens = {
    "<",         ">",           "</",         "/>",         "\"",
    "'",         "=",           "&",          "&amp;",      "&#0;",
    "&#x1;",     "&#xD800;",    "&lt;",       "&unknown;",  "<![CDATA[",
    "]]>",       "<!--",        "-->",        "<?xml version=\"1.0\"?>",
    "<!DOCTYPE install_log [<!ENTITY e \"&e;&e;\">]>",
    "<install_log", "</install_log>", "<path>", "</path>", "<files>",
    "</files>",  "<file>",      "</file>",    "<root_files>",
    "<registry hive=\"HKLM\">", "<registry hive=\"HKCU\">", "</registry>",
    "<key path=\"k\" clean=\"1\">", "</key>", "clean=\"-2147483649\"",
    "<value name=\"n\" type=\"REG_SZ\">", "</value>",
    "<shortcut type=\"SC_DEST_MENU\">", "</shortcut>", "version=\"1\"",
    "copy_only=\"True\"", "\xEF\xBB\xBF", "\xC3\x28", "\xED\xA0\x80",
    std::string(1, '\0'), "\r\n"};

// Text as the installer may record it: names, paths and data with XML's
// special characters, white space inside and non-ASCII letters.
std::string RandomText(FuzzRandom* random) {
  // Tab and newline are included because XML parsers turn them into spaces inside attribute values
  // unless the writer escapes them. "]]>" and the quote characters check escaping in element text
  // and attributes.
  static const char* const kPieces[] = {
      "a", "Brivo", "7", ".", "\\", " ", "<", ">", "&", "\"", "'", "]]>", "\t",
      "\n", "-", "\xC3\xB6", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80", "%TEMP%",
      "C:\\Program Files"};
  std::string text;
  const size_t count = random->Size(8);
  for (size_t i = 0; i < count; ++i)
    text += random->Pick(kPieces);
  return text;
}

// A non-empty text that starts and ends with a letter.
std::string RandomName(FuzzRandom* random) {
  // The fixed letters at both ends keep every name non-empty and free of white space at its edges.
  // So the round trip never depends on how a reader treats leading or trailing white space.
  return "n" + RandomText(random) + "e";
}

RegistryKeyList RandomKeys(FuzzRandom* random) {
  static const char* const kTypes[] = {"REG_SZ", "REG_DWORD", "REG_BINARY",
                                       "REG_EXPAND_SZ", "REG_NONE"};
  RegistryKeyList keys(random->Size(3));
  for (RegistryKeyRecord& key : keys) {
    // Subtracting one lets the clean level go below zero, where only the values are removed, as
    // well as reach levels of one and above.
    key.clean_level = static_cast<int>(random->Below(5)) - 1;
    key.path = RandomName(random);
    key.values.resize(random->Size(3));
    for (RegistryValueRecord& value : key.values) {
      value.type = random->Pick(kTypes);
      // Empty names and empty data stay in the mix, so the writer must round-trip empty attribute
      // values and empty element text.
      value.name = random->OneIn(4) ? std::string() : RandomName(random);
      value.data = random->OneIn(4) ? std::string() : RandomName(random);
    }
  }
  return keys;
}

std::vector<base::FilePath> RandomFiles(FuzzRandom* random, size_t at_least) {
  // |at_least| is 1 for |files| because Load refuses a log whose <files> is missing or empty. It
  // is 0 for |root_files|, which the writer leaves out when the list is empty.
  std::vector<base::FilePath> files(at_least + random->Size(4));
  for (base::FilePath& file : files)
    file = base::FilePath(base::UTF8ToWide(RandomName(random)));
  return files;
}

InstallStatus RandomStatus(FuzzRandom* random) {
  InstallStatus status;
  status.copy_only = random->OneIn(2);
  status.all_users = random->OneIn(2);
  status.pinned = random->OneIn(2);
  // app_id and subfolder are sometimes empty. path and version never are, since Load refuses a log
  // without a path or a version.
  status.app_id = random->OneIn(3) ? std::string() : RandomName(random);
  status.path = base::UTF8ToWide(RandomName(random));
  status.subfolder = random->OneIn(3) ? base::string16()
                                      : base::UTF8ToWide(RandomName(random));
  status.version = RandomName(random);
  base::string16* shortcuts[] = {&status.shortcut_desktop,
                                 &status.shortcut_menu,
                                 &status.shortcut_quick_launch};
  // Each shortcut is set or left empty on its own, so any mix of shortcut elements appears.
  for (base::string16* shortcut : shortcuts) {
    if (random->OneIn(2))
      *shortcut = base::UTF8ToWide(RandomName(random));
  }
  status.files = RandomFiles(random, 1);
  status.root_files = RandomFiles(random, 0);
  status.hklm_keys = RandomKeys(random);
  status.hkcu_keys = RandomKeys(random);
  return status;
}

// Every field, in a form to compare and to print.
std::string Describe(const InstallStatus& status) {
  // Comparing this text instead of the structures lets a failure print both statuses in full.
  // Files and keys are listed in order, so a reordering counts as a difference.
  std::string text =
      base::StringPrintf("copy_only %d all_users %d pinned %d\n",
                         status.copy_only, status.all_users, status.pinned);
  text += "app_id " + status.app_id + "\nversion " + status.version +
          "\npath " + base::WideToUTF8(status.path) + "\nsubfolder " +
          base::WideToUTF8(status.subfolder) + "\nshortcuts " +
          base::WideToUTF8(status.shortcut_desktop) + " | " +
          base::WideToUTF8(status.shortcut_menu) + " | " +
          base::WideToUTF8(status.shortcut_quick_launch) + "\n";
  for (const auto* files : {&status.files, &status.root_files}) {
    text += "files:";
    for (const base::FilePath& file : *files)
      text += " [" + base::WideToUTF8(file.value()) + "]";
    text += "\n";
  }
  for (const RegistryKeyList* keys : {&status.hklm_keys, &status.hkcu_keys}) {
    text += "keys:\n";
    for (const RegistryKeyRecord& key : *keys) {
      text += base::StringPrintf("  [%s] clean %d:", key.path.c_str(),
                                 key.clean_level);
      for (const RegistryValueRecord& value : key.values)
        text += " [" + value.type + " " + value.name + " = " + value.data + "]";
      text += "\n";
    }
  }
  return text;
}

// The log file of a process's cases, in a folder deleted when the process
// exits.
base::string16 LogPath() {
  // The static folder is created on the first call and reused, so every case writes the same file.
  // Without it no case can run, hence the abort.
  static base::ScopedTempDir dir;
  if (!dir.IsValid() && !dir.CreateUniqueTempDir())
    abort();
  return dir.GetPath().Append(kInstallStatusFileName).value();
}

std::string MakeLog(FuzzRandom* random) {
  std::string text;
  // Intact cases are exactly the text Serialize writes, so CheckIntactLog can compare the
  // reserialized log byte for byte.
  InstallLog::Serialize(RandomStatus(random), &text);
  return text;
}

// Removes, repeats or moves a run of lines: the writer puts every tag on a
// line of its own, so this mostly keeps the document well-formed and changes
// its structure.
void MutateLines(FuzzRandom* random, std::string* text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text->size()) {
    // |end| is the newline's index, or the last character when no newline follows. That way a
    // final line without a newline is still one piece, and joining the pieces restores the text.
    const size_t end = std::min(text->find('\n', start), text->size() - 1);
    lines.push_back(text->substr(start, end + 1 - start));
    start = end + 1;
  }
  const size_t first = random->Below(static_cast<uint32_t>(lines.size()));
  // The run is clipped so it never passes the last line.
  const size_t count =
      std::min<size_t>(1 + random->Below(4), lines.size() - first);
  const std::vector<std::string> run(lines.begin() + first,
                                     lines.begin() + first + count);
  switch (random->Below(3)) {
    case 0:
      lines.erase(lines.begin() + first, lines.begin() + first + count);
      break;
    case 1:
      lines.insert(lines.begin() + first, run.begin(), run.end());
      break;
    default: {
      lines.erase(lines.begin() + first, lines.begin() + first + count);
      // |to| is drawn after the erase, so it indexes the shortened list. The +1 allows the run to
      // land at the very end.
      const size_t to = random->Below(static_cast<uint32_t>(lines.size()) + 1);
      lines.insert(lines.begin() + to, run.begin(), run.end());
    }
  }
  text->clear();
  for (const std::string& line : lines)
    *text += line;
}

// Gives one attribute another value, one that the log's rules care about.
void MutateAttribute(FuzzRandom* random, std::string* text) {
  static const char* const kValues[] = {
      "",       "True", "False", "true",         "HKLM",
      "HKCU",   "HKCR", "0",     "-1",           "2147483648",
      " 1",     "1x",   "x",     "SC_DEST_MENU", "SC_DEST_OTHER",
      "REG_SZ", "a\tb", "&amp;", "&#10;"};
  std::vector<size_t> values;
  // Each `="` starts an attribute value. Searching again from at + 1 finds every one, overlapping
  // ones included.
  for (size_t at = text->find("=\""); at != std::string::npos;
       at = text->find("=\"", at + 1)) {
    values.push_back(at + 2);
  }
  if (values.empty())
    return;
  const size_t begin = random->Pick(values);
  // The value is taken to end at the next double quote. If none follows, the text is left
  // unchanged.
  const size_t end = text->find('"', begin);
  if (end != std::string::npos)
    text->replace(begin, end - begin, random->Pick(kValues));
}

std::string MakeDamagedLog(FuzzRandom* random) {
  std::string text = MakeLog(random);
  switch (random->Below(3)) {
    case 0:
      base::test::MutateBytes(random, kXmlTokens, &text, 3);
      break;
    case 1:
      MutateLines(random, &text);
      break;
    default:
      MutateAttribute(random, &text);
  }
  return text;
}

bool LoadText(const std::string& text, InstallStatus* status) {
  // A short write counts as a load failure, so a damaged case with a failed write passes without a
  // check.
  if (base::WriteFile(base::FilePath(LogPath()), text.data(),
                      static_cast<int>(text.size())) !=
      static_cast<int>(text.size())) {
    return false;
  }
  return InstallLog::Load(status, LogPath());
}

// What loads, saves and loads back the same.
std::string CheckSavedAgain(const InstallStatus& loaded) {
  // A loaded log must be a fixed point: saving it and loading it back yields the same Describe
  // text. An empty return means the case holds.
  if (!InstallLog::Save(loaded, LogPath()))
    return "a loaded log does not save";
  InstallStatus reloaded;
  if (!InstallLog::Load(&reloaded, LogPath()))
    return "a loaded log, saved again, does not load:\n" + Describe(loaded);
  if (Describe(reloaded) != Describe(loaded)) {
    return "a loaded log, saved again, loads different:\n" + Describe(loaded) +
           "--\n" + Describe(reloaded);
  }
  return std::string();
}

std::string CheckDamagedLog(const std::string& text) {
  InstallStatus loaded;
  // For a damaged log, failing to load is an accepted outcome. Only a successful load is checked
  // further.
  return LoadText(text, &loaded) ? CheckSavedAgain(loaded) : std::string();
}

// A log as Save writes it loads, and is what Save writes for what it holds.
std::string CheckIntactLog(const std::string& text) {
  InstallStatus loaded;
  if (!LoadText(text, &loaded))
    return "a saved log does not load";
  std::string again;
  if (!InstallLog::Serialize(loaded, &again))
    return "a loaded log does not serialize";
  // Serialized texts are compared, not Describe output, so any change in the written form counts,
  // formatting included.
  if (again == text)
    return std::string();
  // The first line that differs.
  size_t at = 0;
  while (at < text.size() && at < again.size() && text[at] == again[at])
    ++at;
  // If the difference is on the first line, rfind returns npos and the +1 wraps it to 0. For
  // example, a difference at index 5 of "<?xml ..." reports from index 0.
  const size_t line = text.rfind('\n', at) + 1;
  return "the log loads as something else; it saves again as\n  " +
         base::test::FuzzInputAsLiteral(
             again.substr(line, again.find('\n', at) - line)) +
         "\nfor\n  " +
         base::test::FuzzInputAsLiteral(
             text.substr(line, text.find('\n', at) - line));
}

class InstallLogFuzzTest : public testing::Test {
 protected:
  void SetUp() override {
    // Load and Save need COM on the calling thread; TearDown balances this call.
    ASSERT_TRUE(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  }
  void TearDown() override { ::CoUninitialize(); }
};

TEST_F(InstallLogFuzzTest, SavedLogsLoadBackUnchanged) {
  base::test::ExpectFuzzTargetHolds(
      base::test::FuzzTarget(0x4C4F4731, 100, &MakeLog, &CheckIntactLog));
}

TEST_F(InstallLogFuzzTest, DamagedLogsLoadWholeOrFail) {
  base::test::ExpectFuzzTargetHolds(base::test::FuzzTarget(
      0x4C4F4732, 250, &MakeDamagedLog, &CheckDamagedLog));
}

// What found faults.
TEST_F(InstallLogFuzzTest, Regressions) {
  // Tabs and line breaks in attribute values were written as they are and
  // read back as spaces (case 11 of the saved logs: a registry value name
  // with a tab).
  InstallStatus status;
  // A tab, CR LF and newline sit in attribute values and in element text, and "&e" looks like an
  // entity reference. All must come back as written.
  status.version = "n\t&e";
  status.app_id = "a\r\nb";
  status.path = L"C:\\Brivo";
  status.subfolder = L"s\nt";
  status.files = {base::FilePath(L"launcher.exe")};
  RegistryKeyRecord key;
  key.path = "k\tl";
  key.values.push_back({"REG_SZ", "n\xF0\x9F\x98\x80\t e", "data"});
  status.hkcu_keys.push_back(key);

  std::string text;
  ASSERT_TRUE(InstallLog::Serialize(status, &text));
  // Two checks: the log serializes identically after loading, and every field matches the
  // original.
  EXPECT_EQ("", CheckIntactLog(text));
  InstallStatus loaded;
  ASSERT_TRUE(LoadText(text, &loaded));
  EXPECT_EQ(Describe(status), Describe(loaded));
}

}  // namespace
}  // namespace installer
}  // namespace brivo
