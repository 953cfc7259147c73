/*
 * Converts request text into the bytes and digests the protocol carries: a password goes to
 * GB18030 bytes, then through the support library's SHA-256, then to hex text. Wide NUL-terminated
 * text becomes little-endian byte pairs.
 */
#include "account/wire_text.h"

#include "account/hex_encoding.h"
#include "lang/text_decoding.h"
#include "platform/code_page.h"
#include "support/kvlapi.h"

namespace launcher {

Bytes ToWireBytes(TextView text) { return EncodeText(text, platform::kCpGb18030); }

Bytes WideZToBytes(const char16_t* text) {
  Bytes out;
  if (text == nullptr) return out;
  for (const char16_t* p = text; *p != u'\0'; ++p) {
    // Low byte first: the unit 0x4E2D gives 0x2D, then 0x4E.
    out.push_back(static_cast<std::uint8_t>(*p & 0xFF));
    out.push_back(static_cast<std::uint8_t>(*p >> 8));
  }
  return out;
}

Text Sha256Hex(const Bytes& bytes) {
  if (bytes.empty()) return {};
  const auto digest = KvlSha256(bytes);
  return HexBytes(Bytes(digest.begin(), digest.end()));
}

Text PasswordDigest(TextView password) { return Sha256Hex(ToWireBytes(password)); }

}  // namespace launcher
