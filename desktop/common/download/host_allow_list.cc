#include "desktop/common/download/host_allow_list.h"

namespace brivo {
namespace download {

namespace {

wchar_t AsciiLower(wchar_t c) {
  return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c;
}

}  // namespace

bool IsHostAllowed(const std::wstring& host,
                   const std::vector<std::wstring>& allowed) {
  if (allowed.empty())
    return true;
  for (const std::wstring& entry : allowed) {
    if (entry.empty() || entry.size() > host.size())
      continue;
    const size_t start = host.size() - entry.size();
    bool same = true;
    for (size_t i = 0; i < entry.size() && same; ++i)
      same = AsciiLower(host[start + i]) == AsciiLower(entry[i]);
    if (!same)
      continue;
    // The match must begin a label: at the start of the host, after a dot,
    // or with the entry's own leading dot.
    if (start == 0 || entry[0] == L'.' || host[start - 1] == L'.')
      return true;
  }
  return false;
}

}  // namespace download
}  // namespace brivo
