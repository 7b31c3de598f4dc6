/*
 * Implements the UTF-8 and UTF-16 conversions. The bool forms copy all-ASCII input unit by unit
 * into a resized output. Other input goes through a Prepare helper, which clears and reserves the
 * output, and then through ConvertUnicode, which decodes one sequence per loop step and appends
 * each result. The value forms wrap the bool forms, and the Wide and UTF-16 names forward to one
 * another or just copy.
 */
#include "base/strings/utf_string_conversions.h"

#include <stdint.h>

#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversion_utils.h"

namespace base {

namespace {

// Decodes src code point by code point into output (which the caller has
// prepared); every invalid sequence becomes one U+FFFD. Returns false when a
// replacement was made.
template <typename SRC_CHAR, typename DEST_STRING>
bool ConvertUnicode(const SRC_CHAR* src, size_t src_len, DEST_STRING* output) {
  bool success = true;
  const int32_t src_len32 = static_cast<int32_t>(src_len);
  // ReadUnicodeCharacter leaves i on the last unit it consumed, so the loop's ++i lands on the
  // next sequence; for E2 82 AC followed by 'a', the read moves i from 0 to 2, and ++i then moves
  // it to 3.
  for (int32_t i = 0; i < src_len32; ++i) {
    uint32_t code_point;
    if (ReadUnicodeCharacter(src, src_len32, &i, &code_point)) {
      WriteUnicodeCharacter(code_point, output);
    } else {
      // Each failed read gives exactly one U+FFFD, however many units it consumed: F8 88 80 80 80
      // gives one, while C0 80 80 gives two because the stray 80 is a separate read.
      WriteUnicodeCharacter(kUnicodeReplacementCharacter, output);
      success = false;
    }
  }
  return success;
}

}  // namespace

bool UTF8ToUTF16(const char* src, size_t src_len, string16* output) {
  if (IsStringASCII(StringPiece(src, src_len))) {
    output->resize(src_len);
    for (size_t i = 0; i < src_len; ++i)
      (*output)[i] = static_cast<char16>(static_cast<unsigned char>(src[i]));
    return true;
  }
  // ConvertUnicode only appends, so the old contents are dropped by the clear inside
  // PrepareForUTF16Output; the reservation itself is just a size guess.
  PrepareForUTF16Output(src, src_len, output);
  return ConvertUnicode(src, src_len, output);
}

string16 UTF8ToUTF16(StringPiece utf8) {
  string16 ret;
  // Ignore the success flag of this call, it will do the best it can for
  // invalid input, which is what we want here.
  UTF8ToUTF16(utf8.data(), utf8.length(), &ret);
  return ret;
}

bool UTF8ToWide(const char* src, size_t src_len, std::wstring* output) {
  return UTF8ToUTF16(src, src_len, output);
}

std::wstring UTF8ToWide(StringPiece utf8) {
  return UTF8ToUTF16(utf8);
}

bool UTF16ToUTF8(const char16* src, size_t src_len, std::string* output) {
  if (IsStringASCII(StringPiece16(src, src_len))) {
    output->resize(src_len);
    for (size_t i = 0; i < src_len; ++i)
      (*output)[i] = static_cast<char>(src[i]);
    return true;
  }
  PrepareForUTF8Output(src, src_len, output);
  return ConvertUnicode(src, src_len, output);
}

std::string UTF16ToUTF8(StringPiece16 utf16) {
  std::string ret;
  UTF16ToUTF8(utf16.data(), utf16.length(), &ret);
  return ret;
}

bool WideToUTF8(const wchar_t* src, size_t src_len, std::string* output) {
  return UTF16ToUTF8(src, src_len, output);
}

std::string WideToUTF8(StringPiece16 wide) {
  return UTF16ToUTF8(wide);
}

bool WideToUTF16(const wchar_t* src, size_t src_len, string16* output) {
  output->assign(src, src_len);
  return true;
}

string16 WideToUTF16(StringPiece16 wide) {
  return wide.as_string();
}

bool UTF16ToWide(const char16* src, size_t src_len, std::wstring* output) {
  output->assign(src, src_len);
  return true;
}

std::wstring UTF16ToWide(StringPiece16 utf16) {
  return utf16.as_string();
}

string16 ASCIIToUTF16(StringPiece ascii) {
  // Each byte is cast through unsigned char, so 0xE9 becomes U+00E9 and not a sign-extended value.
  string16 result(ascii.size(), 0);
  for (size_t i = 0; i < ascii.size(); ++i)
    result[i] = static_cast<char16>(static_cast<unsigned char>(ascii[i]));
  return result;
}

std::string UTF16ToASCII(StringPiece16 utf16) {
  std::string result(utf16.size(), 0);
  for (size_t i = 0; i < utf16.size(); ++i)
    result[i] = static_cast<char>(utf16[i] & 0xFF);
  return result;
}

}  // namespace base
