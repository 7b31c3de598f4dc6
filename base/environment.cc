/*
 * Reads, sets and removes the current process's environment variables through the wide-character
 * Windows calls, converting names and values between UTF-8 and UTF-16. GetVar asks for the exact
 * name first and, failing that, asks once more with the whole name in the other ASCII letter case.
 * HasVar is GetVar with no destination, and Create hands out the one concrete implementation.
 */
#include "base/environment.h"

#include <windows.h>

#include <vector>

#include "base/strings/string16.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"

namespace base {

namespace {

// The value of |name|; false when absent or empty.
bool GetVarExact(const std::string& name, std::string* result) {
  const string16 wide_name = UTF8ToUTF16(name);
  // Given no buffer, the call returns the size needed including the terminating null, or 0 when
  // the variable is absent, which skips the loop.
  DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  // Another thread may grow the value between the calls: ask again.
  while (size != 0) {
    std::vector<wchar_t> buffer(size);
    const DWORD length =
        ::GetEnvironmentVariableW(wide_name.c_str(), buffer.data(), size);
    if (length == 0)
      return false;
    // A successful read returns the length without the null, so it is below size: for "abc", size
    // is 4 and length is 3. A result of size or more is the new size needed after the value grew.
    // An empty value needs size 1 but reads as length 0, so it reports false.
    if (length < size) {
      if (result)
        *result = UTF16ToUTF8(StringPiece16(buffer.data(), length));
      return true;
    }
    size = length;
  }
  return false;
}

class EnvironmentImpl : public Environment {
 public:
  bool GetVar(StringPiece variable_name, std::string* result) override {
    const std::string name = variable_name.as_string();
    if (GetVarExact(name, result))
      return true;

    // Try the other letter case, decided by the first character.
    if (name.empty())
      return false;
    std::string alternate_case_name;
    // Only the first character picks the direction: "Brivo_X" is lowered whole to "brivo_x", and
    // "brivo_x" is raised whole to "BRIVO_X".
    if (IsAsciiLower(name[0]))
      alternate_case_name = ToUpperASCII(name);
    else if (IsAsciiUpper(name[0]))
      alternate_case_name = ToLowerASCII(name);
    else
      return false;
    return GetVarExact(alternate_case_name, result);
  }

  bool SetVar(StringPiece variable_name,
              const std::string& new_value) override {
    return ::SetEnvironmentVariableW(UTF8ToUTF16(variable_name).c_str(),
                                     UTF8ToUTF16(new_value).c_str()) != FALSE;
  }

  bool UnSetVar(StringPiece variable_name) override {
    return ::SetEnvironmentVariableW(UTF8ToUTF16(variable_name).c_str(),
                                     nullptr) != FALSE;
  }
};

}  // namespace

Environment::~Environment() = default;

// static
std::unique_ptr<Environment> Environment::Create() {
  return std::unique_ptr<Environment>(new EnvironmentImpl());
}

bool Environment::HasVar(StringPiece variable_name) {
  return GetVar(variable_name, nullptr);
}

}  // namespace base
