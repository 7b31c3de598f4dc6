#ifndef BASE_STRINGS_STRING_NUMBER_CONVERSIONS_H_
#define BASE_STRINGS_STRING_NUMBER_CONVERSIONS_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "base/strings/string16.h"
#include "base/strings/string_piece.h"

namespace base {

// Number to text ------------------------------------------------------------

std::string IntToString(int value);
string16 IntToString16(int value);

std::string UintToString(unsigned int value);
string16 UintToString16(unsigned int value);

std::string Int64ToString(int64_t value);
string16 Int64ToString16(int64_t value);

std::string Uint64ToString(uint64_t value);
string16 Uint64ToString16(uint64_t value);

std::string SizeTToString(size_t value);

// Shortest text that reads back as the same double: ".5", "-0", "100000",
// "1e+06", "1e-05", "Infinity", "NaN". Meant for display; "Infinity" and
// "NaN" are not valid JSON.
std::string DoubleToString(double value);

// Text to number ------------------------------------------------------------
//
// Each function stores its best effort in |*output| and returns true only
// when the whole input was a valid number in range:
//  - leading whitespace makes the result false, but parsing goes on past it;
//  - a leading '+' is accepted; a '-' gives 0 and false for unsigned types;
//  - the first character that is not a digit ends parsing (false), keeping
//    the value read so far;
//  - out-of-range input stores the type's maximum or minimum (false);
//  - empty input stores 0 (false).
// The hexadecimal forms accept an optional "0x"/"0X" prefix after the sign.

bool StringToInt(StringPiece input, int* output);
bool StringToInt(StringPiece16 input, int* output);

bool StringToUint(StringPiece input, unsigned int* output);
bool StringToUint(StringPiece16 input, unsigned int* output);

bool StringToInt64(StringPiece input, int64_t* output);
bool StringToInt64(StringPiece16 input, int64_t* output);

bool StringToUint64(StringPiece input, uint64_t* output);
bool StringToUint64(StringPiece16 input, uint64_t* output);

bool StringToSizeT(StringPiece input, size_t* output);
bool StringToSizeT(StringPiece16 input, size_t* output);

bool HexStringToInt(StringPiece input, int32_t* output);
bool HexStringToInt(StringPiece16 input, int32_t* output);

bool HexStringToUInt(StringPiece input, uint32_t* output);
bool HexStringToUInt(StringPiece16 input, uint32_t* output);

bool HexStringToInt64(StringPiece input, int64_t* output);
bool HexStringToInt64(StringPiece16 input, int64_t* output);

bool HexStringToUInt64(StringPiece input, uint64_t* output);
bool HexStringToUInt64(StringPiece16 input, uint64_t* output);

// Converts decimal or hexadecimal floating-point text. The converted value
// is stored in every case; the result is true only when the whole text was
// consumed, it does not start with whitespace, and the value neither
// overflowed nor underflowed (subnormal results count as underflow). The
// wide form accepts only ASCII text.
bool StringToDouble(StringPiece input, double* output);
bool StringToDouble(StringPiece16 input, double* output);

// Bytes and hexadecimal text ------------------------------------------------

// Upper-case hexadecimal, two characters per byte, high nibble first.
std::string HexEncode(const void* bytes, size_t size);

// Appends one byte per pair of hexadecimal digits (either case) to |*output|.
// False for empty or odd-length input, or on the first non-digit pair (the
// bytes before it stay appended).
bool HexStringToBytes(StringPiece input, std::vector<uint8_t>* output);

}  // namespace base

#endif  // BASE_STRINGS_STRING_NUMBER_CONVERSIONS_H_
