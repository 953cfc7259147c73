// Fuzzes DecodeText, DecodeTextBasic and EncodeText. Input layout: byte 0 picks the code page
// (0, 936, 54936, 65001, 1252, 932), the rest is the buffer to decode.
//
// Checked on every input:
// - the system converter's sizing call gives exactly what its writing call writes;
// - no decoder makes more UTF-16 units than it was given bytes;
// - without a mark or a 00 second byte, both decoders go through the code page and agree
//   (54936 included: the support library and the system converter must read GB18030 alike);
// - the UTF-16 rules take the bytes as they stand: TextToRawBytes gives them back;
// - EncodeText never fails on a non-empty decoded text;
// - a text decoded from GB18030 or UTF-8 without U+FFFD encodes back to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/error.h"
#include "lang/text_decoding.h"
#include "platform/code_page.h"

namespace {

using launcher::Bytes;
using launcher::Text;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "decode_text_fuzz: %s\n", what);
  std::abort();
}

bool BeginsWith(const Bytes& b, std::initializer_list<std::uint8_t> mark) {
  if (b.size() < mark.size()) return false;
  std::size_t i = 0;
  for (std::uint8_t m : mark) {
    if (b[i++] != m) return false;
  }
  return true;
}

Bytes EncodeOrDie(const Text& text, std::uint32_t codePage) {
  try {
    return launcher::EncodeText(text, codePage);
  } catch (const launcher::LauncherError&) {
    if (!text.empty()) Fail("EncodeText failed on a non-empty decoded text");
    return {};
  }
}

void CheckSystemSizing(std::uint32_t codePage, const Bytes& bytes) {
  if (bytes.empty() || codePage == 54936) return;
  const auto n = static_cast<std::int32_t>(bytes.size());
  const std::int32_t count =
      launcher::platform::MultiByteToWideChar(codePage, 0, bytes.data(), n, nullptr, 0);
  std::vector<char16_t> out(static_cast<std::size_t>(count) + 1, u'\x5A5A');
  const std::int32_t written =
      launcher::platform::MultiByteToWideChar(codePage, 0, bytes.data(), n, out.data(), count);
  if (count > 0 && written != count) Fail("sizing and writing disagree");
  if (out[static_cast<std::size_t>(count)] != u'\x5A5A') Fail("written past the count");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::uint32_t kCodePages[] = {0, 936, 54936, 65001, 1252, 932};
  const std::uint32_t codePage = kCodePages[data[0] % 6];
  const Bytes bytes(data + 1, data + size);

  const Text text = launcher::DecodeText(bytes, codePage);
  const Text basic = launcher::DecodeTextBasic(bytes, codePage);
  if (text.size() > bytes.size() || basic.size() > bytes.size()) Fail("more units than bytes");
  CheckSystemSizing(codePage, bytes);

  const bool utf16Rule = BeginsWith(bytes, {0xFF, 0xFE}) || (bytes.size() >= 2 && bytes[1] == 0);
  const bool markRule = BeginsWith(bytes, {0xEF, 0xBB, 0xBF}) || BeginsWith(bytes, {0xFE, 0xFF});
  const bool utf32Rule =
      BeginsWith(bytes, {0xFF, 0xFE, 0x00, 0x00}) || BeginsWith(bytes, {0x00, 0x00, 0xFE, 0xFF});

  if (!utf16Rule && !markRule && text != basic) Fail("DecodeText and DecodeTextBasic disagree");

  if (utf16Rule && !utf32Rule) {
    Bytes expected(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() & ~1u));
    if (expected.size() >= 2 && expected[0] == 0xFF && expected[1] == 0xFE) {
      expected.erase(expected.begin(), expected.begin() + 2);
    }
    if (launcher::TextToRawBytes(text) != expected) Fail("UTF-16 bytes not taken as they stand");
  }

  const Bytes encoded = EncodeOrDie(text, codePage);
  EncodeOrDie(basic, codePage);

  const bool codePageRule = !utf16Rule && !markRule;
  if (codePageRule && (codePage == 54936 || codePage == 65001) &&
      text.find(u'\xFFFD') == Text::npos) {
    Bytes expected = bytes;
    // The leading U+FEFF the decoder removed is not written back.
    if (codePage == 54936 && BeginsWith(expected, {0x84, 0x31, 0x95, 0x33})) {
      expected.erase(expected.begin(), expected.begin() + 4);
    }
    if (encoded != expected) Fail("clean text does not encode back to its bytes");
  }
  return 0;
}
