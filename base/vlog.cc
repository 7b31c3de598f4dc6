/*
 * Decides the verbose logging level of a source file from two switch strings. The constructor
 * writes the level switch into the shared minimum log level and parses the module switch into an
 * ordered list of patterns. GetVlogLevel returns the level of the first pattern matching the path
 * or module name, otherwise the negated minimum level, which it reads through the pointer on every
 * call.
 */
#include "base/vlog.h"

#include <stddef.h>

#include "base/strings/string_number_conversions.h"

namespace logging {

namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

}  // namespace

VlogInfo::VmodulePattern::VmodulePattern(const std::string& pattern)
    : pattern(pattern), vlog_level(0), match_target(MATCH_MODULE) {
  // Any separator makes the pattern apply to the full path instead of the module name.
  if (pattern.find_first_of("/\\") != std::string::npos)
    match_target = MATCH_FILE;
}

VlogInfo::VlogInfo(const std::string& v_switch,
                   const std::string& vmodule_switch,
                   int* min_log_level)
    : min_log_level_(min_log_level) {
  int vlog_level = 0;
  // An empty or non-numeric switch leaves the minimum level untouched; "2" sets it to -2.
  if (!v_switch.empty() && base::StringToInt(v_switch, &vlog_level))
    *min_log_level_ = -vlog_level;

  size_t begin = 0;
  // Stepping past each comma with begin = end + 1 ends the loop once begin exceeds the size; a
  // trailing comma yields one empty piece, which is skipped for lacking '='.
  while (begin <= vmodule_switch.size() && !vmodule_switch.empty()) {
    size_t end = vmodule_switch.find(',', begin);
    if (end == std::string::npos)
      end = vmodule_switch.size();
    std::string pair = vmodule_switch.substr(begin, end - begin);
    size_t equals = pair.find('=');
    // Pieces without '=' are dropped, and a level that does not parse as a number becomes 0.
    if (equals != std::string::npos) {
      VmodulePattern pattern(pair.substr(0, equals));
      if (!base::StringToInt(base::StringPiece(pair).substr(equals + 1),
                             &pattern.vlog_level)) {
        pattern.vlog_level = 0;
      }
      vmodule_levels_.push_back(pattern);
    }
    begin = end + 1;
  }
}

VlogInfo::~VlogInfo() {}

int VlogInfo::GetVlogLevel(const base::StringPiece& file) const {
  if (!vmodule_levels_.empty()) {
    // The module name is computed once and reused by all module patterns.
    base::StringPiece module = GetVlogModuleName(file);
    for (const VmodulePattern& it : vmodule_levels_) {
      const base::StringPiece target =
          it.match_target == VmodulePattern::MATCH_FILE ? file : module;
      if (MatchVlogPattern(target, it.pattern))
        return it.vlog_level;
    }
  }
  return GetMaxVlogLevel();
}

int VlogInfo::GetMaxVlogLevel() const {
  return -*min_log_level_;
}

bool MatchVlogPattern(const base::StringPiece& string,
                      const base::StringPiece& pattern) {
  // Iterative matching with one back-track point for the last '*'.
  size_t s = 0;
  size_t p = 0;
  size_t star_p = base::StringPiece::npos;
  size_t star_s = 0;
  while (s < string.size()) {
    if (p < pattern.size()) {
      char pc = pattern[p];
      char sc = string[s];
      if (pc == '*') {
        star_p = p++;
        star_s = s;
        continue;
      }
      if (pc == '?' || pc == sc || (IsSeparator(pc) && IsSeparator(sc))) {
        ++p;
        ++s;
        continue;
      }
    }
    // On a mismatch, retry from the last '*', letting it absorb one more character; with no '*'
    // seen, the match fails.
    if (star_p == base::StringPiece::npos)
      return false;
    p = star_p + 1;
    s = ++star_s;
  }
  // Trailing stars match the empty remainder, so "abc" matches "abc*".
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

base::StringPiece GetVlogModuleName(const base::StringPiece& file) {
  base::StringPiece module = file;
  size_t last_slash = module.find_last_of("\\/");
  if (last_slash != base::StringPiece::npos)
    module.remove_prefix(last_slash + 1);
  // The directory part is removed first, so a dot in a folder name, as in "dir.d/file", is never
  // taken as an extension; only the last dot of the base name counts.
  size_t extension = module.rfind('.');
  if (extension != base::StringPiece::npos)
    module = module.substr(0, extension);
  static const char kInlSuffix[] = "-inl";
  // sizeof counts the terminating NUL, hence minus one, giving 4.
  static const size_t kInlSuffixLen = sizeof(kInlSuffix) - 1;
  if (module.size() >= kInlSuffixLen &&
      module.substr(module.size() - kInlSuffixLen) == kInlSuffix) {
    module.remove_suffix(kInlSuffixLen);
  }
  return module;
}

}  // namespace logging
