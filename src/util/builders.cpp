/*
 * Implements two builders that collect pieces and join them only when asked for a result.
 * CArrayBuilder keeps copies of byte chunks with a running count and byte total, and
 * CStringBuilder keeps text parts with a count. Both keep their counts and sizes within the 32-bit
 * range and raise a LauncherError that names the method rather than wrap. Text turned into bytes
 * is UTF-16LE, except through ToAnsiArrayByCP, which converts with the given code page.
 */
#include "util/builders.h"

#include <cstring>
#include <limits>

#include "base/error.h"
#include "platform/code_page.h"
#include "platform/system_locale.h"

namespace launcher {

namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

[[noreturn]] void RaiseOverflow(const char16_t* source) {
  throw LauncherError(kErrOverflow, u"Overflow", source);
}

[[noreturn]] void RaiseInvalidArgument(const char16_t* source) {
  throw LauncherError(kErrInvalidArgument, u"Invalid procedure call or argument", source);
}

}  // namespace

CArrayBuilder& CArrayBuilder::Append(const Bytes& bytes, std::int32_t length) {
  // A length of -1 means the whole vector. Any other length of 0 or less appends nothing.
  if (length == -1) {
    if (bytes.size() > static_cast<std::size_t>(kInt32Max)) RaiseOverflow(u"CArrayBuilder.Append");
    length = static_cast<std::int32_t>(bytes.size());
  }
  if (length <= 0) return *this;
  // Copying past the end would read foreign memory; the caller gets a clear error instead.
  if (static_cast<std::size_t>(length) > bytes.size()) {
    RaiseInvalidArgument(u"CArrayBuilder.Append");
  }
  // The check is written as total_ > max - length so that it cannot overflow itself. For example,
  // with total_ at max - 10, a length of 11 raises.
  if (count_ == kInt32Max || total_ > kInt32Max - length) RaiseOverflow(u"CArrayBuilder.Append");
  // Only the first length bytes are copied, so the caller's vector may change or go away
  // afterwards.
  chunks_.push_back(Chunk{Bytes(bytes.begin(), bytes.begin() + length), length});
  ++count_;
  total_ += length;
  return *this;
}

Bytes CArrayBuilder::ToArray() const {
  if (total_ == 0) return {};
  // The chunk lengths add up to total_, so the copies fill out exactly.
  Bytes out(static_cast<std::size_t>(total_));
  std::size_t at = 0;
  for (const Chunk& chunk : chunks_) {
    std::memcpy(out.data() + at, chunk.data.data(), static_cast<std::size_t>(chunk.length));
    at += static_cast<std::size_t>(chunk.length);
  }
  return out;
}

Text CArrayBuilder::ToString() const {
  const Bytes bytes = ToArray();
  // Byte pairs become little-endian UTF-16 units, and an odd last byte is dropped: 5 bytes give 2
  // units.
  Text text(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  }
  return text;
}

void CArrayBuilder::Reset() {
  chunks_.clear();
  count_ = 0;
  total_ = 0;
}

void CStringBuilder::AddPart(Text part) {
  if (count_ == kInt32Max) RaiseOverflow(u"CStringBuilder.Append");
  parts_.push_back(std::move(part));
  ++count_;
}

CStringBuilder& CStringBuilder::Append(TextView text) {
  AddPart(Text(text));
  return *this;
}

CStringBuilder& CStringBuilder::AppendLine(TextView text) {
  AddPart(Text(text));
  // The text and its CR LF are two parts, so each AppendLine counts twice against the part limit.
  AddPart(u"\r\n");
  return *this;
}

Text CStringBuilder::ToString() const {
  if (count_ <= 0) return {};
  std::size_t length = 0;
  for (const Text& part : parts_) length += part.size();
  Text out;
  out.reserve(length);
  for (const Text& part : parts_) out += part;
  return out;
}

Bytes CStringBuilder::ToArray() const {
  const Text text = ToString();
  Bytes out(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    out[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
    out[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
  }
  return out;
}

Bytes CStringBuilder::ToAnsiArray(std::int32_t lcid) const {
  // Only the low 16 bits of the locale identifier, its language identifier, choose the code page.
  const auto langId = static_cast<std::uint16_t>(lcid & 0xFFFF);
  return ToAnsiArrayByCP(static_cast<std::int32_t>(platform::AnsiCodePageForLcid(langId)));
}

Bytes CStringBuilder::ToAnsiArrayByCP(std::int32_t codePage) const {
  const Text text = ToString();
  if (text.size() > static_cast<std::size_t>(kInt32Max)) {
    RaiseOverflow(u"CStringBuilder.ToAnsiArrayByCP");
  }
  const auto cp = static_cast<std::uint32_t>(codePage);
  const auto units = static_cast<std::int32_t>(text.size());
  // An empty text is never handed over: the converter reads a length of 0 as a failure anyway.
  const std::int32_t size =
      units == 0 ? 0 : platform::WideCharToMultiByte(cp, 0, text.data(), units, nullptr, 0);
  if (size <= 0) RaiseInvalidArgument(u"CStringBuilder.ToAnsiArrayByCP");
  Bytes out(static_cast<std::size_t>(size));
  const std::int32_t written =
      platform::WideCharToMultiByte(cp, 0, text.data(), units, out.data(), size);
  if (written <= 0) RaiseInvalidArgument(u"CStringBuilder.ToAnsiArrayByCP");
  // The second call reports how many bytes it wrote, and out is cut to that count.
  out.resize(static_cast<std::size_t>(written));
  return out;
}

void CStringBuilder::Reset() {
  // After Reset, ToString gives empty text until new parts are added.
  parts_.clear();
  count_ = 0;
}

}  // namespace launcher
