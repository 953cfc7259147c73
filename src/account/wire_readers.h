// Little-endian readers over received bytes (module mMain). Each checks that what it reads lies
// inside the array and raises error 9 otherwise, so no caller can read out of bounds.
#pragma once

#include <cstdint>

#include "base/types.h"

namespace launcher {

std::int16_t GetInt16At(const Bytes& bytes, std::int32_t index);
// 0 to 65535.
std::int32_t GetUInt16At(const Bytes& bytes, std::int32_t index);
std::int32_t GetInt32At(const Bytes& bytes, std::int32_t index);

// `count` bytes taken as UTF-16LE code units; an odd last byte is dropped; count 0 gives the
// empty text.
Text GetRawTextAt(const Bytes& bytes, std::int32_t index, std::int32_t count);

// `count` bytes decoded from the ANSI code page of the locale identifier `clientLocale` (the
// setting ClientLocale); count 0 gives the empty text. Bytes that are invalid in that code page
// become its default character ("?", U+30FB for 932), one per bad sequence.
Text GetLocaleTextAt(const Bytes& bytes, std::int32_t index, std::int32_t count,
                     std::int32_t clientLocale);

// The ANSI code page of a locale identifier (its language ID, the low 16 bits), through the
// platform's table: 2052 gives 936.
std::uint32_t CodePageOfLocale(std::int32_t clientLocale);

}  // namespace launcher
