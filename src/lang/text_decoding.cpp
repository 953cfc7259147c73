/*
 * Converts bytes to text and text to bytes, choosing a converter for each call: the support
 * library's Unicode and GB18030 converters, the system's code-page converters, or plain UTF-16LE
 * unpacking. Both decoders test the leading bytes first and the code page only after that, and
 * both strip one leading U+FEFF from the result. Every converter is driven in two passes: a null
 * destination asks for the count, then the conversion fills a buffer of exactly that size.
 */
#include "lang/text_decoding.h"

#include <limits>
#include <string>

#include "base/error.h"
#include "base/number_text.h"
#include "platform/code_page.h"
#include "support/kvlapi.h"

namespace launcher {

namespace {

// Larger sizes cannot be passed as the converters' signed 32-bit counts.
constexpr std::size_t kMaxUnits = std::numeric_limits<std::int32_t>::max();

// The support library's identifiers for the code pages it converts itself.
std::int32_t EncodingIdOf(std::uint32_t codePage) {
  // A code page not listed here gives 0, which sends EncodeText to the system converter.
  switch (codePage) {
    case 65001: return KVL_ENC_UTF8;
    case 1201: return KVL_ENC_UTF16BE;
    case 12000: return KVL_ENC_UTF32LE;
    case 12001: return KVL_ENC_UTF32BE;
    case 54936: return KVL_ENC_GB18030;
    default: return 0;
  }
}

// The two-pass conversion: ask for the count with a null destination, then convert into
// exactly that many units (the text starts as spaces, the bytes as zeros). The result keeps
// the asked count whatever the second call returns.
template <typename Convert>
Text TwoPassText(Convert convert) {
  const std::int32_t count = convert(nullptr, 0);
  // A count of zero or less, the converters' failure, gives the empty result.
  if (count <= 0) return {};
  Text text(static_cast<std::size_t>(count), u' ');
  convert(text.data(), count);
  return text;
}

template <typename Convert>
Bytes TwoPassBytes(Convert convert) {
  const std::int32_t count = convert(nullptr, 0);
  if (count <= 0) return {};
  Bytes bytes(static_cast<std::size_t>(count), 0);
  convert(bytes.data(), count);
  return bytes;
}

Text Utf16LeAsItStands(const Bytes& bytes) {
  // Integer division drops an odd last byte: five bytes give two units.
  Text text(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return text;
}

Text WithLibrary(kvl_utf_to_utf16_fn convert, const Bytes& bytes) {
  const auto n = static_cast<std::int32_t>(bytes.size());
  return TwoPassText([&](char16_t* dst, std::int32_t capacity) {
    return convert(bytes.data(), n, dst, capacity);
  });
}

Text WithSystem(std::uint32_t codePage, const Bytes& bytes) {
  const auto n = static_cast<std::int32_t>(bytes.size());
  return TwoPassText([&](char16_t* dst, std::int32_t capacity) {
    return platform::MultiByteToWideChar(codePage, 0, bytes.data(), n, dst, capacity);
  });
}

Text Gb18030WithLibrary(const Bytes& bytes) {
  const KvlApi& kvl = Kvl();
  const auto n = static_cast<std::int32_t>(bytes.size());
  return TwoPassText([&](char16_t* dst, std::int32_t capacity) {
    const std::int32_t code = kvl.cpMakeTrCode(KVL_ENC_GB18030, KVL_ENC_UTF16LE);
    return kvl.cpConvertEncoding(code, bytes.data(), n, dst, capacity);
  });
}

Text WithoutLeadingMark(Text text) {
  if (!text.empty() && text.front() == u'\xFEFF') text.erase(0, 1);
  return text;
}

bool BeginsWith(const Bytes& bytes, std::initializer_list<std::uint8_t> mark) {
  if (bytes.size() < mark.size()) return false;
  std::size_t i = 0;
  for (std::uint8_t b : mark) {
    if (bytes[i++] != b) return false;
  }
  return true;
}

}  // namespace

Text DecodeText(const Bytes& bytes, std::uint32_t codePage) {
  if (bytes.empty() || bytes.size() > kMaxUnits) return {};
  Text text;
  // Order matters: FF FE 00 00 also begins with the UTF-16LE mark FF FE, so the UTF-32 test must
  // come first.
  if (BeginsWith(bytes, {0xFF, 0xFE, 0x00, 0x00})) {
    text = WithLibrary(Kvl().UTF32ToUTF16, bytes);
  } else if (BeginsWith(bytes, {0x00, 0x00, 0xFE, 0xFF})) {
    text = WithLibrary(Kvl().UTF32BEToUTF16, bytes);
  } else if (BeginsWith(bytes, {0xEF, 0xBB, 0xBF})) {
    text = WithLibrary(Kvl().UTF8ToUTF16, bytes);
  } else if (BeginsWith(bytes, {0xFF, 0xFE})) {
    // The mark stays in the unpacked text as U+FEFF and is removed by WithoutLeadingMark at the
    // end.
    text = Utf16LeAsItStands(bytes);
  } else if (BeginsWith(bytes, {0xFE, 0xFF})) {
    text = WithLibrary(Kvl().UTF16BEToUTF16, bytes);
  } else if (bytes.size() >= 2 && bytes[1] == 0x00) {
    text = Utf16LeAsItStands(bytes);
  } else if (codePage == platform::kCpGb18030) {
    text = Gb18030WithLibrary(bytes);
  } else {
    text = WithSystem(codePage, bytes);
  }
  return WithoutLeadingMark(std::move(text));
}

Text DecodeTextBasic(const Bytes& bytes, std::uint32_t codePage) {
  if (bytes.empty() || bytes.size() > kMaxUnits) return {};
  Text text;
  if (BeginsWith(bytes, {0xEF, 0xBB, 0xBF})) {
    // The system converter turns the UTF-8 mark into U+FEFF, which the last step strips.
    text = WithSystem(platform::kCpUtf8, bytes);
  } else if (BeginsWith(bytes, {0xFF, 0xFE}) || BeginsWith(bytes, {0xFE, 0xFF}) ||
             (bytes.size() >= 2 && bytes[1] == 0x00)) {
    text = Utf16LeAsItStands(bytes);
  } else {
    text = WithSystem(codePage, bytes);
  }
  return WithoutLeadingMark(std::move(text));
}

Bytes EncodeText(TextView text, std::uint32_t codePage) {
  if (text.empty()) return {};
  // The check follows the empty test and comes before any conversion, so an oversized text raises
  // instead of being cut short.
  if (text.size() > kMaxUnits) {
    throw LauncherError(kErrInvalidArgument,
                        u"The text is too long to encode: more than 2147483647 code units.",
                        u"mLang.EncodeText");
  }
  const auto n = static_cast<std::int32_t>(text.size());
  Bytes bytes;
  if (const std::int32_t id = EncodingIdOf(codePage); id != 0) {
    const KvlApi& kvl = Kvl();
    bytes = TwoPassBytes([&](std::uint8_t* dst, std::int32_t capacity) {
      // The conversion code is made inside the callback, so it is requested again on each of the
      // two passes.
      const std::int32_t code = kvl.cpMakeTrCode(KVL_ENC_UTF16LE, id);
      return kvl.cpConvertEncoding(code, text.data(), n, dst, capacity);
    });
  } else {
    bytes = TwoPassBytes([&](std::uint8_t* dst, std::int32_t capacity) {
      return platform::WideCharToMultiByte(codePage, 0, text.data(), n, dst, capacity);
    });
  }
  // Empty bytes can only mean failure here, because the empty text has already returned above.
  if (bytes.empty()) {
    throw LauncherError(kErrInvalidArgument,
                        u"The text cannot be encoded in code page " + DecimalText(codePage) + u".",
                        u"mLang.EncodeText");
  }
  return bytes;
}

Bytes TextToRawBytes(TextView text) {
  // Each unit becomes its low byte, then its high byte: U+4E2D gives 2D 4E.
  Bytes bytes(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
  }
  return bytes;
}

}  // namespace launcher
