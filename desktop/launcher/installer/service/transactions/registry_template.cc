/*
 * Expands "{Name}" placeholders in registry template texts in one left-to-right pass, copying the
 * text between them unchanged.
 */
#include "desktop/launcher/installer/service/transactions/registry_template.h"

namespace brivo {
namespace installer {

base::string16 ExpandPlaceholders(const base::string16& text,
                                  RegistryTemplateResolver* resolver) {
  base::string16 result;
  result.reserve(text.size());
  size_t position = 0;
  while (position < text.size()) {
    const size_t open = text.find(L'{', position);
    if (open == base::string16::npos)
      break;
    const size_t close = text.find_first_of(L"{}", open + 1);
    if (close == base::string16::npos)
      break;
    // Example: in "{{x}" the second "{" is found before any "}", so the first "{" is copied as it
    // is and the scan resumes at the second, giving "{" followed by the text for x.
    if (text[close] == L'{') {
      // An inner "{" starts the placeholder, if any.
      result.append(text, position, close - position);
      position = close;
      continue;
    }
    result.append(text, position, open - position);
    result += resolver->ExpandVariable(text.substr(open + 1, close - open - 1));
    position = close + 1;
  }
  result.append(text, position, base::string16::npos);
  return result;
}

}  // namespace installer
}  // namespace brivo
