// Reading an icon file's directory (module mFormEnhance) and choosing which image serves a
// wanted icon size. Window-free: the window layer turns the chosen image data into icons.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/types.h"

namespace launcher {

// The icon files the launcher reads list at most this many images.
inline constexpr std::int32_t kMaxIconEntries = 256;

struct IconEntry {
  std::int32_t width = 0;   // the width byte, 0 read as 256
  std::int32_t height = 0;  // the height byte as stored (0 for 256)
  std::int32_t bitCount = 0;
  std::uint32_t dataSize = 0;
  std::uint32_t dataOffset = 0;
  std::int32_t key = 0;     // width * 65536 - bit count
};

// The directory entries sorted by key, largest first (widest first; of equal widths the fewer
// bits first), with the Shell sort the launcher has always used so that equal keys keep its
// order. None for a file that is not an icon file: fewer than 23 bytes, reserved not 0, type
// not 1, a count of 0 or less or above 256, a directory longer than the buffer, or an entry
// whose image data does not lie wholly inside the buffer.
std::optional<std::vector<IconEntry>> ReadIconDirectory(const Bytes& file);

// The first entry to try for a wanted size: the last entry, in sorted order, that is at least
// that wide; the last entry of all when already the first is narrower. A failed attempt goes on
// with the entry before it.
std::size_t IconCandidate(const std::vector<IconEntry>& sorted, std::int32_t wanted);

}  // namespace launcher
