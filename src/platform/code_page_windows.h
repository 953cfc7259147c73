// What the Windows code-page tables say where ICU's converters say otherwise: the default
// character of a non-strict decoding, the characters of single bytes ICU leaves undefined, the
// best-fit mappings of an encoding, and code page 932's control characters (ICU's table for it
// swaps 0x1A, 0x1C and 0x7F the way IBM hosts do; Windows maps each to itself).
#pragma once

#include <cstdint>
#include <optional>

namespace launcher::platform {

struct BestFit {
  char16_t ch;
  std::uint16_t bytes;  // one byte, or a lead byte << 8 | trail byte
};

struct WindowsTable {
  std::uint32_t codePage;
  char16_t defaultChar;      // what an invalid or incomplete sequence decodes to
  const char16_t* singles;   // each single byte's character; 0 for a lead byte
  const BestFit* bestFit;    // sorted by character
  std::size_t bestFitCount;
};

// The table of an ANSI code page, or null (UTF-8, GB18030, the OEM pages …: ICU's rules hold).
const WindowsTable* WindowsTableOf(std::uint32_t codePage);

// The bytes Windows gives a BMP character ICU cannot encode (its single byte, or its best fit),
// or nullopt.
std::optional<std::uint16_t> BestFitOf(const WindowsTable& table, char16_t ch);

// Puts code page 932's control characters where Windows has them, in ICU's output.
void FixControls932(char16_t* text, std::int64_t count);
void FixControls932(char* bytes, std::int64_t count);

}  // namespace launcher::platform
