// Fuzzes XMLPickTagPosW. Input layout: byte 0 = tag length in UTF-16 units (low 4 bits),
// bytes 1-2 = offset (int16, little-endian), then the tag and the text as UTF-16LE units.
// Both strings sit in heap blocks that end at their terminator, so any read past it is caught.
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/kvlapi.h"

// Loading the library before the first input lets libFuzzer count its coverage from the start.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  launcher::Kvl();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t tag_units = data[0] & 0x0F;
  const auto offset = static_cast<std::int16_t>(data[1] | (data[2] << 8));
  data += 3;
  size -= 3;
  std::vector<char16_t> units(size / 2);
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  const std::size_t split = tag_units < units.size() ? tag_units : units.size();
  std::vector<char16_t> tag(units.begin(), units.begin() + static_cast<std::ptrdiff_t>(split));
  std::vector<char16_t> text(units.begin() + static_cast<std::ptrdiff_t>(split), units.end());
  tag.push_back(0);
  text.push_back(0);

  std::int32_t start = 5, length = 5, value = 5;
  const std::int32_t found = launcher::Kvl().XMLPickTagPosW(&start, &length, text.data(), tag.data(),
                                                            &value, offset);
  std::size_t text_length = 0;
  while (text[text_length] != 0) ++text_length;
  if (value != 0) __builtin_trap();
  if (found == 1) {
    if (start < 0 || length < 0) __builtin_trap();
    if (static_cast<std::size_t>(start) + static_cast<std::size_t>(length) > text_length)
      __builtin_trap();
    if (offset > 1 && start < offset - 1) __builtin_trap();
  } else if (found != 0 || start != -1 || length != 0) {
    __builtin_trap();
  }
  return 0;
}
