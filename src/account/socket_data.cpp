/*
 * Implements CSocketData. SetData copies one frame body and resets the cursor. Each Peek read
 * first calls Require, so a short body raises 22222 before any byte is taken or the cursor moves.
 * Fixed-width reads decode through the wire_readers helpers. Text fields go through PeekTextField,
 * which reads the count and then the bytes, either raw or in the client locale's code page.
 */
#include "account/socket_data.h"

#include "account/hex_encoding.h"
#include "account/wire_errors.h"
#include "account/wire_readers.h"
#include "base/error.h"

namespace launcher {

CSocketData::CSocketData(std::int32_t clientLocale) : clientLocale_(clientLocale) {}

void CSocketData::SetData(const Bytes& source, std::int32_t start, std::int32_t length) {
  if (start < 0) {
    throw LauncherError(kErrSubscriptOutOfRange, u"Subscript out of range.",
                        u"CSocketData.SetData");
  }
  // This is negative when start lies past the end; n then takes that negative value and falls to
  // the clear branch, so a 10-byte source with start 12 holds nothing.
  const std::int64_t available = static_cast<std::int64_t>(source.size()) - start;
  std::int64_t n = length;
  if (n < 1 || n > available) n = available;
  if (n > 0) {
    const auto first = source.begin() + start;
    data_.assign(first, first + static_cast<std::ptrdiff_t>(n));
  } else {
    data_.clear();
  }
  cursor_ = 0;
}

void CSocketData::Require(std::int64_t width, const char16_t* source) const {
  // The comparison is made in 64 bits, so a width added to the cursor cannot wrap.
  if (static_cast<std::int64_t>(data_.size()) < static_cast<std::int64_t>(cursor_) + width) {
    throw LauncherError(kErrReadPastEnd, u"Read past the end of the received packet.", source);
  }
}

std::uint8_t CSocketData::PeekByte() {
  Require(1, u"CSocketData.PeekByte");
  return data_[static_cast<std::size_t>(cursor_++)];
}

std::int16_t CSocketData::PeekInt() {
  Require(2, u"CSocketData.PeekInt");
  const std::int16_t v = GetInt16At(data_, cursor_);
  cursor_ += 2;
  return v;
}

std::int32_t CSocketData::PeekUInt() {
  Require(2, u"CSocketData.PeekUInt");
  const std::int32_t v = GetUInt16At(data_, cursor_);
  cursor_ += 2;
  return v;
}

std::int32_t CSocketData::PeekLong() {
  Require(4, u"CSocketData.PeekLong");
  const std::int32_t v = GetInt32At(data_, cursor_);
  cursor_ += 4;
  return v;
}

Text CSocketData::PeekTextField(std::int32_t lengthBytes, bool localeText,
                                const char16_t* source) {
  // A field is its length (one byte, or two little-endian bytes) and then that many bytes.
  Require(lengthBytes, source);
  const std::int32_t n =
      lengthBytes == 1 ? data_[static_cast<std::size_t>(cursor_)] : GetUInt16At(data_, cursor_);
  // The second check covers the count and the bytes together, measured from the unmoved cursor: a
  // one-byte count of 3 needs 4 bytes, and the cursor then moves by 4.
  Require(lengthBytes + static_cast<std::int64_t>(n), source);
  const std::int32_t start = cursor_ + lengthBytes;
  Text text = localeText ? GetLocaleTextAt(data_, start, n, clientLocale_)
                         : GetRawTextAt(data_, start, n);
  cursor_ = start + n;
  return text;
}

Text CSocketData::PeekString() { return PeekTextField(1, false, u"CSocketData.PeekString"); }
Text CSocketData::PeekWString() { return PeekTextField(1, true, u"CSocketData.PeekWString"); }
Text CSocketData::PeekIString() { return PeekTextField(2, false, u"CSocketData.PeekIString"); }
Text CSocketData::PeekIWString() { return PeekTextField(2, true, u"CSocketData.PeekIWString"); }

Text CSocketData::DumpHex() const { return HexBytes(data_); }

}  // namespace launcher
