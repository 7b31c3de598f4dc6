#ifndef BASE_VLOG_H_
#define BASE_VLOG_H_

#include <string>
#include <vector>

#include "base/strings/string_piece.h"

namespace logging {

// Verbose levels per source file, from the "v" and "vmodule" switches.
//
// "v" is a decimal level n; the minimum log level becomes -n.
// "vmodule" is a comma-separated list "pattern=level", tried in order. A
// pattern holding '/' or '\' is matched against the whole source path, any
// other against the module name (the base name without extension and
// without a trailing "-inl"). '*' matches any run, '?' any one character,
// and either separator in a pattern matches either separator.
class VlogInfo {
 public:
  // |min_log_level| is the process's minimum log level; it must outlive
  // this object.
  VlogInfo(const std::string& v_switch,
           const std::string& vmodule_switch,
           int* min_log_level);
  VlogInfo(const VlogInfo&) = delete;
  VlogInfo& operator=(const VlogInfo&) = delete;
  ~VlogInfo();

  // The verbose level of |file|: the first matching pattern's level, else
  // minus the minimum log level.
  int GetVlogLevel(const base::StringPiece& file) const;

 private:
  struct VmodulePattern {
    enum MatchTarget { MATCH_MODULE, MATCH_FILE };
    explicit VmodulePattern(const std::string& pattern);
    std::string pattern;
    int vlog_level;
    MatchTarget match_target;
  };

  int GetMaxVlogLevel() const;

  std::vector<VmodulePattern> vmodule_levels_;
  int* min_log_level_;
};

// Whether |string| matches the vmodule |vlog_pattern| as a whole.
bool MatchVlogPattern(const base::StringPiece& string,
                      const base::StringPiece& vlog_pattern);

// The module name of a source path: "a/b/thing-inl.h" gives "thing".
base::StringPiece GetVlogModuleName(const base::StringPiece& file);

}  // namespace logging

#endif  // BASE_VLOG_H_
