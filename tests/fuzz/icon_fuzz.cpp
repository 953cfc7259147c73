// Fuzzes the icon-directory reader (ReadIconDirectory, IconCandidate) on arbitrary bytes: the
// whole input is the icon file.
//
// Checked on every input:
// - a file is refused exactly when its header, count or directory is unusable or an entry's
//   image data leaves the buffer;
// - an accepted directory holds every entry of the file once, sorted by key, largest first,
//   each key being width * 65536 - bit count, each image inside the buffer;
// - IconCandidate names an entry for every wanted size.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <vector>

#include "lang/icon_directory.h"

namespace {

using launcher::Bytes;
using launcher::IconEntry;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "icon_fuzz: %s\n", what);
  std::abort();
}

std::uint32_t U16(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8u); }
std::uint32_t U32(const Bytes& b, std::size_t at) { return U16(b, at) | (U16(b, at + 2) << 16u); }

auto Fields(const IconEntry& e) {
  return std::make_tuple(e.width, e.height, e.bitCount, e.dataSize, e.dataOffset, e.key);
}

// The entries as the file lists them, or none when the file is no usable icon file.
std::optional<std::vector<IconEntry>> Expected(const Bytes& file) {
  if (file.size() < 23 || U16(file, 0) != 0 || U16(file, 2) != 1) return std::nullopt;
  const std::int32_t count = static_cast<std::int16_t>(U16(file, 4));
  if (count <= 0 || count > launcher::kMaxIconEntries) return std::nullopt;
  if (file.size() <= 6 + 16 * static_cast<std::size_t>(count)) return std::nullopt;
  std::vector<IconEntry> out;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + 16 * static_cast<std::size_t>(i);
    IconEntry e;
    e.width = file[at] == 0 ? 256 : file[at];
    e.height = file[at + 1];
    e.bitCount = static_cast<std::int32_t>(U16(file, at + 6));
    e.dataSize = U32(file, at + 8);
    e.dataOffset = U32(file, at + 12);
    e.key = e.width * 65536 - e.bitCount;
    if (std::uint64_t{e.dataOffset} + e.dataSize > file.size()) return std::nullopt;
    out.push_back(e);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes file(data, data + size);
  const auto sorted = launcher::ReadIconDirectory(file);
  const auto listed = Expected(file);
  if (sorted.has_value() != listed.has_value()) Fail("accepted or refused the wrong file");
  if (!sorted) return 0;

  if (sorted->size() != listed->size()) Fail("entry count differs from the header");
  for (std::size_t i = 0; i + 1 < sorted->size(); ++i) {
    if ((*sorted)[i].key < (*sorted)[i + 1].key) Fail("entries not sorted largest key first");
  }
  for (const IconEntry& e : *sorted) {
    if (e.width < 1 || e.width > 256) Fail("width outside 1..256");
    if (e.key != e.width * 65536 - e.bitCount) Fail("key is not width * 65536 - bit count");
    if (std::uint64_t{e.dataOffset} + e.dataSize > file.size()) Fail("image data outside the file");
  }
  // The same entries, each once: compare both lists in one order.
  auto a = *sorted;
  auto b = *listed;
  const auto less = [](const IconEntry& x, const IconEntry& y) { return Fields(x) < Fields(y); };
  std::sort(a.begin(), a.end(), less);
  std::sort(b.begin(), b.end(), less);
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Fields(a[i]) != Fields(b[i])) Fail("sorted entries are not the file's entries");
  }

  for (const std::int32_t wanted : {0, 16, 32, 48, 256, 257}) {
    const std::size_t at = launcher::IconCandidate(*sorted, wanted);
    if (at >= sorted->size()) Fail("IconCandidate past the last entry");
    const bool anyWide = (*sorted)[0].width >= wanted;
    if (anyWide && (*sorted)[at].width < wanted) Fail("candidate narrower than wanted");
    if (anyWide && at + 1 < sorted->size() && (*sorted)[at + 1].width >= wanted)
      Fail("a narrower wide-enough entry comes after the candidate");
    if (!anyWide && at != sorted->size() - 1) Fail("without a wide entry, not the last one");
  }
  return 0;
}
