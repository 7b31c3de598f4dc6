// Prints what the built layers of the base library do with a few inputs.
#include <stdio.h>

#include <string>
#include <vector>

#include "base/files/file_path.h"
#include "base/strings/string_number_conversions.h"
#include "base/strings/string_split.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"

namespace {

void Show(const char* what, const std::string& result) {
  printf("%-44s %s\n", what, result.c_str());
}

void ShowStrings() {
  printf("-- strings\n");
  Show("UTF8ToUTF16 of 61 FF 62, back to UTF-8:", base::UTF16ToUTF8(base::UTF8ToUTF16("a\xff" "b")));
  Show("CollapseWhitespaceASCII(\"  a \\r\\n b  \"):",
       "\"" + base::CollapseWhitespaceASCII("  a \r\n b  ", true) + "\"");
  std::vector<std::string> pieces = base::SplitString(
      "a, b,,c", ",", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
  Show("SplitString(\"a, b,,c\") non-empty, joined:", base::JoinString(pieces, "|"));
  Show("ReplaceStringPlaceholders(\"$1 $$2 $3\"):",
       "\"" + base::ReplaceStringPlaceholders("$1 $$2 $3", {"x", "y"}, nullptr) + "\"");
}

void ShowNumbers() {
  printf("-- numbers\n");
  int value = 0;
  bool ok = base::StringToInt("2147483648", &value);
  Show("StringToInt(\"2147483648\"):", base::IntToString(value) + (ok ? " ok" : " out of range"));
  for (double d : {0.1, -0.0, 1e21, 123.45, 1000000.0})
    Show("DoubleToString:", base::DoubleToString(d));
}

void ShowPaths() {
  printf("-- paths\n");
  const base::FilePath path(L"C:\\Program Files\\Brivo\\brivo.tar.gz");
  Show("path:", path.AsUTF8Unsafe());
  Show("DirName:", path.DirName().AsUTF8Unsafe());
  Show("BaseName:", path.BaseName().AsUTF8Unsafe());
  Show("Extension:", base::FilePath(path.Extension()).AsUTF8Unsafe());
  Show("ReplaceExtension(\".7z\"):", path.ReplaceExtension(L".7z").AsUTF8Unsafe());
  Show("ReferencesParent of a\\.. \\b:",
       base::FilePath(L"a\\.. \\b").ReferencesParent() ? "true" : "false");
}

}  // namespace

int main() {
  ShowStrings();
  ShowNumbers();
  ShowPaths();
  return 0;
}
