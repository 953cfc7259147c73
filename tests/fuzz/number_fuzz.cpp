// Fuzzes the leading-number reader (LeadingNumber, LeadingInt32). Input layout: byte 0 bit 0
// chooses the text's form: clear, every further byte is one character (digits, signs and "&H"
// come up often); set, the rest is UTF-16LE units.
//
// Checked on every input:
// - LeadingNumber never gives NaN, and LeadingInt32 either returns the rounded reading or raises
//   error 6 (Overflow) from the source it was given;
// - a plain decimal integer within the 32-bit range reads as itself;
// - "&H" followed by one to eight hexadecimal digits reads as the two's-complement value of
//   16 bits (up to four digits) or 32 bits.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/error.h"
#include "base/number_text.h"

namespace {

using launcher::LauncherError;
using launcher::Text;

[[noreturn]] void Fail(const char* what, const Text& text) {
  std::fprintf(stderr, "number_fuzz: %s (%zu units:", what, text.size());
  for (char16_t c : text) std::fprintf(stderr, " %04X", static_cast<unsigned>(c));
  std::fprintf(stderr, ")\n");
  std::abort();
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// The value of a text that is nothing but an optional sign and decimal digits, when it lies in
// the 32-bit range.
std::optional<std::int64_t> PlainDecimal(const Text& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - u'0');
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > 2147483647LL) return std::nullopt;
  return value;
}

// The reading of "&H" + one to eight hexadecimal digits and nothing else.
std::optional<std::int64_t> PlainHex(const Text& text) {
  if (text.size() < 3 || text.size() > 10 || text[0] != u'&' ||
      (text[1] != u'H' && text[1] != u'h'))
    return std::nullopt;
  std::int64_t value = 0;
  for (std::size_t i = 2; i < text.size(); ++i) {
    const int d = HexDigit(text[i]);
    if (d < 0) return std::nullopt;
    value = value * 16 + d;
  }
  if (value <= 0xFFFF) return value > 0x7FFF ? value - 0x10000 : value;
  return value > 0x7FFFFFFF ? value - 0x100000000LL : value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) return 0;
  Text text;
  if (data[0] & 1) {
    text.resize((size - 1) / 2);
    std::memcpy(text.data(), data + 1, text.size() * 2);
  } else {
    text.assign(data + 1, data + size);
  }

  const double number = launcher::LeadingNumber(text);
  if (std::isnan(number)) Fail("LeadingNumber gave NaN", text);

  std::optional<std::int32_t> rounded;
  try {
    rounded = launcher::LeadingInt32(text, u"number_fuzz");
  } catch (const LauncherError& e) {
    if (e.Number() != launcher::kErrOverflow) Fail("LeadingInt32 raised an error but 6", text);
    if (e.Source() != u"number_fuzz") Fail("error 6 without the caller's source", text);
    if (std::nearbyint(number) >= -2147483648.0 && std::nearbyint(number) <= 2147483647.0)
      Fail("error 6 for a number within the 32-bit range", text);
  }
  if (rounded && static_cast<double>(*rounded) != std::nearbyint(number))
    Fail("LeadingInt32 differs from the rounded LeadingNumber", text);

  if (const auto plain = PlainDecimal(text)) {
    if (number != static_cast<double>(*plain))
      Fail("a plain integer reads as something else", text);
    if (!rounded || *rounded != *plain) Fail("LeadingInt32 of a plain integer is not itself", text);
  }
  if (const auto hex = PlainHex(text)) {
    if (!rounded || *rounded != *hex) Fail("an &H literal reads wrong", text);
  }
  return 0;
}
