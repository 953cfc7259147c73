#include "platform/code_page_windows.h"

#include <algorithm>
#include <iterator>

namespace launcher::platform {

namespace {
#include "platform/windows_code_page_tables.inc"
}  // namespace

const WindowsTable* WindowsTableOf(std::uint32_t codePage) {
  for (const WindowsTable& table : kWindowsTables) {
    if (table.codePage == codePage) return &table;
  }
  return nullptr;
}

std::optional<std::uint16_t> BestFitOf(const WindowsTable& table, char16_t ch) {
  // A single byte ICU leaves undefined encodes back to itself, as in the Windows table.
  for (int b = 0; b < 256; ++b) {
    if (table.singles[b] == ch && ch != 0) return static_cast<std::uint16_t>(b);
  }
  const BestFit* end = table.bestFit + table.bestFitCount;
  const BestFit* found = std::lower_bound(
      table.bestFit, end, ch, [](const BestFit& entry, char16_t c) { return entry.ch < c; });
  if (found == end || found->ch != ch) return std::nullopt;
  return found->bytes;
}

// 0x1A, 0x1C and 0x7F are never trail bytes in 932, so every one of them in the output stands
// for itself, and every U+001A, U+001C and U+007F came from one of them.
void FixControls932(char16_t* text, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    switch (text[i]) {
      case 0x001C: text[i] = 0x001A; break;
      case 0x007F: text[i] = 0x001C; break;
      case 0x001A: text[i] = 0x007F; break;
      default: break;
    }
  }
}

void FixControls932(char* bytes, std::int64_t count) {
  for (std::int64_t i = 0; i < count; ++i) {
    switch (bytes[i]) {
      case 0x7F: bytes[i] = 0x1A; break;
      case 0x1A: bytes[i] = 0x1C; break;
      case 0x1C: bytes[i] = 0x7F; break;
      default: break;
    }
  }
}

}  // namespace launcher::platform
