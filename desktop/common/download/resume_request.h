// The request that resumes a body where it stopped: a byte range that holds
// only for the version of the body that the bytes already kept come from.

#ifndef DESKTOP_COMMON_DOWNLOAD_RESUME_REQUEST_H_
#define DESKTOP_COMMON_DOWNLOAD_RESUME_REQUEST_H_

#include <stdint.h>

#include <string>

namespace brivo {
namespace download {

// Whether a header value can go back to the server as it came: printable
// ASCII only, so that a hostile value cannot add lines to a request.
bool IsPlainHeaderValue(const std::wstring& value);

// The validator that proves the version a resume continues: the strong
// ETag, else the Last-Modified. Empty when neither can (a weak ETag never
// matches an If-Range; a value that is not plain text is not sent back).
std::wstring ResumeValidator(const std::wstring& etag,
                             const std::wstring& last_modified);

// The extra request headers that ask for the bytes from |offset| of the
// version |validator| names (a server with another version answers with the
// whole new body). Empty when there is nothing to resume: at offset 0, or
// without a validator (the body then starts again).
std::wstring ResumeHeaders(uint64_t offset, const std::wstring& validator);

}  // namespace download
}  // namespace brivo

#endif  // DESKTOP_COMMON_DOWNLOAD_RESUME_REQUEST_H_
