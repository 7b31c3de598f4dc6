/*
 * Tests CommandLine through its public calls: parsing item lists and whole strings, switch storage
 * and lookup, quoting in the written form, appending and copying, and the process-wide instance.
 * FromArgv and FromString each start a fresh instance from NO_PROGRAM. Describe flattens a command
 * line into fields so that two command lines compare by program, switches and arguments rather
 * than by their written items. The fixture at the end starts a child program with a written
 * string, passes it an output path through an environment variable, and reads back the
 * NUL-separated fields it reports.
 */
#include "base/command_line.h"

#include <windows.h>

#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/strings/utf_string_conversions.h"
#include "gtest/gtest.h"
#include "testing/build_tree_path.h"

namespace base {

namespace {

typedef CommandLine::StringVector StringVector;

CommandLine FromArgv(const StringVector& argv) {
  CommandLine command_line(CommandLine::NO_PROGRAM);
  command_line.InitFromArgv(argv);
  return command_line;
}

CommandLine FromString(const std::wstring& string) {
  CommandLine command_line(CommandLine::NO_PROGRAM);
  command_line.ParseFromString(string);
  return command_line;
}

// What a command line holds, in the form the child program reports it:
// "P", program; per switch "S", name, value; per argument "A", argument.
StringVector Describe(const CommandLine& command_line) {
  // Switches come from the map, so they appear sorted by name and once per name, whatever the
  // order or repetition of the items.
  StringVector fields = {L"P", command_line.GetProgram().value()};
  for (const auto& entry : command_line.GetSwitches()) {
    std::wstring name;
    // Each byte is widened as an unsigned value, as WidenBytes does, so a name byte 0xDC becomes
    // U+00DC rather than a sign-extended unit.
    for (unsigned char c : entry.first)
      name.push_back(c);
    fields.insert(fields.end(), {L"S", name, entry.second});
  }
  for (const std::wstring& arg : command_line.GetArgs())
    fields.insert(fields.end(), {L"A", arg});
  return fields;
}

}  // namespace

TEST(CommandLineTest, ParsesSwitchesValuesAndArguments) {
  // " prog " is trimmed, "--Foo=Bar" is stored under "foo" with its value's case kept, and the
  // "--" item ends switch parsing, so "--z" stays an argument; that leaves three switches: foo, x
  // and y.
  CommandLine cl = FromArgv({L" prog ", L"--Foo=Bar", L"/x", L"-y=1", L"file",
                             L"--", L"--z"});
  EXPECT_EQ(L"prog", cl.GetProgram().value());
  EXPECT_EQ(3u, cl.GetSwitches().size());
  EXPECT_TRUE(cl.HasSwitch("foo"));
  EXPECT_EQ(L"Bar", cl.GetSwitchValueNative("foo"));
  EXPECT_TRUE(cl.HasSwitch("x"));
  EXPECT_EQ(L"", cl.GetSwitchValueNative("x"));
  EXPECT_EQ("1", cl.GetSwitchValueASCII("y"));
  EXPECT_FALSE(cl.HasSwitch("z"));
  EXPECT_EQ((StringVector{L"file", L"--", L"--z"}), cl.GetArgs());
  // Each written switch keeps its own prefix and value but has its name lower-cased.
  EXPECT_EQ((StringVector{L"prog", L"--foo=Bar", L"/x", L"-y=1", L"file",
                          L"--", L"--z"}),
            cl.argv());

  // Names are stored lower case and looked up exactly as given.
  EXPECT_FALSE(cl.HasSwitch("Foo"));
  EXPECT_FALSE(cl.HasSwitch("--foo"));
  EXPECT_EQ(L"", cl.GetSwitchValueNative("absent"));
}

TEST(CommandLineTest, SwitchesAfterArgumentsStayAheadOfThem) {
  // "--late" is inserted at the first-argument index, ahead of "a", and " b " is trimmed to "b".
  CommandLine cl = FromArgv({L"prog", L"a", L"--late", L" b "});
  EXPECT_TRUE(cl.HasSwitch("late"));
  EXPECT_EQ((StringVector{L"prog", L"--late", L"a", L"b"}), cl.argv());

  cl.AppendArg("c");
  // The switch goes after the existing switches and before every argument, while AppendArg adds at
  // the very end; "Added" is lower-cased and gets "--".
  cl.AppendSwitchASCII("Added", "v");
  EXPECT_EQ((StringVector{L"prog", L"--late", L"--added=v", L"a", L"b", L"c"}),
            cl.argv());
  EXPECT_EQ((StringVector{L"a", L"b", L"c"}), cl.GetArgs());
}

TEST(CommandLineTest, RepeatedSwitchKeepsLastValueAndBothItems) {
  // The map keeps only the last value, "2", but both items stay in argv, the second lowered to
  // "-k=2".
  CommandLine cl = FromArgv({L"prog", L"--k=1", L"-K=2"});
  EXPECT_EQ(L"2", cl.GetSwitchValueNative("k"));
  EXPECT_EQ(1u, cl.GetSwitches().size());
  EXPECT_EQ((StringVector{L"prog", L"--k=1", L"-k=2"}), cl.argv());
}

TEST(CommandLineTest, OddItems) {
  // A bare prefix is an argument; an empty value is no value.
  CommandLine cl = FromArgv({L"prog", L"-", L"/", L"--key="});
  EXPECT_EQ((StringVector{L"-", L"/"}), cl.GetArgs());
  EXPECT_TRUE(cl.HasSwitch("key"));
  EXPECT_EQ(L"", cl.GetSwitchValueNative("key"));
  // "--key=" is written back as "--key" because an empty value drops the "=". "-" and "/" are bare
  // prefixes, so they stay arguments and need no quotes.
  EXPECT_EQ(L"--key - /", cl.GetArgumentsString());

  // An empty switch name is stored under the empty key.
  cl = FromArgv({L"prog", L"--=v"});
  EXPECT_TRUE(cl.HasSwitch(""));
  EXPECT_EQ(L"v", cl.GetSwitchValueNative(""));

  // Non-ASCII names keep the low byte of each unit; only A-Z are lowered.
  cl = FromArgv({L"prog", L"--\u00DCber=1", L"--\u0434=2"});
  // U+00DC keeps its low byte 0xDC, which ToLowerASCII leaves alone; U+0434 keeps 0x34, the digit
  // "4".
  EXPECT_EQ(L"1", cl.GetSwitchValueNative("\xDC" "ber"));
  EXPECT_EQ(L"2", cl.GetSwitchValueNative("4"));

  // No items at all.
  cl = FromArgv({});
  // With no items, argv still holds its single empty item 0.
  EXPECT_EQ(L"", cl.GetProgram().value());
  EXPECT_EQ(1u, cl.argv().size());
}

TEST(CommandLineTest, SwitchValueForms) {
  // The constructor trims the blanks and the tab off the program.
  CommandLine cl(FilePath(L"  C:\\prog.exe\t"));
  EXPECT_EQ(L"C:\\prog.exe", cl.GetProgram().value());

  cl.AppendSwitch("Flag");
  // Each byte is widened, so "a\xE9" becomes a followed by U+00E9, and GetSwitchValueASCII then
  // returns empty because U+00E9 is not ASCII.
  cl.AppendSwitchASCII("ascii", "a\xE9");  // bytes are widened, not decoded
  cl.AppendSwitchNative("wide", L"gr\u00FC\u00DFe");
  cl.AppendSwitchPath("path", FilePath(L"C:\\a b\\c.txt"));
  // The map key drops the "/" prefix ("slash"), while the written item keeps it and gets no "--".
  cl.AppendSwitchNative("/slash", L"1");

  EXPECT_TRUE(cl.HasSwitch("flag"));
  EXPECT_EQ(L"a\u00E9", cl.GetSwitchValueNative("ascii"));
  EXPECT_EQ("", cl.GetSwitchValueASCII("ascii"));
  EXPECT_EQ("", cl.GetSwitchValueASCII("wide"));
  EXPECT_EQ(L"C:\\a b\\c.txt", cl.GetSwitchValuePath("path").value());
  EXPECT_EQ("C:\\a b\\c.txt", cl.GetSwitchValueASCII("path"));
  EXPECT_EQ("1", cl.GetSwitchValueASCII("slash"));
  EXPECT_EQ((StringVector{L"C:\\prog.exe", L"--flag", L"--ascii=a\u00E9",
                          L"--wide=gr\u00FC\u00DFe", L"--path=C:\\a b\\c.txt",
                          L"/slash=1"}),
            cl.argv());
}

// Backslashes are quotable, so "C:\dir\file" is quoted even without a blank. In "a\\\"b" the two
// backslashes before the quote become four, followed by an escaped quote; a trailing run is
// doubled before the closing quote.
TEST(CommandLineTest, Quoting) {
  static const struct {
    const wchar_t* arg;
    const wchar_t* plain;
    const wchar_t* with_placeholders;
  } kCases[] = {
      {L"plain", L"plain", L"plain"},
      {L"two words", L"\"two words\"", L"\"two words\""},
      {L"C:\\dir with space\\", L"\"C:\\dir with space\\\\\"",
       L"\"C:\\dir with space\\\\\""},
      {L"C:\\dir\\file", L"\"C:\\dir\\file\"", L"\"C:\\dir\\file\""},
      {L"say \"hi\"", L"\"say \\\"hi\\\"\"", L"\"say \\\"hi\\\"\""},
      {L"a\\\\\"b", L"\"a\\\\\\\\\\\"b\"", L"\"a\\\\\\\\\\\"b\""},
      {L"\\", L"\"\\\\\"", L"\"\\\\\""},
      {L"%1", L"%1", L"\"%1\""},
      {L"tab\there", L"\"tab\there\"", L"\"tab\there\""},
      {L"", L"\"\"", L"\"\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(WideToUTF8(c.arg));
    CommandLine cl(CommandLine::NO_PROGRAM);
    cl.AppendArg(WideToUTF8(c.arg));
    EXPECT_EQ(c.plain, cl.GetArgumentsString(false));
    EXPECT_EQ(c.with_placeholders, cl.GetArgumentsString(true));

    // The same rule applies to switch values.
    CommandLine with_switch(CommandLine::NO_PROGRAM);
    with_switch.AppendSwitchNative("s", c.arg);
    // An empty value writes the bare "--s", since that name needs no "=" to read back the same.
    EXPECT_EQ(*c.arg ? L"--s=" + std::wstring(c.plain) : L"--s",
              with_switch.GetArgumentsString(false));
  }
}

TEST(CommandLineTest, CommandLineString) {
  CommandLine cl(FilePath(L"C:\\Program Files\\app.exe"));
  // The program is quoted for its blank, and with no parameters no space follows it.
  EXPECT_EQ(L"\"C:\\Program Files\\app.exe\"", cl.GetCommandLineString());
  cl.AppendSwitchNative("Name", L"a b");
  cl.AppendArg("x");
  // argv holds the value unquoted; quotes are added only when the string is written.
  EXPECT_EQ(L"--name=a b", cl.argv()[1]);
  EXPECT_EQ(L"\"C:\\Program Files\\app.exe\" --name=\"a b\" x",
            cl.GetCommandLineString());

  // Everything after "--" is written as an argument.
  cl = FromArgv({L"app", L"--a", L"--", L"--b=c d"});
  // Past "--", items are not split as switches, so "--b=c d" is quoted whole as one argument.
  EXPECT_EQ(L"app --a -- \"--b=c d\"", cl.GetCommandLineString());

  // A switch name with blanks survives the round trip.
  cl = FromString(L"app \"--two words\"=1");
  EXPECT_EQ(L"1", cl.GetSwitchValueNative("two words"));
  EXPECT_EQ(L"app \"--two words\"=1", cl.GetCommandLineString());

  // Without a program the empty program stays in its place.
  CommandLine no_program(CommandLine::NO_PROGRAM);
  no_program.AppendSwitch("s");
  // The empty program is written as "" so that re-parsing does not take "--s" as the program.
  EXPECT_EQ(L"\"\" --s", no_program.GetCommandLineString());
  EXPECT_EQ(Describe(no_program),
            Describe(FromString(no_program.GetCommandLineString())));
}

TEST(CommandLineTest, OddSwitchNamesSurviveWritingBack) {
  // Written as a bare "--", "-" or "/", an empty-named switch would read back
  // as the end of the switches or as an argument; a name ending in white
  // space would lose it. Units above 0xFF, which the name keeps only the low
  // byte of, are written as they came: narrowed they would give a NUL that
  // ends the string, or a "=".
  for (const wchar_t* string :
       {L"prog --= --a", L"prog -= --a b", L"prog /= x",
        L"prog \"--e\x00A0=\" --f", L"prog --a\x0100" L"b --c",
        L"prog --c\x013D" L"d=v --f"}) {
    SCOPED_TRACE(WideToUTF8(string));
    CommandLine cl = FromString(string);
    // Each string is parsed, written and parsed again, and must describe the same program,
    // switches and arguments.
    EXPECT_EQ(Describe(cl), Describe(FromString(cl.GetCommandLineString())));
  }

  CommandLine appended(FilePath(L"prog"));
  appended.AppendSwitch("");
  appended.AppendSwitch("after");
  // The empty name gives the written "--", which NeedsValueSeparator catches, so it is written as
  // "--=" and does not end switch parsing.
  EXPECT_EQ(L"prog --= --after", appended.GetCommandLineString());
  EXPECT_EQ(Describe(appended),
            Describe(FromString(appended.GetCommandLineString())));
}

// The cases follow CommandLineToArgvW: an unterminated quote runs to the end, backslashes not
// before a quote are literal, and "--a\"b c\"=d" is one item. In "--=x -=" both switches have the
// empty name, so the later empty value replaces "x".
TEST(CommandLineTest, ParseFromStringBadInput) {
  static const struct {
    const wchar_t* string;
    StringVector expected;
  } kCases[] = {
      {L"", {L"P", L""}},
      {L" \t ", {L"P", L""}},
      {L"prog \"unterminated arg", {L"P", L"prog", L"A", L"unterminated arg"}},
      {L"prog a\\", {L"P", L"prog", L"A", L"a\\"}},
      {L"prog \\ x", {L"P", L"prog", L"A", L"\\", L"A", L"x"}},
      {L"prog \\\"", {L"P", L"prog", L"A", L"\""}},
      {L"prog --a\"b c\"=d", {L"P", L"prog", L"S", L"ab c", L"d"}},
      {L"prog --=x -=", {L"P", L"prog", L"S", L"", L""}},
      {L"prog --\u00C9T\u00C9=v", {L"P", L"prog", L"S", L"\u00C9t\u00C9", L"v"}},
      {L"prog \"\" --e=\"\"", {L"P", L"prog", L"S", L"e", L"", L"A", L""}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(WideToUTF8(c.string));
    EXPECT_EQ(c.expected, Describe(FromString(c.string)));
  }

  // Parsing replaces earlier contents, also with an empty string.
  CommandLine cl = FromString(L"prog --s a");
  // An empty string takes the path with no split items, which still clears the earlier switches
  // and arguments.
  cl.ParseFromString(L"");
  EXPECT_EQ((StringVector{L"P", L""}), Describe(cl));
}

TEST(CommandLineTest, AppendArguments) {
  CommandLine cl = FromArgv({L"prog", L"--mine", L"first"});
  CommandLine other = FromArgv({L" other.exe ", L"x", L"--Theirs=1", L"--",
                                L"--not-a-switch"});
  // Without the program, other's "--Theirs=1" is inserted ahead of "first", "x" follows "first",
  // and its "--" keeps "--not-a-switch" an argument.
  cl.AppendArguments(other, false);
  EXPECT_EQ((StringVector{L"prog", L"--mine", L"--theirs=1", L"first", L"x",
                          L"--", L"--not-a-switch"}),
            cl.argv());
  EXPECT_FALSE(cl.HasSwitch("not-a-switch"));

  cl.AppendArguments(other, true);
  EXPECT_EQ(L"other.exe", cl.GetProgram().value());

  // Appending a command line to itself doubles its items.
  CommandLine self = FromArgv({L"prog", L"--s=1", L"a"});
  // AppendArguments copies the other's items first, so appending to itself reads a snapshot: the
  // switch is inserted among the switches and "a" is appended.
  self.AppendArguments(self, false);
  EXPECT_EQ((StringVector{L"prog", L"--s=1", L"--s=1", L"a", L"a"}),
            self.argv());
}

TEST(CommandLineTest, CopySwitchesFromAndCopies) {
  CommandLine source = FromArgv({L"prog", L"--a=1", L"--b", L"--c=3"});
  static const char* const kNames[] = {"c", "missing", "b"};
  CommandLine target(FilePath(L"child.exe"));
  // Switches are added in the order of kNames; "missing" is skipped and "--b" is written without a
  // value.
  target.CopySwitchesFrom(source, kNames, 3);
  EXPECT_EQ((StringVector{L"child.exe", L"--c=3", L"--b"}), target.argv());

  CommandLine copy(target);
  // The copy owns its own items and map, so changing it leaves target's value "3".
  copy.AppendSwitchASCII("c", "changed");
  EXPECT_EQ(L"changed", copy.GetSwitchValueNative("c"));
  EXPECT_EQ(L"3", target.GetSwitchValueNative("c"));
  copy = source;
  EXPECT_EQ(L"1", copy.GetSwitchValueNative("a"));
  EXPECT_FALSE(copy.HasSwitch("changed"));
}

TEST(CommandLineTest, ProcessInstance) {
  // Needs a process where Init has not run yet; CommandLine has no call that clears the instance,
  // so this holds only once per process.
  ASSERT_FALSE(CommandLine::InitializedForCurrentProcess());
  EXPECT_EQ(nullptr, CommandLine::ForCurrentProcess());
  // Init ignores its arguments and parses GetCommandLineW.
  EXPECT_TRUE(CommandLine::Init(0, nullptr));
  const CommandLine* instance = CommandLine::ForCurrentProcess();
  ASSERT_NE(nullptr, instance);
  EXPECT_TRUE(CommandLine::InitializedForCurrentProcess());
  EXPECT_EQ(Describe(FromString(GetCommandLineW())), Describe(*instance));
  EXPECT_FALSE(instance->GetProgram().empty());

  // A second Init returns false and keeps the same instance.
  EXPECT_FALSE(CommandLine::Init(0, nullptr));
  EXPECT_EQ(instance, CommandLine::ForCurrentProcess());
}

// Starts the child program with a command line written by
// GetCommandLineString and compares what the child parsed from its own
// GetCommandLineW.
class CommandLineChildTest : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, temp));
    // The folder name holds a blank, and the process id keeps parallel runs apart;
    // CreateDirectoryW fails if the folder already exists.
    dir_ = std::wstring(temp) + L"brivo cmdline " +
           std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr));
    out_path_ = dir_ + L"\\out.bin";

    child_path_ =
        test::WinePathFromBuildPath(COMMAND_LINE_CHILD_PATH).value();
  }

  void TearDown() override {
    // The files go first, because RemoveDirectoryW removes only an empty folder.
    for (const std::wstring& file : files_)
      DeleteFileW(file.c_str());
    DeleteFileW(out_path_.c_str());
    RemoveDirectoryW(dir_.c_str());
  }

  // The child's program, copied into a folder whose name has a space.
  std::wstring CopyChildToSpacedFolder() {
    std::wstring copy = dir_ + L"\\child copy.exe";
    // Returns empty on failure, which RoundTrip asserts against.
    if (!CopyFileW(child_path_.c_str(), copy.c_str(), FALSE))
      return std::wstring();
    files_.push_back(copy);
    return copy;
  }

  // Runs the child with |command_line| and returns what it reported.
  StringVector RunChild(const std::wstring& command_line) {
    // Removing the old output means a child that writes nothing yields no fields instead of stale
    // ones.
    DeleteFileW(out_path_.c_str());
    // The child inherits the environment when it is created, because a null environment is passed;
    // the variable is cleared again right after.
    SetEnvironmentVariableW(L"BRIVO_COMMAND_LINE_CHILD_OUT", out_path_.c_str());
    // CreateProcessW may write into its command-line buffer, so it gets a writable copy.
    std::wstring buffer = command_line;
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION process = {};
    // With no application name, the system takes the program from the first token of the command
    // line, so the written program must be quoted correctly.
    BOOL started = CreateProcessW(nullptr, &buffer[0], nullptr, nullptr, FALSE,
                                  0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableW(L"BRIVO_COMMAND_LINE_CHILD_OUT", nullptr);
    if (!started) {
      ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
      return StringVector();
    }
    // Starting at 1 makes a failed GetExitCodeProcess count as a failure.
    DWORD exit_code = 1;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 30000));
    GetExitCodeProcess(process.hProcess, &exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_EQ(0u, exit_code);
    return ReadFields();
  }

  StringVector ReadFields() {
    StringVector fields;
    HANDLE file = CreateFileW(out_path_.c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
      return fields;
    std::wstring text;
    wchar_t chunk[4096];
    DWORD read = 0;
    // The read size is in bytes; dividing by the unit size drops an odd trailing byte.
    while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0)
      text.append(chunk, read / sizeof(wchar_t));
    CloseHandle(file);
    size_t start = 0;
    // Each field ends with a NUL; any text after the last NUL is dropped.
    for (size_t end; (end = text.find(L'\0', start)) != std::wstring::npos;
         start = end + 1) {
      fields.push_back(text.substr(start, end - start));
    }
    return fields;
  }

  std::wstring dir_;
  std::wstring out_path_;
  std::wstring child_path_;
  std::vector<std::wstring> files_;
};

TEST_F(CommandLineChildTest, RoundTrip) {
  std::wstring spaced_child = CopyChildToSpacedFolder();
  ASSERT_FALSE(spaced_child.empty());

  // The copy sits in a folder with a blank, so the program itself must be quoted.
  for (const std::wstring& program : {child_path_, spaced_child}) {
    CommandLine cl{FilePath(program)};
    cl.AppendSwitch("flag");
    cl.AppendSwitchNative("path", L"C:\\x y\\");
    cl.AppendSwitchNative("quoted", L"say \"hi\" \\\"");
    cl.AppendSwitchNative("tab", L"a\tb");
    cl.AppendSwitchNative("pct", L"100% %1");
    cl.AppendSwitchNative("unicode", L"\u00DCn\u00EFc\u00F6d\u00E9 \u65E5\u672C");
    for (const char* arg :
         {"two words", "trailing\\", "C:\\dir with space\\", "quote\"inside",
          "\\\"", "back\\\\\"slash", "\\\\server\\share", "\\", "%PATH%",
          "%1", "tab\there", "", "gr\xC3\xBC\xC3\x9F" "e \xE2\x9C\x93", "",
          "--", "--after-terminator"}) {
      cl.AppendArg(arg);
    }
    const StringVector expected = Describe(cl);
    // 2 fields for the program, 3 for each of the 6 switches and 2 for each of the 16 arguments:
    // 52.
    ASSERT_EQ(2u + 3 * 6 + 2 * 16, expected.size());

    // Both quoting modes must reach the child unchanged; with placeholders, items holding "%" are
    // quoted too.
    for (bool quote_placeholders : {false, true}) {
      SCOPED_TRACE(WideToUTF8(program) +
                   (quote_placeholders ? " placeholders" : ""));
      EXPECT_EQ(expected,
                RunChild(cl.GetCommandLineString(quote_placeholders)));
    }
  }
}

}  // namespace base
