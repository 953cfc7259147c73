// The leading-number reader and its rounding, as settings and version texts use them.
#include <gtest/gtest.h>

#include <cmath>

#include "base/error.h"
#include "base/number_text.h"
#include "base/utf.h"

namespace launcher {
namespace {

// Blanks inside the literal are skipped, the first other character ends it, and no digits gives 0.
// The exponent marker may be e or D, and a dangling exponent such as "1e+" is ignored. Hex gives
// &HFFFF as -1 and &H8000 as -32768, yet &H10000 as 65536; &o8 is 0 because 8 is not octal.
TEST(LeadingNumber, ReadsTheLiteralAtTheStart) {
  struct Case {
    Text text;
    double value;
  };
  const Case cases[] = {
      {u"", 0},          {u"abc", 0},        {u"2052", 2052},     {u"  20 52 ", 2052},
      {u"\t1\n0", 10},   {u"-7", -7},        {u"+7", 7},          {u"1.5", 1.5},
      {u".5", 0.5},      {u"1.", 1},         {u"-", 0},           {u".", 0},
      {u"1e3", 1000},    {u"1D3", 1000},     {u"2.5E-1", 0.25},   {u"1e", 1},
      {u"1e+", 1},       {u"12abc", 12},     {u"1.2.3", 1.2},     {u"x1", 0},
      {u"&H10", 16},     {u"&h1f", 31},      {u"&O17", 15},       {u"&o8", 0},
      {u"&HFFFF", -1},   {u"&H8000", -32768}, {u"&H7FFF", 32767},  {u"&H10000", 65536},
      {u"&HFFFFFFFF", -1}, {u"&H", 0},        {u"&X1", 0},         {u"& H 1 0", 16},
      {u"1\r", 1},  // a carriage return is not a blank: it ends the literal
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.value) << ToUtf8(c.text);
  // Out-of-range exponents are not errors here: too large gives infinity, too small underflows to
  // 0.
  EXPECT_TRUE(std::isinf(LeadingNumber(u"1e999")));
  EXPECT_EQ(LeadingNumber(u"1e-999"), 0);
}

TEST(LeadingInt32, RoundsHalvesToEvenAndRefusesOutOfRange) {
  struct Case {
    Text text;
    std::int32_t value;
  };
  // Halves round to the even neighbour before the range check, so 2147483647.4 fits but
  // 2147483647.5 rounds to 2147483648 and is refused.
  const Case cases[] = {
      {u"0.5", 0},   {u"1.5", 2},    {u"2.5", 2},   {u"-2.5", -2},  {u"2.51", 3},
      {u"2147483647", 2147483647},   {u"-2147483648", -2147483648},
      {u"2147483647.4", 2147483647}, {u"&HFFFFFFFF", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(LeadingInt32(c.text, u"test"), c.value) << ToUtf8(c.text);
  // Every value outside the int32 range, infinity and a nine-digit hex literal included, raises
  // number 6 with the given source.
  for (const Text t :
       {u"2147483648", u"2147483647.5", u"-2147483649", u"1e10", u"1e999", u"&H100000000"}) {
    try {
      LeadingInt32(t, u"fMain.LoadConfig");
      ADD_FAILURE() << ToUtf8(t) << " read without an error";
    } catch (const LauncherError& e) {
      EXPECT_EQ(e.Number(), 6);
      EXPECT_EQ(e.Source(), u"fMain.LoadConfig");
    }
  }
}

TEST(NumberDigits, WriteDecimalAndHexAndReadHexDigits) {
  EXPECT_EQ(DecimalText(0), u"0");
  EXPECT_EQ(DecimalText(-5), u"-5");
  EXPECT_EQ(DecimalText(INT64_MIN), u"-9223372036854775808");
  EXPECT_EQ(DecimalText(INT64_MAX), u"9223372036854775807");
  struct Case {
    std::uint32_t value;
    int digits;
    Text text;
  };
  // Digits are upper case. A nonzero count pads with zeros or keeps only the low digits (0xABCDE
  // in 4 gives BCDE); 0 writes as many digits as needed.
  const Case cases[] = {
      {0, 0, u"0"},           {0x1F, 0, u"1F"},       {0xFFFFFFFF, 0, u"FFFFFFFF"},
      {0x0804, 4, u"0804"},   {0xABCDE, 4, u"BCDE"},  {0x8007274D, 8, u"8007274D"},
  };
  for (const auto& c : cases) EXPECT_EQ(HexText(c.value, c.digits), c.text) << c.value;
  const Text digits = u"0123456789abcdefABCDEF";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // Upper-case letters sit 6 places after the lower-case ones in the string, so index i expects
    // i below 16 and i-6 from 16 on.
    EXPECT_EQ(HexDigitValue(digits[i]), i < 16 ? static_cast<int>(i) : static_cast<int>(i) - 6);
  }
  for (const char16_t c : {u'g', u'G', u'/', u':', u'@', u'`', u'\uFF10'})
    EXPECT_EQ(HexDigitValue(c), -1);
}

}  // namespace
}  // namespace launcher
