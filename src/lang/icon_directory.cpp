/*
 * Parses an icon file's 6-byte header and 16-byte entries from a buffer. Multi-byte fields are
 * read little-endian through U16 and U32. Any file that fails a check is rejected whole. The
 * entries are then sorted by key, so IconCandidate can pick a starting image by width.
 */
#include "lang/icon_directory.h"

namespace launcher {

namespace {

std::uint32_t U16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t U32(const Bytes& b, std::size_t at) {
  return U16(b, at) | (U16(b, at + 2) << 16);
}

void ShellSortDescending(std::vector<IconEntry>& entries) {
  const std::size_t n = entries.size();
  std::size_t gap = 1;
  while (gap * 3 + 1 < n) gap = gap * 3 + 1;
  for (;; gap /= 3) {
    for (std::size_t i = gap; i < n; ++i) {
      const IconEntry moving = entries[i];
      std::size_t j = i;
      while (j >= gap && entries[j - gap].key < moving.key) {
        entries[j] = entries[j - gap];
        j -= gap;
      }
      entries[j] = moving;
    }
    if (gap == 1) break;
  }
}

}  // namespace

std::optional<std::vector<IconEntry>> ReadIconDirectory(const Bytes& file) {
  if (file.size() < 23) return std::nullopt;
  // The count is read as signed 16 bits, so any stored count of 0x8000 or more turns negative and
  // fails below.
  const std::int32_t count = static_cast<std::int16_t>(U16(file, 4));
  if (U16(file, 0) != 0 || U16(file, 2) != 1 || count <= 0 || count > kMaxIconEntries)
    return std::nullopt;
  // The header and all entries take 6 + 16 * count bytes, and the buffer must be longer than that.
  if (file.size() <= 6 + 16 * static_cast<std::size_t>(count)) return std::nullopt;
  std::vector<IconEntry> entries;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + 16 * static_cast<std::size_t>(i);
    IconEntry e;
    e.width = file[at] == 0 ? 256 : file[at];
    e.height = file[at + 1];
    e.bitCount = static_cast<std::int32_t>(U16(file, at + 6));
    e.dataSize = U32(file, at + 8);
    e.dataOffset = U32(file, at + 12);
    // A 32-pixel, 8-bit entry gets 32 * 65536 - 8 = 2097144, so width ranks first and then fewer
    // bits.
    e.key = e.width * 65536 - e.bitCount;
    // Offsets and sizes come from the file: compare in 64 bits so no sum can wrap.
    if (static_cast<std::uint64_t>(e.dataOffset) + e.dataSize > file.size())
      return std::nullopt;
    entries.push_back(e);
  }
  ShellSortDescending(entries);
  return entries;
}

std::size_t IconCandidate(const std::vector<IconEntry>& sorted, std::int32_t wanted) {
  if (sorted.empty() || sorted.front().width < wanted) return sorted.empty() ? 0 : sorted.size() - 1;
  std::size_t candidate = 0;
  // With widths 256, 48, 32 and 16 and a wanted size of 32, the loop stops at 16 and returns 2.
  for (std::size_t i = 0; i < sorted.size() && sorted[i].width >= wanted; ++i) candidate = i;
  return candidate;
}

}  // namespace launcher
