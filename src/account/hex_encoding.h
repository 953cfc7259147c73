// Upper-case hex renderers and the hex-text form of request frames (module mMain). Requests are
// assembled as hex digit pairs field by field and turned into bytes once; the same renderers
// give the activity log's dumps and the fixed-width hex keys of the INI files.
#pragma once

#include <cstdint>

#include "base/types.h"

namespace launcher {

// 2 digits, zero-padded: 10 gives "0A".
Text HexByte(std::uint8_t value);

// A 16-bit value in 4 digits; a negative value counts as value + 65536 first. LE puts the low
// byte first (0x1234 gives "3412"), BE the high byte (gives "1234"). Anything outside -65536 to
// 65535 would need more digits and raises the overflow error 6.
Text HexWordLE(std::int32_t value);
Text HexWordBE(std::int32_t value);

// The 8 digits of the 32-bit two's complement: LE low byte first (7 gives "07000000"), BE high
// byte first (gives "00000007").
Text HexLongLE(std::int32_t value);
Text HexLongBE(std::int32_t value);

// HexByte of `count` bytes from `start` (-1: up to the last byte). A range outside the array
// raises error 9; a start at the end with count -1 or 0 gives the empty text.
Text HexBytes(const Bytes& bytes, std::int32_t start = 0, std::int32_t count = -1);

// A short field: the byte count, then the bytes. More than 255 bytes do not fit the count byte
// and raise the overflow error 6.
Text HexShortField(const Bytes& bytes);

// HexShortField of the text's wire bytes (GB18030).
Text HexTextField(TextView text);

// Byte i is the value of the digit pair at 2i, 2i+1; an odd last digit is ignored. A character
// that is not a hex digit raises the invalid-argument error 5: request texts are made only by
// the renderers above, so one would be a program fault, never something to send.
Bytes HexToBytes(TextView hex);

}  // namespace launcher
