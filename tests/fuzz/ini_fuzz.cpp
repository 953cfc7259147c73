// Fuzzes the profile-string engine on random files. Input layout: byte 0 picks the operation
// (set, remove key, remove section) and the system language (code page 1252 or 936), byte 1
// picks the addressed section and key (an existing one or a new one), the rest is the file.
//
// Checked on every input:
// - reading every listed section and key never crashes, and every count fits its buffer;
// - the one-read snapshot answers every such read, a key in other case, a missing key and a
//   missing section as the single-key read does, in an order the input picks;
// - a refused write leaves the file byte for byte as it was;
// - a write changes only the addressed key (or section): every other key reads as before;
// - after a set, the addressed key reads back as the value written;
// - a set or removal together with a second key through WritePrivateProfileKeysW gives the
//   same bytes as the two single writes one after the other (or, refused, the old file).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/utf.h"
#include "platform/profile_snapshot.h"
#include "platform/profile_strings.h"
#include "platform/system_locale.h"
#include "platform/text_case.h"

namespace {

using launcher::Bytes;
using launcher::Text;
using launcher::TextView;
namespace p = launcher::platform;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "ini_fuzz: %s\n", what);
  std::abort();
}

const std::string& FilePath() {
  // tmpfs where there is one: every write of the engine flushes its file.
  static const std::string path = [] {
    const std::filesystem::path folder =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    return (folder / ("ini_fuzz_" + std::to_string(std::random_device()()) + ".ini")).string();
  }();
  // The file goes when the run ends.
  static const struct Remover {
    ~Remover() {
      std::error_code ignored;
      std::filesystem::remove(path, ignored);
    }
  } remover;
  return path;
}

Bytes ReadAll() {
  std::ifstream in(FilePath(), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr std::int32_t kBuffer = 8192;  // more than any file of at most 4094 bytes holds

std::vector<Text> List(p::OptionalText section, const Text& path) {
  std::vector<char16_t> buffer(kBuffer);
  const std::int32_t n =
      p::GetPrivateProfileStringW(section, std::nullopt, u"", buffer.data(), kBuffer, path);
  if (n < 0 || n >= kBuffer) Fail("list count outside its buffer");
  std::vector<Text> out;
  Text item;
  for (std::int32_t i = 0; i < n; ++i) {
    if (buffer[static_cast<std::size_t>(i)] == u'\0') {
      out.push_back(item);
      item.clear();
    } else {
      item.push_back(buffer[static_cast<std::size_t>(i)]);
    }
  }
  return out;
}

Text Value(TextView section, TextView key, const Text& path) {
  std::vector<char16_t> buffer(kBuffer);
  const std::int32_t n =
      p::GetPrivateProfileStringW(section, key, u"\x1F", buffer.data(), kBuffer, path);
  if (n < 0 || n >= kBuffer) Fail("value count outside its buffer");
  return Text(buffer.data(), static_cast<std::size_t>(n));
}

struct Entry {
  Text section, key, value;
};

Text AsciiUpper(Text text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return text;
}

// The snapshot reads the file once and interprets only as much of it as the reads so far have
// needed, so the order of the reads matters: the input picks where they start and which way
// they go.
void CheckSnapshot(const std::vector<Entry>& entries, const std::vector<Text>& sections,
                   std::uint8_t pick, const Text& path) {
  std::vector<std::pair<Text, Text>> reads;
  for (const Entry& e : entries) {
    reads.emplace_back(e.section, e.key);
    reads.emplace_back(e.section, AsciiUpper(e.key));
  }
  for (const Text& s : sections) reads.emplace_back(s, u"FuzzMissingKey");
  reads.emplace_back(u"FuzzMissingSection", u"FuzzKey");
  std::rotate(reads.begin(), reads.begin() + static_cast<std::ptrdiff_t>(pick % reads.size()),
              reads.end());
  if (pick & 0x40) std::reverse(reads.begin(), reads.end());

  const p::ProfileSnapshot snapshot(path);
  for (const auto& [section, key] : reads) {
    const Text expected = Value(section, key, path);
    const Text got = snapshot.GetString(section, key, u"\x1F", kBuffer);
    if (got != expected) {
      std::fprintf(stderr, "[%s] %s: single read \"%s\", snapshot \"%s\"\n",
                   launcher::ToUtf8(section).c_str(), launcher::ToUtf8(key).c_str(),
                   launcher::ToUtf8(expected).c_str(), launcher::ToUtf8(got).c_str());
      Fail("the snapshot and the single-key read differ");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4096) return 0;
  const std::uint8_t op = data[0] % 3;
  p::SetSystemLangIdForTesting((data[0] & 0x80) ? 0x0804 : 0x0409);
  const std::uint8_t pick = data[1];
  {
    std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 2), static_cast<std::streamsize>(size - 2));
  }
  const Text path = launcher::FromUtf8(FilePath());

  // Everything the file holds before the write, as the engine reads it.
  std::vector<Entry> before;
  const std::vector<Text> sections = List(std::nullopt, path);
  for (const Text& s : sections) {
    for (const Text& k : List(TextView(s), path)) before.push_back({s, k, Value(s, k, path)});
    std::vector<char16_t> lines(kBuffer);
    const std::int32_t n = p::GetPrivateProfileSectionW(TextView(s), lines.data(), kBuffer, path);
    if (n < 0 || n >= kBuffer) Fail("section count outside its buffer");
  }
  CheckSnapshot(before, sections, pick, path);

  // The addressed section and key: an existing pair, or new names.
  Text section = u"FuzzSection";
  Text key = u"FuzzKey";
  if (!before.empty() && pick < 200) {
    const Entry& e = before[pick % before.size()];
    section = e.section;
    key = e.key;
  } else if (!sections.empty() && pick < 230) {
    section = sections[pick % sections.size()];
  }
  const Text value = u"v" + launcher::FromUtf8(std::to_string(pick));

  const Bytes old = ReadAll();
  bool written = false;
  if (op == 0)
    written =
        p::WritePrivateProfileStringW(TextView(section), TextView(key), TextView(value), path);
  if (op == 1)
    written = p::WritePrivateProfileStringW(TextView(section), TextView(key), std::nullopt, path);
  if (op == 2)
    written = p::WritePrivateProfileStringW(TextView(section), std::nullopt, std::nullopt, path);
  if (!written) {
    if (ReadAll() != old) Fail("a refused write changed the file");
    return 0;
  }

  const auto same = [](const Text& a, const Text& b) { return p::EqualsIgnoreCase(a, b); };
  for (const Entry& e : before) {
    if (same(e.section, section) && (op == 2 || same(e.key, key))) continue;
    if (Value(e.section, e.key, path) != e.value) {
      std::fprintf(stderr, "[%s] %s was \"%s\", now \"%s\"\n", launcher::ToUtf8(e.section).c_str(),
                   launcher::ToUtf8(e.key).c_str(), launcher::ToUtf8(e.value).c_str(),
                   launcher::ToUtf8(Value(e.section, e.key, path)).c_str());
      Fail("a write changed another key");
    }
  }
  if (op == 0 && Value(section, key, path) != value) {
    std::fprintf(stderr, "[%s] %s = \"%s\"\n", launcher::ToUtf8(section).c_str(),
                 launcher::ToUtf8(key).c_str(),
                 launcher::ToUtf8(Value(section, key, path)).c_str());
    Fail("the value written does not read back");
  }

  if (op == 2) return 0;
  // The several-keys write is the single writes in one go.
  const auto restore = [&] {
    std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
  };
  const Text second = pick & 1 ? Text(u"FuzzKey2") : key + u"2";
  const p::OptionalText firstValue = op == 0 ? p::OptionalText(value) : std::nullopt;
  restore();
  const bool singles =
      p::WritePrivateProfileStringW(TextView(section), TextView(key), firstValue, path) &&
      p::WritePrivateProfileStringW(TextView(section), TextView(second), TextView(value), path);
  const Bytes bySingles = ReadAll();
  restore();
  const p::ProfileKeyValue keys[] = {{key, firstValue}, {second, TextView(value)}};
  const std::int32_t code = p::WritePrivateProfileKeysW(section, keys, path);
  if (singles != (code == 0)) Fail("several keys and single writes disagree on refusing");
  if (ReadAll() != (code == 0 ? bySingles : old)) Fail("several keys differ from single writes");
  return 0;
}
