// CSocketData: a bounded copy of one received frame body with a read cursor and typed reads in
// the wire encodings. It knows nothing of frames or message types.
//
// Every read that would pass the end of the held bytes raises error 22222 and leaves the cursor
// and the bytes as they were, so the caller can still dump the body for the log. The "Peek"
// reads consume: each moves the cursor past what it returned.
#pragma once

#include <cstdint>

#include "base/types.h"

namespace launcher {

class CSocketData {
 public:
  // `clientLocale` is the locale identifier whose ANSI code page decodes PeekWString and
  // PeekIWString (the setting ClientLocale; 2052 is its default).
  explicit CSocketData(std::int32_t clientLocale = 2052);

  // Copies `length` bytes of `source` from `start`; a length below 1 or beyond the end of the
  // source takes everything from start to the end, and a start past the end holds nothing.
  // A negative start raises error 9 and changes nothing. The cursor goes back to 0.
  void SetData(const Bytes& source, std::int32_t start, std::int32_t length);

  std::uint8_t PeekByte();
  std::int16_t PeekInt();
  // 0 to 65535.
  std::int32_t PeekUInt();
  std::int32_t PeekLong();
  // Short field (one count byte) taken as UTF-16LE code units.
  Text PeekString();
  // Short field decoded from the ANSI code page of the client locale.
  Text PeekWString();
  // Long field (UInt16 count) taken as UTF-16LE code units.
  Text PeekIString();
  // Long field decoded from the ANSI code page of the client locale.
  Text PeekIWString();

  // HexByte of every held byte, no separators; the empty text when nothing is held.
  Text DumpHex() const;

  std::int32_t Size() const { return static_cast<std::int32_t>(data_.size()); }
  std::int32_t Cursor() const { return cursor_; }
  std::int32_t ClientLocale() const { return clientLocale_; }
  void SetClientLocale(std::int32_t clientLocale) { clientLocale_ = clientLocale; }

 private:
  // Raises 22222 unless `width` more bytes lie after the cursor.
  void Require(std::int64_t width, const char16_t* source) const;
  // Reads a text field with a one- or two-byte length, raw or in the client's code page.
  Text PeekTextField(std::int32_t lengthBytes, bool localeText, const char16_t* source);

  Bytes data_;
  std::int32_t cursor_ = 0;
  std::int32_t clientLocale_;
};

}  // namespace launcher
