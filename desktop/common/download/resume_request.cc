/*
 * Builds the extra request headers that resume a download. ResumeValidator picks a strong, plain
 * ETag, else a plain Last-Modified. ResumeHeaders joins the offset and that validator into a Range
 * line and an If-Range line.
 */
#include "desktop/common/download/resume_request.h"

namespace brivo {
namespace download {

bool IsPlainHeaderValue(const std::wstring& value) {
  for (wchar_t c : value) {
    if (c < 0x20 || c > 0x7e)
      return false;
  }
  return true;
}

std::wstring ResumeValidator(const std::wstring& etag,
                             const std::wstring& last_modified) {
  if (!etag.empty() && etag.compare(0, 2, L"W/") != 0 &&
      IsPlainHeaderValue(etag)) {
    return etag;
  }
  return IsPlainHeaderValue(last_modified) ? last_modified : std::wstring();
}

std::wstring ResumeHeaders(uint64_t offset, const std::wstring& validator) {
  if (offset == 0 || validator.empty())
    return std::wstring();
  // The range is open-ended, so offset 3000 gives "Range: bytes=3000-", then CRLF and the If-Range
  // line; no CRLF follows the last line.
  return L"Range: bytes=" + std::to_wstring(offset) + L"-\r\nIf-Range: " +
         validator;
}

}  // namespace download
}  // namespace brivo
