// Bytes become text and text becomes bytes only here: file contents, HTTP replies and wire
// fields. Code page 0 is the system ANSI code page.
//
// The converters count in signed 32-bit units, so a buffer or text of more than 2^31 - 1 units
// is refused as a whole rather than cut short: the decoders return the empty text for it and
// EncodeText raises error 5. Nothing the program reads comes near that size.
#pragma once

#include <cstdint>

#include "base/types.h"

namespace launcher {

// Decodes by byte-order mark (UTF-32 LE/BE, UTF-8, UTF-16 LE/BE), takes a buffer whose second
// byte is 00 as UTF-16LE without a mark, and otherwise uses the code page: 54936 through the
// support library's GB18030 converter, every other code page through the system converter.
// A leading U+FEFF of the result is removed (one, not more). An odd last byte of UTF-16LE data
// is dropped. Malformed input is whatever the converters make of it (the code page's default
// character, U+FFFD for the Unicode forms and GB18030).
// Raises only when the support library cannot be loaded.
Text DecodeText(const Bytes& bytes, std::uint32_t codePage);

// Like DecodeText with the system converter only: a UTF-8 mark decodes as code page 65001;
// a buffer that begins FF FE or FE FF, or whose second byte is 00, is taken as UTF-16LE as it
// stands (FE FF data is not byte-swapped, and UTF-32 data lands here too); anything else uses
// the code page. A leading U+FEFF of the result is removed.
Text DecodeTextBasic(const Bytes& bytes, std::uint32_t codePage);

// Encodes without a byte-order mark or terminator. 65001, 1201, 12000, 12001 and 54936 go
// through the support library, every other code page through the system converter, where
// unmappable characters become "?". The empty text gives no bytes. A non-empty text that
// yields no bytes (an unknown code page) raises LauncherError 5 from "mLang.EncodeText".
Bytes EncodeText(TextView text, std::uint32_t codePage);

// The text's own UTF-16 code units, low byte first: twice as many bytes as units.
Bytes TextToRawBytes(TextView text);

}  // namespace launcher
