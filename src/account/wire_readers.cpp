/*
 * Decodes little-endian integers and text from a byte array at a given index. Each read first has
 * CheckRange confirm that the whole span lies inside the array; otherwise it raises error 9 with
 * the reader's name. Text is taken either as raw UTF-16LE pairs or through the code page of a
 * locale identifier, which CodePageOfLocale finds.
 */
#include "account/wire_readers.h"

#include "account/wire_errors.h"
#include "base/error.h"
#include "platform/code_page.h"
#include "platform/system_locale.h"

namespace launcher {

namespace {

// Checks in 64 bits so that no index near the 32-bit limit can wrap into range.
void CheckRange(const Bytes& bytes, std::int32_t index, std::int64_t width,
                const char16_t* source) {
  if (index < 0 || width < 0 ||
      static_cast<std::int64_t>(index) + width > static_cast<std::int64_t>(bytes.size())) {
    throw LauncherError(kErrSubscriptOutOfRange, u"Subscript out of range.", source);
  }
}

}  // namespace

std::int16_t GetInt16At(const Bytes& bytes, std::int32_t index) {
  CheckRange(bytes, index, 2, u"mMain.GetInt16At");
  const auto i = static_cast<std::size_t>(index);
  // Both bytes are combined unsigned, and then the top bit becomes the sign: bytes FF FF give -1,
  // while GetUInt16At gives 65535 for the same pair.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
}

std::int32_t GetUInt16At(const Bytes& bytes, std::int32_t index) {
  CheckRange(bytes, index, 2, u"mMain.GetUInt16At");
  const auto i = static_cast<std::size_t>(index);
  return bytes[i] + 256 * bytes[i + 1];
}

std::int32_t GetInt32At(const Bytes& bytes, std::int32_t index) {
  CheckRange(bytes, index, 4, u"mMain.GetInt32At");
  const auto i = static_cast<std::size_t>(index);
  const std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) |
                          (static_cast<std::uint32_t>(bytes[i + 1]) << 8) |
                          (static_cast<std::uint32_t>(bytes[i + 2]) << 16) |
                          (static_cast<std::uint32_t>(bytes[i + 3]) << 24);
  return static_cast<std::int32_t>(v);
}

Text GetRawTextAt(const Bytes& bytes, std::int32_t index, std::int32_t count) {
  CheckRange(bytes, index, count, u"mMain.GetRawTextAt");
  // An odd count leaves its last byte unread: a count of 5 gives 2 code units.
  Text text(static_cast<std::size_t>(count) / 2, u'\0');
  const auto base = static_cast<std::size_t>(index);
  for (std::size_t k = 0; k < text.size(); ++k) {
    text[k] = static_cast<char16_t>(bytes[base + 2 * k] | (bytes[base + 2 * k + 1] << 8));
  }
  return text;
}

Text GetLocaleTextAt(const Bytes& bytes, std::int32_t index, std::int32_t count,
                     std::int32_t clientLocale) {
  CheckRange(bytes, index, count, u"mMain.GetLocaleTextAt");
  // An empty field returns at once, without looking up a code page.
  if (count == 0) return {};
  const std::uint32_t codePage = CodePageOfLocale(clientLocale);
  const std::uint8_t* src = bytes.data() + index;
  // The first call, with no buffer, only measures how many code units are needed; a result of 0 or
  // less gives empty text instead of raising.
  const std::int32_t units = platform::MultiByteToWideChar(codePage, 0, src, count, nullptr, 0);
  if (units <= 0) return {};
  Text text(static_cast<std::size_t>(units), u'\0');
  const std::int32_t written =
      platform::MultiByteToWideChar(codePage, 0, src, count, text.data(), units);
  text.resize(static_cast<std::size_t>(written > 0 ? written : 0));
  return text;
}

std::uint32_t CodePageOfLocale(std::int32_t clientLocale) {
  // Only the low 16 bits are passed, so 0x10804 is looked up as 0x0804 (2052).
  return platform::AnsiCodePageForLcid(static_cast<std::uint16_t>(clientLocale & 0xFFFF));
}

}  // namespace launcher
