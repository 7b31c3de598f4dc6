// Dotted version numbers such as "51.0.2704.106".

#ifndef BASE_VERSION_H_
#define BASE_VERSION_H_

#include <stdint.h>

#include <string>
#include <vector>

namespace base {

class Version {
 public:
  // An invalid version.
  Version();

  // Parses dot-separated decimal components, each an unsigned 32-bit number
  // without sign or white space; the first one must also have no leading
  // zeros ("01.2" is invalid, "1.02" equals "1.2"). Text that does not parse
  // leaves the version invalid.
  explicit Version(const std::string& version_str);

  // True when the version has at least one component.
  bool IsValid() const { return !components_.empty(); }

  // -1, 0 or 1. Components compare as numbers; missing trailing components
  // count as 0, so "1.2" equals "1.2.0.0". An invalid version compares as
  // having no components.
  int CompareTo(const Version& other) const;

  // The components joined by dots ("1.2.0"); empty for an invalid version.
  std::string GetString() const;

  const std::vector<uint32_t>& components() const { return components_; }

 private:
  std::vector<uint32_t> components_;
};

inline bool operator==(const Version& a, const Version& b) {
  return a.CompareTo(b) == 0;
}
inline bool operator!=(const Version& a, const Version& b) {
  return a.CompareTo(b) != 0;
}
inline bool operator<(const Version& a, const Version& b) {
  return a.CompareTo(b) < 0;
}
inline bool operator<=(const Version& a, const Version& b) {
  return a.CompareTo(b) <= 0;
}
inline bool operator>(const Version& a, const Version& b) {
  return a.CompareTo(b) > 0;
}
inline bool operator>=(const Version& a, const Version& b) {
  return a.CompareTo(b) >= 0;
}

}  // namespace base

#endif  // BASE_VERSION_H_
