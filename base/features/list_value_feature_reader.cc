/*
 * Formats and parses feature tokens made of a name, "@" and a state number, and reads a copied
 * list of them into override states. Read walks the list in order, skipping with a warning any
 * item that is not a string or not a valid token.
 */
#include "base/features/list_value_feature_reader.h"

#include "base/logging.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "base/values.h"

namespace base {

namespace {

const int kTokenStateEnabled = 1;
const int kTokenStateDisabled = 2;

}  // namespace

// The deep copy makes the reader own its tokens, independent of the lifetime of the list it was
// given.
ListValueFeatureReader::ListValueFeatureReader(const ListValue& tokens)
    : tokens_(tokens.CreateDeepCopy()) {}

ListValueFeatureReader::~ListValueFeatureReader() = default;

void ListValueFeatureReader::Read(std::vector<FeatureState>* states) const {
  for (size_t i = 0; i < tokens_->GetSize(); ++i) {
    std::string token;
    if (!tokens_->GetString(i, &token)) {
      LOG(WARNING) << "Feature token " << i << " is not a string; skipped";
      continue;
    }
    FeatureState state;
    if (!ParseToken(token, &state)) {
      LOG(WARNING) << "Invalid feature token \"" << token << "\"; skipped";
      continue;
    }
    states->push_back(std::move(state));
  }
}

// static
std::string ListValueFeatureReader::MakeToken(StringPiece name, bool enabled) {
  std::string token = name.as_string();
  token += enabled ? "@1" : "@2";
  return token;
}

// static
bool ListValueFeatureReader::ParseToken(StringPiece token,
                                        FeatureState* state) {
  // " a @ 2 " splits and trims to {"a", "2"} and yields a disabled "a". "a@2@1" gives three parts,
  // and in "a@" the empty state is rejected by StringToInt.
  std::vector<std::string> parts =
      SplitString(token, "@", TRIM_WHITESPACE, SPLIT_WANT_ALL);
  int number = 0;
  if (parts.size() != 2 || parts[0].empty() ||
      !StringToInt(parts[1], &number) ||
      (number != kTokenStateEnabled && number != kTokenStateDisabled)) {
    return false;
  }
  state->name = parts[0];
  state->enabled = number == kTokenStateEnabled;
  return true;
}

}  // namespace base
