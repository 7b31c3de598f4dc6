// Reads feature overrides from a list of tokens "<name>@<state>", state 1
// enabled and 2 disabled (white space around either part is ignored). Items
// that are not such tokens are logged and skipped.

#ifndef BASE_FEATURES_LIST_VALUE_FEATURE_READER_H_
#define BASE_FEATURES_LIST_VALUE_FEATURE_READER_H_

#include <memory>
#include <string>
#include <vector>

#include "base/features/feature_list.h"
#include "base/strings/string_piece.h"

namespace base {

class ListValue;

class ListValueFeatureReader : public FeatureReader {
 public:
  // Keeps a copy of |tokens|.
  explicit ListValueFeatureReader(const ListValue& tokens);
  ~ListValueFeatureReader() override;

  // Appends one state per valid token, in list order.
  void Read(std::vector<FeatureState>* states) const override;

  // The token for |name| in |enabled| state: "<name>@1" or "<name>@2".
  static std::string MakeToken(StringPiece name, bool enabled);

  // Parses one token; false, leaving |state| alone, when it is not valid.
  static bool ParseToken(StringPiece token, FeatureState* state);

 private:
  std::unique_ptr<ListValue> tokens_;
};

}  // namespace base

#endif  // BASE_FEATURES_LIST_VALUE_FEATURE_READER_H_
