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

namespace {
// Replaces each unit found in `from` by the unit at the same place in `to`.
template <typename Unit>
void Exchange(Unit* data, std::int64_t count, const Unit (&from)[3], const Unit (&to)[3]) {
  for (std::int64_t i = 0; i < count; ++i) {
    for (int k = 0; k < 3; ++k) {
      if (data[i] == from[k]) {
        data[i] = to[k];
        break;
      }
    }
  }
}
}  // namespace

// 0x1A, 0x1C and 0x7F are never trail bytes in 932, so every one of them in the output stands
// for itself, and every U+001A, U+001C and U+007F came from one of them.
void FixControls932(char16_t* text, std::int64_t count) {
  Exchange<char16_t>(text, count, {0x001C, 0x007F, 0x001A}, {0x001A, 0x001C, 0x007F});
}

void FixControls932(char* bytes, std::int64_t count) {
  Exchange<char>(bytes, count, {0x7F, 0x1A, 0x1C}, {0x1A, 0x1C, 0x7F});
}

}  // namespace launcher::platform
