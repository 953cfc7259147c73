// Fuzzes the pak reader: the input is an archive file; every entry it lists is looked up by name
// (as listed and with backslashes), sized and copied out. Checks the results' contract besides
// the sanitizers' memory checks.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/utf.h"
#include "support/kvlapi.h"

namespace {

struct TempArchive {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("pak_fuzz_" + std::to_string(std::random_device{}()) + ".pak");
  ~TempArchive() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

struct Listing {
  std::vector<launcher::Text> names;
};

std::int32_t Collect(const kvl_wchar*, const void* entry, std::intptr_t user) {
  const auto* raw = static_cast<const unsigned char*>(entry);
  std::int32_t kind = 0;
  std::memcpy(&kind, raw, sizeof kind);
  if (kind != KVL_PAK_KIND_FILE && kind != KVL_PAK_KIND_FOLDER) __builtin_trap();
  reinterpret_cast<Listing*>(user)->names.emplace_back(
      reinterpret_cast<const char16_t*>(raw + KVL_PAK_ENTRY_NAME_OFFSET));
  return 1;
}

void Fetch(const launcher::KvlApi& k, const launcher::Text& archive, const launcher::Text& name) {
  const std::int32_t size = k.GetFileFromPakW(nullptr, 0, archive.c_str(), name.c_str());
  if (size < 0) __builtin_trap();
  if (size == 0 || size > (1 << 22)) return;  // declared sizes may be lies; keep memory bounded
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
  const std::int32_t copied = k.GetFileFromPakW(buffer.data(), size, archive.c_str(), name.c_str());
  if (copied != 0 && copied != size) __builtin_trap();
}

}  // namespace

// Loading the library before the first input lets libFuzzer count its coverage from the start.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  launcher::Kvl();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TempArchive temp;
  {
    std::ofstream out(temp.path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const launcher::KvlApi& k = launcher::Kvl();
  const launcher::Text archive = launcher::FromUtf8(temp.path.string());
  Listing listing;
  const std::int32_t count =
      k.EnumFileFromPak2W(archive.c_str(), Collect, reinterpret_cast<std::intptr_t>(&listing));
  if (count != -1 && static_cast<std::size_t>(count) != listing.names.size()) __builtin_trap();
  if (count == -1 && !listing.names.empty()) __builtin_trap();
  for (const launcher::Text& name : listing.names) {
    Fetch(k, archive, name);
    launcher::Text other = name;
    for (char16_t& c : other)
      if (c == u'/') c = u'\\';
    Fetch(k, archive, other);
  }
  return 0;
}
