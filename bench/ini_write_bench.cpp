// The cost of one WriteIniKey on a settings-sized UTF-16LE file and on a 64 KiB one: read,
// splice, write a temporary file, flush it to the disk, rename. The flush dominates, so the
// same run also times a bare WriteFileBytes of the same bytes as the floor; prints
// "ratio: X" = one key write / one whole-file write.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "base/utf.h"
#include "config/ini_file.h"
#include "util/files.h"

namespace {

using launcher::Bytes;
using launcher::Text;

double BestSeconds(const std::function<void()>& run, int repeats) {
  double best = 1e9;
  for (int i = 0; i < repeats; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

void Measure(const char* label, const Text& path, std::size_t lines, int repeats) {
  launcher::CIniFile ini;
  ini.SetIniFileName(path);
  for (std::size_t i = 0; i < lines; ++i) {
    ini.WriteIniKey(u"Client", u"Key" + launcher::FromUtf8(std::to_string(i)), u"value 值");
  }
  int round = 0;
  const double write = BestSeconds(
      [&] {
        ini.WriteIniKey(u"Client", u"ID", u"player" + launcher::FromUtf8(std::to_string(++round)));
      },
      repeats);
  Bytes bytes;
  if (launcher::ReadFileBytes(path, bytes) != 0) std::abort();
  const double floor = BestSeconds(
      [&] {
        if (launcher::WriteFileBytes(path, bytes) != 0) std::abort();
      },
      repeats);
  std::printf("%s (%zu bytes): one key write %.1f us, whole-file write %.1f us, ratio: %.2f\n",
              label, bytes.size(), write * 1e6, floor * 1e6, write / floor);
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  const auto folder = std::filesystem::temp_directory_path() / "launcher-ini-write-bench";
  std::filesystem::create_directories(folder);
  const Text small = launcher::FromUtf8((folder / "user.ini").string());
  const Text large = launcher::FromUtf8((folder / "large.ini").string());
  Measure("settings file", small, 3, repeats);
  Measure("64 KiB file", large, 1800, repeats);
  std::filesystem::remove_all(folder);
  return 0;
}
