/*
 * Renders numbers and byte arrays as hex digit pairs and turns such text back into bytes. The word
 * and long renderers choose the byte order, and the field renderers put a count byte in front.
 * Range faults are raised as LauncherError with the numbered error and a source name.
 */
#include "account/hex_encoding.h"

#include "account/wire_errors.h"
#include "account/wire_text.h"
#include "base/error.h"
#include "base/number_text.h"

namespace launcher {

namespace {

void AppendByte(Text& out, std::uint8_t value) {
  // The high digit comes first: 0x3C gives "3C".
  out += HexDigit(value >> 4);
  out += HexDigit(value);
}

std::uint16_t WordValue(std::int32_t value, const char16_t* source) {
  if (value < -65536 || value > 65535) {
    throw LauncherError(kErrOverflow, u"Overflow: the value does not fit in 4 hex digits.", source);
  }
  // A negative value wraps once: -1 becomes 65535, so HexWordLE(-1) gives "FFFF", while 300 gives
  // "2C01".
  return static_cast<std::uint16_t>(value < 0 ? value + 65536 : value);
}


}  // namespace

Text HexByte(std::uint8_t value) {
  Text out;
  AppendByte(out, value);
  return out;
}

Text HexWordLE(std::int32_t value) {
  const std::uint16_t v = WordValue(value, u"mMain.HexWordLE");
  Text out;
  AppendByte(out, static_cast<std::uint8_t>(v & 0xFF));
  AppendByte(out, static_cast<std::uint8_t>(v >> 8));
  return out;
}

Text HexWordBE(std::int32_t value) {
  const std::uint16_t v = WordValue(value, u"mMain.HexWordBE");
  Text out;
  AppendByte(out, static_cast<std::uint8_t>(v >> 8));
  AppendByte(out, static_cast<std::uint8_t>(v & 0xFF));
  return out;
}

Text HexLongLE(std::int32_t value) {
  // The cast keeps the two's complement bits, and each shift's cast keeps one byte: -1 gives
  // "FFFFFFFF".
  const auto v = static_cast<std::uint32_t>(value);
  Text out;
  for (int shift = 0; shift < 32; shift += 8)
    AppendByte(out, static_cast<std::uint8_t>(v >> shift));
  return out;
}

Text HexLongBE(std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  Text out;
  for (int shift = 24; shift >= 0; shift -= 8)
    AppendByte(out, static_cast<std::uint8_t>(v >> shift));
  return out;
}

Text HexBytes(const Bytes& bytes, std::int32_t start, std::int32_t count) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  // Kept in 64 bits so that start + n cannot overflow; a negative count other than -1 fails the
  // check below.
  const std::int64_t n = count == -1 ? size - start : count;
  if (start < 0 || start > size || n < 0 || start + n > size) {
    throw LauncherError(kErrSubscriptOutOfRange, u"Subscript out of range.", u"mMain.HexBytes");
  }
  Text out;
  out.reserve(static_cast<std::size_t>(n) * 2);
  for (std::int64_t i = start; i < start + n; ++i) {
    AppendByte(out, bytes[static_cast<std::size_t>(i)]);
  }
  return out;
}

Text HexShortField(const Bytes& bytes) {
  if (bytes.size() > 255) {
    throw LauncherError(kErrOverflow, u"Overflow: a short field holds at most 255 bytes.",
                        u"mMain.HexShortField");
  }
  // The count byte comes first: the two bytes 0A FF give "020AFF".
  Text out = HexByte(static_cast<std::uint8_t>(bytes.size()));
  out += HexBytes(bytes);
  return out;
}

Text HexTextField(TextView text) { return HexShortField(ToWireBytes(text)); }

Bytes HexToBytes(TextView hex) {
  Bytes out(hex.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int high = HexDigitValue(hex[2 * i]);
    const int low = HexDigitValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) {
      throw LauncherError(kErrInvalidArgument,
                          u"The text holds a character that is not a hex digit.",
                          u"mMain.HexToBytes");
    }
    // The pair "FF" gives 15 * 16 + 15 = 255.
    out[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return out;
}

}  // namespace launcher
