// Reads 1000 random keys from a 64 KiB UTF-16LE INI file with 20 sections through CIniFile, as
// the language lookups do (every read goes to the file), and compares the cost of one read with
// a floor measured in the same run, in turn with it: reading the same file's bytes and scanning
// them once with memchr. Prints both and "ratio: X" = one key read / floor.
#include "best_time.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/utf.h"
#include "config/ini_file.h"
#include "util/files.h"

namespace {

using launcher::Bytes;
using launcher::Text;

constexpr int kSections = 20;
constexpr std::size_t kFileBytes = 64 * 1024;
constexpr int kReads = 1000;

struct Key {
  Text section;
  Text name;
};

// Language-file-like content: "[0804]" style sections, eight-digit keys, mixed text values.
Text MakeFile(std::vector<Key>& keys) {
  Text text;
  const std::size_t units = (kFileBytes - 2) / 2;
  const std::size_t perSection = units / kSections;
  for (int s = 0; s < kSections; ++s) {
    char header[32];
    std::snprintf(header, sizeof header, "[Lang%04X]\r\n", 0x0400 + s);
    const Text section = launcher::FromUtf8(std::string(header + 1, std::strlen(header) - 4));
    text += launcher::FromUtf8(header);
    const std::size_t end = perSection * static_cast<std::size_t>(s + 1);
    for (int k = 0; text.size() < end; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "1%07X", k);
      Text line = launcher::FromUtf8(name) + u" = 启动器文本 Launcher text number " +
                  launcher::FromUtf8(std::to_string(k)) + u"\r\n";
      if (text.size() + line.size() > end) break;
      keys.push_back({section, launcher::FromUtf8(name)});
      text += line;
    }
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const auto folder = std::filesystem::temp_directory_path() / "launcher-ini-read-bench";
  std::filesystem::create_directories(folder);
  const Text path = launcher::FromUtf8((folder / "lang.ini").string());

  std::vector<Key> keys;
  const Text text = MakeFile(keys);
  Bytes bytes{0xFF, 0xFE};
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  if (launcher::WriteFileBytes(path, bytes) != 0) return 1;

  std::mt19937 random(42);
  std::vector<const Key*> picks;
  for (int i = 0; i < kReads; ++i) picks.push_back(&keys[random() % keys.size()]);

  launcher::CIniFile ini;
  ini.SetIniFileName(path);
  if (ini.GetIniKey(picks[0]->section, picks[0]->name, u"").empty()) return 1;

  const launcher::bench::BestPair best = launcher::bench::BestSecondsAlternating(
      [&] {
        std::size_t n = 0;
        for (const Key* key : picks) n += ini.GetIniKey(key->section, key->name, u"").size();
        return n;
      },
      [&] {
        std::size_t n = 0;
        for (int i = 0; i < kReads; ++i) {
          Bytes file;
          if (launcher::ReadFileBytes(path, file) != 0) std::abort();
          n += std::memchr(file.data(), 0x01, file.size()) == nullptr ? file.size() : 0;
        }
        return n;
      },
      repeats);
  const double reads = best.first;
  const double floor = best.second;

  std::filesystem::remove_all(folder);
  std::printf("file: %zu bytes, %d sections, %zu keys; %d random reads\n", bytes.size(),
              kSections, keys.size(), kReads);
  std::printf("key read:        %.2f us per read\n", reads / kReads * 1e6);
  std::printf("floor (read + memchr): %.2f us per read\n", floor / kReads * 1e6);
  std::printf("ratio: %.2f\n", reads / floor);
  return 0;
}
