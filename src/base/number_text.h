// Numbers and text both ways: reading a leading number literal the way the settings and
// version texts expect (the rest ignored), and writing decimal and hexadecimal digits.
#pragma once

#include <cstdint>

#include "base/types.h"

namespace launcher {

// The value of the number literal at the start of the text. Blanks, tabs and line feeds are
// ignored anywhere; then an optional sign and a decimal number with optional fraction and
// exponent (E or D), or an integer after "&H" (hexadecimal) or "&O" (octal). Reading stops at
// the first character that cannot continue the literal; a text without one reads as 0.
// Hexadecimal and octal literals of up to 16 bits are 16-bit signed values (&HFFFF is -1), of
// up to 32 bits 32-bit signed values, as the language these files come from reads them.
double LeadingNumber(TextView text);

// The value rounded to the nearest 32-bit integer, halves to even; a value outside the range
// (or not a number) raises error 6, "Overflow", with the given source.
std::int32_t RoundToInt32(double value, TextView source);

// Both steps: the leading number of the text as a 32-bit integer.
std::int32_t LeadingInt32(TextView text, TextView source);

// The value's decimal digits, with a minus sign when negative ("-5", "0", "1024").
Text DecimalText(std::int64_t value);

// Upper-case hexadecimal digits, for every writer of hex text (wire fields, percent-encoding,
// language keys, log lines).
inline constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr char16_t HexDigit(unsigned nibble) {
  return static_cast<char16_t>(kHexDigits[nibble & 0xF]);
}
// The value in exactly `digits` hex digits (leading zeros kept, higher digits dropped); with
// `digits` 0, in as few as it takes ("0" for zero).
Text HexText(std::uint32_t value, int digits = 0);
// The value of one hexadecimal digit of either case, -1 for any other character.
int HexDigitValue(char16_t c);

}  // namespace launcher
