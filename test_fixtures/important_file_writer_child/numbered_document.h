#ifndef TEST_FIXTURES_IMPORTANT_FILE_WRITER_CHILD_NUMBERED_DOCUMENT_H_
#define TEST_FIXTURES_IMPORTANT_FILE_WRITER_CHILD_NUMBERED_DOCUMENT_H_

#include <stdint.h>
#include <stdio.h>

#include <string>

// Documents of the important-file-writer reliability test. Document |n| is
//   "seq=<n> size=<s>\n" <s body bytes> "\nend=<n>\n"
// with a body derived from n and a size between 64 KiB and 512 KiB, so that
// a truncated or mixed file is always detected.
namespace numbered_document {

inline size_t BodySize(uint32_t seq) {
  return 65536u * (1 + seq % 8);
}

inline char BodyByte(uint32_t seq, size_t i) {
  return static_cast<char>('a' + (seq * 7u + i) % 26u);
}

inline std::string Make(uint32_t seq) {
  const size_t size = BodySize(seq);
  char header[64];
  snprintf(header, sizeof(header), "seq=%u size=%u\n", seq,
           static_cast<unsigned>(size));
  std::string document(header);
  document.reserve(document.size() + size + 32);
  for (size_t i = 0; i < size; ++i)
    document.push_back(BodyByte(seq, i));
  char trailer[32];
  snprintf(trailer, sizeof(trailer), "\nend=%u\n", seq);
  document += trailer;
  return document;
}

// Whether |text| is exactly one complete document; stores its number.
inline bool Parse(const std::string& text, uint32_t* seq) {
  unsigned parsed_seq = 0;
  unsigned size = 0;
  int header_length = 0;
  if (sscanf(text.c_str(), "seq=%u size=%u\n%n", &parsed_seq, &size,
             &header_length) != 2 ||
      header_length == 0) {
    return false;
  }
  return text == Make(parsed_seq) && (*seq = parsed_seq, true);
}

}  // namespace numbered_document

#endif  // TEST_FIXTURES_IMPORTANT_FILE_WRITER_CHILD_NUMBERED_DOCUMENT_H_
