// A small per-user store of named UTF-8 strings shared by the installer and
// the product's autoupdate code, in every process of the user.

#ifndef DESKTOP_COMMON_AUTOUPDATE_UPDATECHECKER_GLOBALSTORAGE_H_
#define DESKTOP_COMMON_AUTOUPDATE_UPDATECHECKER_GLOBALSTORAGE_H_

#include <string>

#include "base/strings/string16.h"

namespace brivo {
namespace autoupdate {

class GlobalStorage {
 public:
  // Results of SetValue and GetValue.
  enum Result {
    kSuccess = 0,
    // Another thread or process holds the access mutex: try again later.
    kBusy = 1,
    kFailure = -252,
    // An empty name, or no output string.
    kInvalidArgument = -254,
  };

  // The process-wide instance, destroyed at exit.
  static GlobalStorage* GetInstance();

  // Sets the folder of the fallback file; values left in that file move to
  // the registry when it is writable.
  virtual void Initialize(const base::string16& folder) = 0;
  // An empty |value| removes the name.
  virtual int SetValue(const std::string& name, const std::string& value) = 0;
  // A missing name gives kSuccess with an empty |value|.
  virtual int GetValue(const std::string& name, std::string* value) = 0;

  virtual ~GlobalStorage() {}
};

}  // namespace autoupdate
}  // namespace brivo

#endif  // DESKTOP_COMMON_AUTOUPDATE_UPDATECHECKER_GLOBALSTORAGE_H_
