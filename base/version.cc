/*
 * Parses dotted decimal version text into a vector of unsigned components, then compares or prints
 * it. The constructor installs the components only when every part parses, so bad text leaves the
 * version empty; CompareTo and GetString read that vector directly.
 */
#include "base/version.h"

#include <stddef.h>

#include "base/strings/string_number_conversions.h"
#include "base/strings/string_piece.h"
#include "base/strings/string_split.h"

namespace base {

namespace {

// Fills |parsed| from |version_str|; false on any malformed component.
bool ParseVersionNumbers(const std::string& version_str,
                         std::vector<uint32_t>* parsed) {
  std::vector<StringPiece> numbers =
      SplitStringPiece(version_str, ".", KEEP_WHITESPACE, SPLIT_WANT_ALL);
  // Empty pieces are kept, so "1..2" and "1.2." fail on their empty component rather than skipping
  // it.
  if (numbers.empty())
    return false;

  for (size_t i = 0; i < numbers.size(); ++i) {
    StringPiece number = numbers[i];
    // StringToUint accepts a leading '+'; a version component may not.
    if (!number.empty() && number[0] == '+')
      return false;
    unsigned int value;
    if (!StringToUint(number, &value))
      return false;
    // No leading zeros in the first component.
    if (i == 0 && UintToString(value) != number)
      return false;
    parsed->push_back(value);
  }
  return true;
}

}  // namespace

Version::Version() = default;

Version::Version(const std::string& version_str) {
  std::vector<uint32_t> parsed;
  // parsed may be partly filled when parsing fails, so it is swapped in only on success.
  if (ParseVersionNumbers(version_str, &parsed))
    components_.swap(parsed);
}

int Version::CompareTo(const Version& other) const {
  const std::vector<uint32_t>& mine = components_;
  const std::vector<uint32_t>& theirs = other.components_;
  size_t common = mine.size() < theirs.size() ? mine.size() : theirs.size();
  for (size_t i = 0; i < common; ++i) {
    if (mine[i] != theirs[i])
      return mine[i] < theirs[i] ? -1 : 1;
  }
  for (size_t i = common; i < mine.size(); ++i) {
    if (mine[i] != 0)
      return 1;
  }
  for (size_t i = common; i < theirs.size(); ++i) {
    if (theirs[i] != 0)
      return -1;
  }
  return 0;
}

std::string Version::GetString() const {
  std::string result;
  for (size_t i = 0; i < components_.size(); ++i) {
    if (i)
      result += '.';
    result += UintToString(components_[i]);
  }
  return result;
}

}  // namespace base
