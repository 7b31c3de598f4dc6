#include "base/command_line.h"

#include <windows.h>
#include <shellapi.h>

#include "base/files/file_path.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"

namespace base {

namespace {

CommandLine* volatile g_current_process_command_line = nullptr;

const CommandLine::CharType kSwitchTerminator[] = L"--";
const CommandLine::CharType kSwitchValueSeparator = L'=';

// Tried in this order, so that "--" wins over "-".
const char* const kSwitchPrefixes[] = {"--", "-", "/"};

// Length of the switch prefix that |string| begins with; 0 when none.
template <typename StringT>
size_t GetSwitchPrefixLength(const StringT& string) {
  for (const char* prefix : kSwitchPrefixes) {
    size_t length = 0;
    while (prefix[length] && length < string.size() &&
           string[length] ==
               static_cast<typename StringT::value_type>(prefix[length])) {
      ++length;
    }
    if (prefix[length] == '\0')
      return length;
  }
  return 0;
}

// Splits |item| into its switch string (prefix included) and value. False
// when the item has no prefix or is nothing but one.
bool IsSwitch(const CommandLine::StringType& item,
              CommandLine::StringType* switch_string,
              CommandLine::StringType* value) {
  switch_string->clear();
  value->clear();
  size_t prefix_length = GetSwitchPrefixLength(item);
  if (prefix_length == 0 || prefix_length == item.size())
    return false;
  size_t separator = item.find(kSwitchValueSeparator);
  *switch_string = item.substr(0, separator);
  if (separator != CommandLine::StringType::npos)
    *value = item.substr(separator + 1);
  return true;
}

// True when |switch_string| written without a "=" after it would read back
// as something else, so that the "=" stays even without a value: a switch
// with an empty name ("--", "-", "/") would read as the end of the switches
// or as an argument, and white space at the end of a name would be trimmed.
bool NeedsValueSeparator(const CommandLine::StringType& switch_string) {
  return GetSwitchPrefixLength(switch_string) == switch_string.size() ||
         TrimWhitespace(StringPiece16(switch_string), TRIM_TRAILING).size() !=
             switch_string.size();
}

CommandLine::StringType TrimmedCopy(const CommandLine::StringType& text) {
  return TrimWhitespace(StringPiece16(text), TRIM_ALL).as_string();
}

// Keeps the low byte of each unit.
std::string NarrowLowBytes(const CommandLine::StringType& text) {
  std::string narrow(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i)
    narrow[i] = static_cast<char>(text[i] & 0xFF);
  return narrow;
}

// Widens each byte as an unsigned value.
CommandLine::StringType WidenBytes(const std::string& text) {
  CommandLine::StringType wide(text.size(), L'\0');
  for (size_t i = 0; i < text.size(); ++i)
    wide[i] = static_cast<unsigned char>(text[i]);
  return wide;
}

// Quotes |arg| so that CommandLineToArgvW gives it back as one item. Empty
// items and items with blanks, tabs, backslashes or double quotes (and "%"
// with |quote_placeholders|) are quoted; anything else is returned as is.
CommandLine::StringType QuoteForCommandLineToArgvW(
    const CommandLine::StringType& arg,
    bool quote_placeholders) {
  const CommandLine::CharType* quotable =
      quote_placeholders ? L" \t\\\"%" : L" \t\\\"";
  if (!arg.empty() && arg.find_first_of(quotable) == CommandLine::StringType::npos)
    return arg;

  CommandLine::StringType out(1, L'"');
  for (size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] == L'\\') {
      size_t end = i;
      while (end < arg.size() && arg[end] == L'\\')
        ++end;
      size_t count = end - i;
      // Backslashes are literal unless they precede a double quote: double
      // the run ahead of an escaped quote or of the closing quote.
      if (end == arg.size() || arg[end] == L'"')
        count *= 2;
      out.append(count, L'\\');
      i = end - 1;
    } else if (arg[i] == L'"') {
      out += L"\\\"";
    } else {
      out += arg[i];
    }
  }
  out += L'"';
  return out;
}

}  // namespace

CommandLine::CommandLine(NoProgram no_program) : argv_(1), begin_args_(1) {}

CommandLine::CommandLine(const FilePath& program)
    : argv_(1), begin_args_(1) {
  SetProgram(program);
}

CommandLine::CommandLine(const CommandLine& other) = default;
CommandLine& CommandLine::operator=(const CommandLine& other) = default;
CommandLine::~CommandLine() = default;

// static
bool CommandLine::Init(int argc, const char* const* argv) {
  if (g_current_process_command_line)
    return false;
  CommandLine* command_line = new CommandLine(NO_PROGRAM);
  command_line->ParseFromString(::GetCommandLineW());
  if (InterlockedCompareExchangePointer(
          reinterpret_cast<PVOID volatile*>(&g_current_process_command_line),
          command_line, nullptr) != nullptr) {
    delete command_line;
    return false;
  }
  return true;
}

// static
CommandLine* CommandLine::ForCurrentProcess() {
  return g_current_process_command_line;
}

// static
bool CommandLine::InitializedForCurrentProcess() {
  return g_current_process_command_line != nullptr;
}

void CommandLine::ParseFromString(const StringType& command_line) {
  StringType trimmed = TrimmedCopy(command_line);
  int count = 0;
  wchar_t** args =
      trimmed.empty() ? nullptr : ::CommandLineToArgvW(trimmed.c_str(), &count);
  if (!args) {
    InitFromArgv(StringVector());
    return;
  }
  InitFromArgv(count, args);
  ::LocalFree(args);
}

void CommandLine::InitFromArgv(int argc, const CharType* const* argv) {
  StringVector items;
  for (int i = 0; argv && i < argc; ++i)
    items.push_back(argv[i] ? StringType(argv[i]) : StringType());
  InitFromArgv(items);
}

void CommandLine::InitFromArgv(const StringVector& argv) {
  StringVector items(argv);  // |argv| may be our own items.
  argv_ = StringVector(1);
  switches_.clear();
  begin_args_ = 1;
  if (!items.empty())
    argv_[0] = TrimmedCopy(items[0]);
  AppendSwitchesAndArguments(items);
}

CommandLine::StringType CommandLine::GetCommandLineString(
    bool quote_placeholders) const {
  StringType string = QuoteForCommandLineToArgvW(argv_[0], quote_placeholders);
  StringType params = GetArgumentsString(quote_placeholders);
  if (!params.empty()) {
    string += L' ';
    string += params;
  }
  return string;
}

CommandLine::StringType CommandLine::GetArgumentsString(
    bool quote_placeholders) const {
  StringType params;
  bool parse_switches = true;
  for (size_t i = 1; i < argv_.size(); ++i) {
    const StringType& arg = argv_[i];
    StringType switch_string;
    StringType value;
    parse_switches = parse_switches && arg != kSwitchTerminator;
    if (i > 1)
      params += L' ';
    if (parse_switches && IsSwitch(arg, &switch_string, &value)) {
      // A switch string normally needs no quotes; a name with blanks or
      // quotes would otherwise fall apart in the child.
      params += QuoteForCommandLineToArgvW(switch_string, quote_placeholders);
      if (!value.empty()) {
        params += kSwitchValueSeparator;
        params += QuoteForCommandLineToArgvW(value, quote_placeholders);
      } else if (NeedsValueSeparator(switch_string)) {
        params += kSwitchValueSeparator;
      }
    } else {
      params += QuoteForCommandLineToArgvW(arg, quote_placeholders);
    }
  }
  return params;
}

FilePath CommandLine::GetProgram() const {
  return FilePath(argv_[0]);
}

void CommandLine::SetProgram(const FilePath& program) {
  argv_[0] = TrimmedCopy(program.value());
}

bool CommandLine::HasSwitch(StringPiece switch_string) const {
  return switches_.find(switch_string) != switches_.end();
}

CommandLine::StringType CommandLine::GetSwitchValueNative(
    StringPiece switch_string) const {
  auto it = switches_.find(switch_string);
  return it == switches_.end() ? StringType() : it->second;
}

std::string CommandLine::GetSwitchValueASCII(StringPiece switch_string) const {
  StringType value = GetSwitchValueNative(switch_string);
  if (!IsStringASCII(StringPiece16(value)))
    return std::string();
  return NarrowLowBytes(value);
}

FilePath CommandLine::GetSwitchValuePath(StringPiece switch_string) const {
  return FilePath(GetSwitchValueNative(switch_string));
}

void CommandLine::AppendSwitch(const std::string& switch_string) {
  AppendSwitchNative(switch_string, StringType());
}

void CommandLine::AppendSwitchASCII(const std::string& switch_string,
                                    const std::string& value) {
  AppendSwitchNative(switch_string, WidenBytes(value));
}

void CommandLine::AppendSwitchPath(const std::string& switch_string,
                                   const FilePath& path) {
  AppendSwitchNative(switch_string, path.value());
}

void CommandLine::AppendSwitchNative(const std::string& switch_string,
                                     const StringType& value) {
  AddSwitch(switch_string, WidenBytes(switch_string), value);
}

void CommandLine::AddSwitch(const std::string& switch_string,
                            const StringType& written_switch,
                            const StringType& value) {
  std::string name = ToLowerASCII(StringPiece(switch_string));
  size_t prefix_length = GetSwitchPrefixLength(name);
  switches_[name.substr(prefix_length)] = value;

  StringType combined = ToLowerASCII(StringPiece16(written_switch));
  if (prefix_length == 0)
    combined.insert(0, L"--");
  if (!value.empty() || NeedsValueSeparator(combined)) {
    combined += kSwitchValueSeparator;
    combined += value;
  }
  // Switches stay ahead of the arguments.
  argv_.insert(argv_.begin() + begin_args_, combined);
  ++begin_args_;
}

void CommandLine::CopySwitchesFrom(const CommandLine& source,
                                   const char* const switches[],
                                   size_t count) {
  for (size_t i = 0; switches && i < count; ++i) {
    if (switches[i] && source.HasSwitch(switches[i]))
      AppendSwitchNative(switches[i], source.GetSwitchValueNative(switches[i]));
  }
}

CommandLine::StringVector CommandLine::GetArgs() const {
  return StringVector(argv_.begin() + begin_args_, argv_.end());
}

void CommandLine::AppendArg(const std::string& value) {
  argv_.push_back(UTF8ToUTF16(value));
}

void CommandLine::AppendArguments(const CommandLine& other,
                                  bool include_program) {
  StringVector items(other.argv_);  // |other| may be this command line.
  if (include_program)
    argv_[0] = TrimmedCopy(items[0]);
  AppendSwitchesAndArguments(items);
}

void CommandLine::AppendSwitchesAndArguments(const StringVector& argv) {
  bool parse_switches = true;
  for (size_t i = 1; i < argv.size(); ++i) {
    StringType arg = TrimmedCopy(argv[i]);
    StringType switch_string;
    StringType value;
    parse_switches = parse_switches && arg != kSwitchTerminator;
    if (parse_switches && IsSwitch(arg, &switch_string, &value))
      AddSwitch(NarrowLowBytes(switch_string), switch_string, value);
    else
      argv_.push_back(arg);
  }
}

}  // namespace base
