#ifndef BASE_ENVIRONMENT_H_
#define BASE_ENVIRONMENT_H_

#include <memory>
#include <string>

#include "base/strings/string_piece.h"

namespace base {

// The process's environment variables. Names and values are UTF-8.
class Environment {
 public:
  virtual ~Environment();

  // The environment of the current process.
  static std::unique_ptr<Environment> Create();

  // Stores the value of |variable_name| in |result| (may be null) and
  // returns true; false, leaving |result| alone, when the variable is absent
  // or empty. An absent name that starts with an ASCII letter is looked up
  // once more in the other letter case (the whole name).
  virtual bool GetVar(StringPiece variable_name, std::string* result) = 0;

  // GetVar without the value.
  virtual bool HasVar(StringPiece variable_name);

  // Whether the system accepted the change.
  virtual bool SetVar(StringPiece variable_name,
                      const std::string& new_value) = 0;
  virtual bool UnSetVar(StringPiece variable_name) = 0;
};

}  // namespace base

#endif  // BASE_ENVIRONMENT_H_
