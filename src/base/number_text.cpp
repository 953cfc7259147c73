/*
 * Reads number literals from settings and version texts, and writes numbers as decimal and hex
 * digits. LeadingNumber strips every blank first. It then either hands an &H or &O literal to
 * RadixLiteral or gathers an ASCII decimal literal for std::from_chars. RoundToInt32 narrows the
 * result, and LeadingInt32 chains the two.
 */
#include "base/number_text.h"

#include <charconv>
#include <cmath>
#include <string>

#include "base/error.h"

namespace launcher {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int DigitValue(char16_t c, int base) {
  const int v = HexDigitValue(c);
  // HexDigitValue knows 0 to F, so a digit too large for the base reads as -1: '8' ends an octal
  // literal.
  return v < base ? v : -1;
}

// The text without its blanks: they are ignored anywhere, even inside the literal.
std::u16string WithoutBlanks(TextView text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (!IsBlank(c)) out.push_back(c);
  }
  return out;
}

double RadixLiteral(const std::u16string& s, std::size_t i, int base) {
  double value = 0;
  std::size_t digits = 0;
  for (; i < s.size(); ++i) {
    const int d = DigitValue(s[i], base);
    if (d < 0) break;
    value = value * base + d;
    ++digits;
  }
  if (digits == 0) return 0;
  // Literals that fit 16 or 32 bits are two's-complement values of that width.
  if (value <= 0xFFFF) return value > 0x7FFF ? value - 65536.0 : value;
  if (value <= 4294967295.0) return value > 2147483647.0 ? value - 4294967296.0 : value;
  return value;
}

}  // namespace

double LeadingNumber(TextView text) {
  const std::u16string s = WithoutBlanks(text);
  if (s.size() >= 2 && s[0] == u'&') {
    if (s[1] == u'H' || s[1] == u'h') return RadixLiteral(s, 2, 16);
    if (s[1] == u'O' || s[1] == u'o') return RadixLiteral(s, 2, 8);
    // An '&' followed by any other letter reads as 0, not as a decimal number.
    return 0;
  }
  // Collect the longest decimal literal as ASCII; "D" is an exponent letter too.
  std::string literal;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) literal.push_back(static_cast<char>(s[i++]));
  std::size_t mantissa_digits = 0;
  while (i < s.size() && IsDigit(s[i]))
    literal.push_back(static_cast<char>(s[i++])), ++mantissa_digits;
  if (i < s.size() && s[i] == u'.') {
    literal.push_back('.');
    ++i;
    while (i < s.size() && IsDigit(s[i]))
      literal.push_back(static_cast<char>(s[i++])), ++mantissa_digits;
  }
  // A sign or a dot alone, as "-" or ".", has no digits and reads as 0; "-.5" reads as -0.5.
  if (mantissa_digits == 0) return 0;
  // D is written as e because from_chars knows only e, so "1D3" reads as 1000.
  if (i < s.size() && (s[i] == u'E' || s[i] == u'e' || s[i] == u'D' || s[i] == u'd')) {
    std::size_t j = i + 1;
    std::string exponent = "e";
    if (j < s.size() && (s[j] == u'+' || s[j] == u'-'))
      exponent.push_back(static_cast<char>(s[j++]));
    std::size_t exponent_digits = 0;
    while (j < s.size() && IsDigit(s[j]))
      exponent.push_back(static_cast<char>(s[j++])), ++exponent_digits;
    if (exponent_digits > 0) literal += exponent;  // "1E" alone ends before the letter
  }
  // from_chars rejects a leading '+', so it is skipped here.
  const char* begin = literal.data() + (literal[0] == '+' ? 1 : 0);
  double value = 0;
  const auto [end, error] = std::from_chars(begin, literal.data() + literal.size(), value);
  // "1E400" gives HUGE_VAL, "-1E400" -HUGE_VAL, "1E-400" 0.
  if (error == std::errc::result_out_of_range) {
    // Too large or too small for a double: infinity keeps its sign, tiny values read as 0.
    const bool negative = literal[0] == '-';
    const auto e = literal.find('e');
    const bool huge = e == std::string::npos || literal[e + 1] != '-';
    return huge ? (negative ? -HUGE_VAL : HUGE_VAL) : 0.0;
  }
  (void)end;
  return value;
}

std::int32_t RoundToInt32(double value, TextView source) {
  const double rounded = std::nearbyint(value);  // the default rounding mode: halves to even
  // 2.5 rounds to 2 and 3.5 to 4; NaN fails both comparisons and so raises as well.
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
    throw LauncherError(kErrOverflow, u"Overflow", Text(source));
  }
  return static_cast<std::int32_t>(rounded);
}

std::int32_t LeadingInt32(TextView text, TextView source) {
  return RoundToInt32(LeadingNumber(text), source);
}

Text DecimalText(std::int64_t value) {
  char digits[24];
  // 24 chars leave room for the sign and the 19 digits of any 64-bit value.
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  return Text(digits, end);
}

Text HexText(std::uint32_t value, int digits) {
  // With digits 0, the nibbles are counted: 0x1A3 gives 3 digits, zero gives 1.
  if (digits <= 0) {
    digits = 1;
    for (std::uint32_t rest = value >> 4; rest != 0; rest >>= 4) ++digits;
  }
  Text text(static_cast<std::size_t>(digits), u'0');
  // Filled from the right, one nibble per step: with digits 2, 0x1A3 gives "A3", and the high
  // digit is dropped.
  for (auto i = text.size(); i-- > 0; value >>= 4) text[i] = HexDigit(value);
  return text;
}

int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace launcher
