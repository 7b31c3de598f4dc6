// Command lines parsed from random strings and items, and built through the
// append operations, are written back and split again: CommandLineToArgvW
// gives the same items, and parsing the written string gives the same
// switches and arguments.

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/files/file_path.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "gtest/gtest.h"
#include "testing/fuzz_input.h"
#include "testing/fuzz_runner.h"

namespace base {
namespace {

using test::FuzzRandom;
typedef CommandLine::StringType StringType;
typedef CommandLine::StringVector StringVector;

// The first input byte says what the UTF-16 units after it are.
const char kWholeString = 'S';  // One command-line string.
const char kItems = 'I';        // Items separated by NUL units.
const char kAppends = 'A';      // Program, then per append one item: "S"
                                // name, U+001F, value; or "A" argument.
const wchar_t kFieldSeparator = L'\x1F';

// Characters that matter to splitting, switches and trimming, and some that
// do not.
const wchar_t* const kPieces[] = {
    L"a",      L"Z",      L"7",      L" ",         L"\t",     L"\"",
    L"\\",     L"\\\\",   L"\\\"",   L"-",         L"--",     L"/",
    L"=",      L"%",      L":",      L".",         L"\x00E9", L"\x4E2D",
    L"\x0100", L"\x013D", L"\x3000", L"\x00A0",    L"\xFEFF", L"\xD800",
    L"\xFFFF", L"\n",     L"word",   L"C:\\p q\\",
};

StringType RandomText(FuzzRandom* random, size_t max_pieces) {
  StringType text;
  const size_t count = random->Size(max_pieces);
  for (size_t i = 0; i < count; ++i)
    text += random->Pick(kPieces);
  return text;
}

StringType RandomItem(FuzzRandom* random) {
  const wchar_t* const kItems[] = {L"--",   L"-",           L"/",    L"--key=",
                                   L"--=x", L"-=",          L"/x",   L"--A=B",
                                   L"",     L"--k=\"v w\"", L"-x=\\"};
  switch (random->Below(4)) {
    case 0:
      return random->Pick(kItems);
    case 1:
      return random->Pick(kItems) + RandomText(random, 6);
    default:
      return RandomText(random, 8);
  }
}

// A program that a command line can name: no double quote (not allowed in
// file names) and no backslash at the end (a file is not a folder).
StringType RandomProgram(FuzzRandom* random) {
  const wchar_t* const kPrograms[] = {
      L"",          L"prog",       L"C:\\Program Files\\b.exe",
      L"a\\b c\\d", L"\x4E2D.exe", L"%x%"};
  return random->Pick(kPrograms);
}

bool IsNameable(const StringType& program) {
  return program.find(L'"') == StringType::npos &&
         (program.empty() || program.back() != L'\\');
}

std::string ToInput(char mode, const StringVector& parts) {
  std::string input(1, mode);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i)
      input.append(2, '\0');
    input.append(reinterpret_cast<const char*>(parts[i].data()),
                 parts[i].size() * sizeof(wchar_t));
  }
  return input;
}

std::string MakeCommandLineInput(FuzzRandom* random) {
  StringVector parts;
  const size_t items = random->Size(8);
  switch (random->Below(3)) {
    case 0: {
      StringType text;
      for (size_t i = 0; i < items; ++i)
        text += RandomItem(random) + (random->OneIn(4) ? L"\t" : L" ");
      std::string input = ToInput(kWholeString, {text});
      if (random->OneIn(4)) {
        std::string units = input.substr(1);
        test::MutateBytes(random, test::FuzzDictionary(), &units);
        input = input.substr(0, 1) + units;
      }
      return input;
    }
    case 1:
      parts.push_back(RandomProgram(random));
      for (size_t i = 0; i < items; ++i)
        parts.push_back(RandomItem(random));
      return ToInput(kItems, parts);
    default: {
      parts.push_back(RandomProgram(random));
      const char* const kNames[] = {"a", "installfolder", "x-y", "v2", "Mixed"};
      // Parsing trims items, so values have no white space at their end and
      // arguments none at either end. Arguments have no switch prefix and no
      // lone surrogate (they are appended as UTF-8).
      for (size_t i = 0; i < items; ++i) {
        StringType value = RandomText(random, 8);
        if (random->OneIn(2)) {
          TrimWhitespace(value, TRIM_TRAILING, &value);
          parts.push_back(L"S" + ASCIIToUTF16(random->Pick(kNames)) +
                          kFieldSeparator + value);
          continue;
        }
        for (wchar_t& c : value) {
          if (c == L'\xD800')
            c = L'x';
        }
        StringType stripped;
        do {
          stripped = value;
          TrimWhitespace(stripped, TRIM_ALL, &value);
          value.erase(0, value.find_first_not_of(L"-/"));
        } while (value != stripped);
        parts.push_back(L"A" + value);
      }
      return ToInput(kAppends, parts);
    }
  }
}

StringVector FromInput(const std::string& input) {
  StringType units(input.size() / 2, L'\0');
  if (!units.empty())
    memcpy(&units[0], input.data(), units.size() * sizeof(wchar_t));
  StringVector parts;
  size_t start = 0;
  while (true) {
    const size_t end = units.find(L'\0', start);
    parts.push_back(units.substr(start, end - start));
    if (end == StringType::npos)
      return parts;
    start = end + 1;
  }
}

std::string Describe(const StringVector& items) {
  std::string text;
  for (const StringType& item : items)
    text += test::FuzzInputAsLiteral(UTF16ToUTF8(item)) + " ";
  return text;
}

std::string Describe(const CommandLine::SwitchMap& switches) {
  std::string text;
  for (const auto& entry : switches)
    text += test::FuzzInputAsLiteral(entry.first) + "=" +
            test::FuzzInputAsLiteral(UTF16ToUTF8(entry.second)) + " ";
  return text;
}

// What CommandLineToArgvW makes of |string|.
StringVector Split(const StringType& string) {
  int count = 0;
  wchar_t** args = ::CommandLineToArgvW(string.c_str(), &count);
  StringVector items;
  for (int i = 0; args && i < count; ++i)
    items.push_back(args[i]);
  ::LocalFree(args);
  return items;
}

CommandLine Reparse(const CommandLine& command_line,
                    bool quote_placeholders,
                    std::string* problem) {
  const StringType string =
      command_line.GetCommandLineString(quote_placeholders);
  const StringVector split = Split(string);
  if (split != command_line.argv()) {
    *problem = "the written string splits into other items:\n  " +
               Describe(command_line.argv()) + "\n  " +
               Describe(StringVector{string}) + "\n  " + Describe(split);
  }
  CommandLine reparsed(CommandLine::NO_PROGRAM);
  reparsed.ParseFromString(string);
  return reparsed;
}

std::string CheckCommandLine(const std::string& input) {
  if (input.empty())
    return std::string();
  const StringVector parts = FromInput(input.substr(1));
  CommandLine command_line(CommandLine::NO_PROGRAM);
  switch (input[0]) {
    case kWholeString:
      command_line.ParseFromString(parts[0]);
      break;
    case kItems:
      command_line.InitFromArgv(parts);
      break;
    case kAppends:
      command_line.SetProgram(FilePath(parts[0]));
      for (size_t i = 1; i < parts.size(); ++i) {
        const StringType& part = parts[i];
        const size_t separator = part.find(kFieldSeparator);
        if (!part.empty() && part[0] == L'S' && separator != StringType::npos) {
          command_line.AppendSwitchNative(
              UTF16ToASCII(part.substr(1, separator - 1)),
              part.substr(separator + 1));
        } else {
          command_line.AppendArg(UTF16ToUTF8(part.substr(1)));
        }
      }
      break;
    default:
      return std::string();
  }
  if (!IsNameable(command_line.GetProgram().value()))
    command_line.SetProgram(FilePath(L"C:\\named.exe"));

  for (bool quote_placeholders : {false, true}) {
    std::string problem;
    const CommandLine reparsed =
        Reparse(command_line, quote_placeholders, &problem);
    if (!problem.empty())
      return problem;
    if (reparsed.GetProgram().value() != command_line.GetProgram().value())
      return "the program changed";
    if (reparsed.GetSwitches() != command_line.GetSwitches()) {
      return "the switches changed:\n  " +
             Describe(command_line.GetSwitches()) + "\n  " +
             Describe(reparsed.GetSwitches());
    }
    if (reparsed.GetArgs() != command_line.GetArgs())
      return "the arguments changed: " + Describe(reparsed.GetArgs());
    if (reparsed.argv() != command_line.argv())
      return "the items changed: " + Describe(reparsed.argv());
  }
  return std::string();
}

TEST(CommandLineFuzzTest, WrittenFormSplitsAndParsesTheSame) {
  test::ExpectFuzzTargetHolds(test::FuzzTarget(
      0x434D444C, 40000, &MakeCommandLineInput, &CheckCommandLine));
}

// Inputs that found faults.
TEST(CommandLineFuzzTest, Regressions) {
  const struct {
    const char* fault;
    std::string input;
  } kCases[] = {
      // The item --/\<U+D800> gave the switch name "/\\\0" and the written
      // form kept that NUL, which ended the string there.
      {"a NUL in the written form",
       test::BytesOf(
           "Ip\x00r\x00o\x00g\x00\x00\x00\x00\x00-\x00-\x00/\x00\\\x00\x00"
           "\xD8\x00\x00\xE9\x00"
           "a\x00\x00\x01\xFF\xFE\"\x00\x00\x01-N/\x00"
           "\x00\x00/\x00x\x00\x00\x00/\x00x\x00\x00\x00-\x00-\x00k\x00"
           "=\x00\"\x00v\x00 \x00w\x00\"\x00")},
      // The item /x<U+FFFF><LF>= was written without its "=", and parsing
      // trimmed the line feed off the name.
      {"white space at the end of a name",
       test::BytesOf(
           "I%\x00x\x00%\x00\x00\x00/\x00x\x00\xFF\xFF\n\x00=\x00\n\x00"
           "\x00\x00-\x00-\x00\x00\x00\xFF\xFE/\x00\xFF\xFE\\\x00\\\x00-\x00"
           "\"\x00\x00\x00\x00\x00")},
  };
  for (const auto& c : kCases)
    EXPECT_EQ("", CheckCommandLine(c.input)) << c.fault;
}

}  // namespace
}  // namespace base
