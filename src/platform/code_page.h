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
// Malformed and unmappable input with flags 0, as the Windows tables have it:
// - an invalid or incomplete sequence (a lone lead byte, a bad trail byte) decodes to the code
//   page's default character: "?", U+30FB for 932; single bytes the ICU tables leave undefined
//   take the Windows table's character (932: 0x80, 0xA0, 0xFD-0xFF are U+0080, U+F8F0,
//   U+F8F1-U+F8F3; the private-use characters of 1253, 1255 and 1257). Code pages without a
//   Windows table here (UTF-8, GB18030, UTF-7) give U+FFFD, one per invalid sequence.
// - characters the code page cannot represent take Windows' best fit ("Ā" is "A" in 1252,
//   U+FF01 is "!"), as Windows does without WC_NO_BEST_FIT_CHARS; without one they become the
//   default character "?", once per UTF-16 unit (a character outside the Basic Multilingual
//   Plane gives "??"). Unpaired surrogates become "?"; code page 65001 writes U+FFFD as
//   EF BF BD instead, as Windows does.
// - code page 932's control characters 0x1A, 0x1C and 0x7F stand for themselves (ICU's table
//   swaps them as IBM hosts do).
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
