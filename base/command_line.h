// A process's command line as a program, switches with optional values and
// plain arguments. Parses the Windows command-line string and writes it back
// as a string that CommandLineToArgvW splits into the same items.
//
// Switches start with "--", "-" or "/", take an optional value after "=",
// and are stored by their lower-cased name without the prefix. An item "--"
// ends switch parsing; later items are arguments. Switches always stay ahead
// of the arguments in the items.

#ifndef BASE_COMMAND_LINE_H_
#define BASE_COMMAND_LINE_H_

#include <stddef.h>

#include <map>
#include <string>
#include <vector>

#include "base/strings/string16.h"
#include "base/strings/string_piece.h"

namespace base {

class FilePath;

class CommandLine {
 public:
  typedef string16 StringType;
  typedef StringType::value_type CharType;
  typedef std::vector<StringType> StringVector;
  // Switch name (lower case, no prefix) to value (empty when none).
  typedef std::map<std::string, StringType, std::less<>> SwitchMap;

  enum NoProgram { NO_PROGRAM };

  // No program (item 0 is empty), no switches, no arguments.
  explicit CommandLine(NoProgram no_program);
  // Starts from |program| (trimmed of white space at both ends).
  explicit CommandLine(const FilePath& program);

  CommandLine(const CommandLine& other);
  CommandLine& operator=(const CommandLine& other);
  ~CommandLine();

  // Creates the process-wide instance from GetCommandLineW(). |argc| and
  // |argv| are ignored. Returns false, changing nothing, when the instance
  // exists already.
  static bool Init(int argc, const char* const* argv);

  // The process-wide instance; null before Init().
  static CommandLine* ForCurrentProcess();
  static bool InitializedForCurrentProcess();

  // Replaces the contents with the items of a whole command-line string, as
  // CommandLineToArgvW splits it. An empty (or all white space) string leaves
  // no program and no items.
  void ParseFromString(const StringType& command_line);

  // Replaces the contents: item 0 is the program, the rest are parsed as
  // switches and arguments.
  void InitFromArgv(int argc, const CharType* const* argv);
  void InitFromArgv(const StringVector& argv);

  // The quoted program, then a space and GetArgumentsString() when that is
  // not empty. With |quote_placeholders| an item holding "%" is quoted too.
  StringType GetCommandLineString(bool quote_placeholders = false) const;

  // Items 1.. written back, separated by single spaces.
  StringType GetArgumentsString(bool quote_placeholders = false) const;

  // All items: the program, the switches in their written form, then the
  // arguments.
  const StringVector& argv() const { return argv_; }

  FilePath GetProgram() const;
  void SetProgram(const FilePath& program);

  // |switch_string| is looked up exactly as given: lower case, no prefix.
  bool HasSwitch(StringPiece switch_string) const;

  // Empty when the switch is absent or has no value.
  StringType GetSwitchValueNative(StringPiece switch_string) const;
  // Empty also when the value holds a character at or above 0x80.
  std::string GetSwitchValueASCII(StringPiece switch_string) const;
  FilePath GetSwitchValuePath(StringPiece switch_string) const;

  const SwitchMap& GetSwitches() const { return switches_; }

  // Adds a switch. The name is lower-cased (ASCII letters only) and may carry
  // a prefix; the written form gets "--" when it has none. A later value for
  // the same name replaces the earlier one in the switch map.
  void AppendSwitch(const std::string& switch_string);
  void AppendSwitchASCII(const std::string& switch_string,
                         const std::string& value);
  void AppendSwitchPath(const std::string& switch_string,
                        const FilePath& path);
  void AppendSwitchNative(const std::string& switch_string,
                          const StringType& value);

  // For each of the |count| names that |source| has, adds that switch with
  // the source's value.
  void CopySwitchesFrom(const CommandLine& source,
                        const char* const switches[],
                        size_t count);

  // The plain arguments (items from the first argument on).
  StringVector GetArgs() const;

  // Adds |value| (UTF-8) at the end as a plain argument.
  void AppendArg(const std::string& value);

  // Parses |other|'s items 1.. as switches and arguments into this command
  // line; with |include_program| also takes |other|'s program.
  void AppendArguments(const CommandLine& other, bool include_program);

 private:
  CommandLine() = delete;

  // Items 1.. of |argv| parsed as switches and arguments.
  void AppendSwitchesAndArguments(const StringVector& argv);

  // Adds |switch_string| (narrow: the name) with |value|; the item written
  // is |written_switch| lower-cased. A parsed switch keeps the units of its
  // item there: units above 0xFF, which the name keeps only the low byte of,
  // would otherwise write a different switch, or a NUL that ends the string.
  void AddSwitch(const std::string& switch_string,
                 const StringType& written_switch,
                 const StringType& value);

  // Item 0 is the program, then the switches, then the arguments.
  StringVector argv_;
  SwitchMap switches_;
  // Index in |argv_| of the first plain argument.
  size_t begin_args_;
};

}  // namespace base

#endif  // BASE_COMMAND_LINE_H_
