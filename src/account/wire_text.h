// Text and digest conversions of the wire protocol (module mMain).
#pragma once

#include <cstdint>

#include "base/types.h"

namespace launcher {

// Request text on the wire: GB18030 (code page 54936), no mark, no terminator; the empty text
// gives no bytes.
Bytes ToWireBytes(TextView text);

// The UTF-16 code units of a NUL-terminated text, two bytes each, low byte first, without the
// terminator; a null pointer gives no bytes.
Bytes WideZToBytes(const char16_t* text);

// 64 upper-case hex digits of the SHA-256 of the bytes, computed by the support library; the
// empty text (not the digest of empty input) when there are no bytes.
Text Sha256Hex(const Bytes& bytes);

// The password digest the requests carry: Sha256Hex of the password's wire bytes, so an empty
// password gives the empty text.
Text PasswordDigest(TextView password);

}  // namespace launcher
