// Code-page conversion with the results of the Windows functions of the same names.
//
// Both converters follow the two-pass convention: with capacity 0 they return the number of
// output units the conversion needs (the destination is not touched and may be null); with a
// capacity they write the output and return the number of units written. They return 0 on
// failure: an unknown code page, unknown flags, a null or empty source (n = 0 or n < -1), a
// null destination with a capacity, a negative capacity, a capacity smaller than the output,
// or an output longer than 2^31 - 1 units. n = -1 means "up to and including the first NUL".
// The sizing call returns exactly what the writing call then writes, for any input, malformed
// or not: both run the same converter from the same reset state.
//
// Malformed and unmappable input with flags 0:
// - bytes that are invalid or undefined in the code page (a lone lead byte, a bad trail byte,
//   an unassigned single byte, invalid UTF-8) decode to U+FFFD, one per invalid sequence.
//   Windows sometimes uses the code page's own default character instead (U+30FB for some
//   double-byte tables, private-use characters for undefined single bytes); the converter
//   tables keep those private-use mappings where they have them, and U+FFFD is used for the
//   rest so that every code page reports a bad byte the same recognisable way.
// - characters the code page cannot represent, and unpaired surrogates, encode to its default
//   character "?" (code page 65001 writes U+FFFD as EF BF BD instead, as Windows does). The
//   code pages' "best fit" fallbacks are used first (U+FF01 FULLWIDTH EXCLAMATION MARK
//   becomes "!" in 1252), as Windows does without WC_NO_BEST_FIT_CHARS.
// With kMbErrInvalidChars any invalid or undefined byte sequence makes the decoding fail
// (return 0); with kWcErrInvalidChars an unpaired surrogate makes the encoding fail, while
// unmappable characters still become "?".
//
// Code page 0 is the system ANSI code page (GetACP()). The code pages 1200, 1201, 12000 and
// 12001 (UTF-16 and UTF-32) are not valid here, exactly as on Windows, where they exist only
// for managed code; UTF-16 and UTF-32 bytes are decoded by the support library.
// The lpDefaultChar and lpUsedDefaultChar arguments of WideCharToMultiByte are always null in
// this program and therefore absent.
//
// Converters are cached per thread, so the functions are cheap to call repeatedly and safe to
// call from several threads.
#pragma once

#include <cstdint>

namespace launcher::platform {

inline constexpr std::uint32_t kCpAcp = 0;
inline constexpr std::uint32_t kCpUtf8 = 65001;
inline constexpr std::uint32_t kCpGb18030 = 54936;

// MB_ERR_INVALID_CHARS: fail on invalid input instead of substituting U+FFFD.
inline constexpr std::uint32_t kMbErrInvalidChars = 0x08;
// WC_ERR_INVALID_CHARS: fail on unpaired surrogates.
inline constexpr std::uint32_t kWcErrInvalidChars = 0x80;

std::int32_t MultiByteToWideChar(std::uint32_t codePage, std::uint32_t flags,
                                 const std::uint8_t* src, std::int32_t n, char16_t* dst,
                                 std::int32_t capacity);

std::int32_t WideCharToMultiByte(std::uint32_t codePage, std::uint32_t flags, const char16_t* src,
                                 std::int32_t n, std::uint8_t* dst, std::int32_t capacity);

// True when the converters above accept the code page (0 included).
bool IsValidCodePage(std::uint32_t codePage);

}  // namespace launcher::platform
