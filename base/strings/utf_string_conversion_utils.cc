#include "base/strings/utf_string_conversion_utils.h"

#include <type_traits>

namespace base {

bool ReadUnicodeCharacter(const char* src,
                          int32_t src_len,
                          int32_t* char_index,
                          uint32_t* code_point) {
  const int32_t start = *char_index;
  const uint8_t lead = static_cast<uint8_t>(src[start]);
  if (lead < 0x80) {
    *code_point = lead;
    return true;
  }

  // Lead bytes that can never start a sequence: continuation bytes, 0xFE and
  // 0xFF. They are consumed alone.
  if (lead < 0xC0 || lead >= 0xFE) {
    *code_point = kUnicodeReplacementCharacter;
    return false;
  }

  // The lead 0xC0-0xFD announces 1 to 5 trail bytes (one fewer than its
  // leading one bits); the rest of its bits start the value. A value below
  // the smallest one that needs this many bytes is an overlong form.
  static const uint32_t kMinimumForTrailCount[] = {0, 0x80, 0x800, 0x10000,
                                                   0x200000, 0x4000000};
  int32_t trail_count = 1;
  while (lead & (0x40 >> trail_count))
    ++trail_count;
  uint32_t value = lead & (0x3Fu >> trail_count);
  const uint32_t minimum = kMinimumForTrailCount[trail_count];

  bool complete = true;
  int32_t consumed = 0;
  for (int32_t k = 1; k <= trail_count; ++k) {
    if (start + k >= src_len) {
      complete = false;
      break;
    }
    const uint8_t trail = static_cast<uint8_t>(src[start + k]);
    if ((trail & 0xC0) != 0x80) {
      complete = false;
      break;
    }
    value = (value << 6) | (trail & 0x3F);
    consumed = k;
  }

  *char_index = start + consumed;
  if (!complete || value < minimum || !IsValidCodepoint(value)) {
    *code_point = kUnicodeReplacementCharacter;
    return false;
  }
  *code_point = value;
  return true;
}

bool ReadUnicodeCharacter(const char16* src,
                          int32_t src_len,
                          int32_t* char_index,
                          uint32_t* code_point) {
  const int32_t i = *char_index;
  const uint32_t unit = static_cast<uint16_t>(src[i]);
  if (unit < 0xD800 || unit > 0xDFFF) {
    *code_point = unit;
    return true;
  }
  if (unit <= 0xDBFF && i + 1 < src_len) {
    const uint32_t trail = static_cast<uint16_t>(src[i + 1]);
    if (trail >= 0xDC00 && trail <= 0xDFFF) {
      *code_point = 0x10000 + ((unit - 0xD800) << 10) + (trail - 0xDC00);
      *char_index = i + 1;
      return true;
    }
  }
  // A lone trail, a lead at the end, or a lead not followed by a trail.
  *code_point = kUnicodeReplacementCharacter;
  return false;
}

size_t WriteUnicodeCharacter(uint32_t code_point, std::string* output) {
  if (!IsValidCodepoint(code_point))
    code_point = kUnicodeReplacementCharacter;
  if (code_point < 0x80) {
    output->push_back(static_cast<char>(code_point));
    return 1;
  }
  if (code_point < 0x800) {
    output->push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    output->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    return 2;
  }
  if (code_point < 0x10000) {
    output->push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    output->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    output->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
    return 3;
  }
  output->push_back(static_cast<char>(0xF0 | (code_point >> 18)));
  output->push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
  output->push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
  output->push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  return 4;
}

size_t WriteUnicodeCharacter(uint32_t code_point, string16* output) {
  if (!IsValidCodepoint(code_point))
    code_point = kUnicodeReplacementCharacter;
  if (code_point < 0x10000) {
    output->push_back(static_cast<char16>(code_point));
    return 1;
  }
  code_point -= 0x10000;
  output->push_back(static_cast<char16>(0xD800 + (code_point >> 10)));
  output->push_back(static_cast<char16>(0xDC00 + (code_point & 0x3FF)));
  return 2;
}

template <typename CHAR>
void PrepareForUTF8Output(const CHAR* src,
                          size_t src_len,
                          std::string* output) {
  output->clear();
  if (src_len == 0)
    return;
  typedef typename std::make_unsigned<CHAR>::type UCHAR;
  if (static_cast<UCHAR>(src[0]) < 0x80) {
    // Assume that the entire input will be ASCII.
    output->reserve(src_len);
  } else {
    // Assume that the entire input is non-ASCII, 3 bytes per character.
    output->reserve(src_len * 3);
  }
}

template void PrepareForUTF8Output(const char16*, size_t, std::string*);
template void PrepareForUTF8Output(const char*, size_t, std::string*);

template <typename STRING>
void PrepareForUTF16Output(const char* src, size_t src_len, STRING* output) {
  output->clear();
  if (src_len == 0)
    return;
  if (static_cast<unsigned char>(src[0]) < 0x80) {
    // Assume the input is all ASCII: one unit per byte.
    output->reserve(src_len);
  } else {
    // Otherwise assume at least two bytes per unit.
    output->reserve(src_len / 2);
  }
}

template void PrepareForUTF16Output(const char*, size_t, string16*);

}  // namespace base
