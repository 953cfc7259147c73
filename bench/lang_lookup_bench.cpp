// The cost of one language application's lookups (about 25 LookupText calls: font, background,
// title, logo, icon and every caption), served as ApplyLanguage serves them: from one read of the
// language file made for the application (a LanguageFileReader), so the cost counts that read,
// the finding of the sections and every fallback chain walked. Measured on
// the shipped language file and on a generated 20-language file whose partial languages reach
// their texts through three-deep "rel" chains, and compared with a floor measured in the same
// run, in turn with it: one read of the same file's bytes. Prints "ratio: X" = one application /
// one file read.
#include "best_time.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/utf.h"
#include "lang/language_file.h"
#include "lang/language_id.h"
#include "lang/text_ids.h"
#include "lang/text_lookup.h"
#include "util/files.h"

namespace {

using launcher::Bytes;
using launcher::Text;
namespace id = launcher::text_id;

// What ApplyLanguage looks up for the main window, in its order.
constexpr std::int32_t kApplication[] = {
    id::kFont, id::kBackgroundColour, id::kWindowTitle, id::kLogoFile, id::kIconFile,
    id::kVersionTitleCaption, id::kLanguageFrameCaption, id::kClientFrameCaption,
    id::kServerIPCaption, id::kStartClientCaption, id::kIdCaption, id::kPasswordCaption,
    id::kServerPortCaption, id::kRegisterCaption, id::kRegisterFrameCaption,
    id::kRegisterSubmitCaption, id::kRegIdCaption, id::kRegPasswordCaption,
    id::kRegPassword2Caption, id::kRegNickCaption, id::kRegGenderMaleCaption,
    id::kRegGenderFemaleCaption, id::kRegGenderCaption, id::kRegEmailCaption,
    id::kCheckUpdateCaption};

Text Section(int languageId) {
  return launcher::LanguageSection(static_cast<std::uint16_t>(languageId));
}

// 20 languages: 5 full ones, and 5 chains of three partial languages each, the first of a chain
// naming the second as "rel", the second the third, the third a full language. A partial
// language holds every fourth text, so most lookups walk the whole chain.
Text MakeTwentyLanguages(std::vector<std::uint16_t>& languages) {
  Text body;
  Text list;
  for (int root = 0; root < 5; ++root) {
    const int full = 0x0401 + root;
    languages.push_back(static_cast<std::uint16_t>(full));
    body += u"[" + Section(full) + u"]\r\n00000000=Full " +
            launcher::FromUtf8(std::to_string(root)) + u"\r\n00000001=Region\r\n";
    for (const std::int32_t textId : launcher::text_id::kLookedUpTextIds) {
      body += launcher::TextKey(textId) + u"=Text " + launcher::TextKey(textId) + u" of " +
              Section(full) + u" with some words to make the line as long as a real one\r\n";
    }
    int parent = full;
    for (int depth = 1; depth <= 3; ++depth) {
      const int partial = 0x0800 * depth + 0x0400 + root + 1;
      languages.push_back(static_cast<std::uint16_t>(partial));
      body += u"[" + Section(partial) + u"]\r\n00000000=Partial\r\n00000001=Region\r\nrel=" +
              Section(parent) + u"\r\n";
      int n = 0;
      for (const std::int32_t textId : launcher::text_id::kLookedUpTextIds) {
        if (n++ % 4 == depth) body += launcher::TextKey(textId) + u"=Partial text\r\n";
      }
      parent = partial;
    }
  }
  for (const std::uint16_t language : languages)
    list += (list.empty() ? u"" : u",") + Section(language);
  return u"[Default]\r\nlang=" + list + u"\r\nrel=0401\r\n" + body;
}

Bytes Utf16LeWithBom(const Text& text) {
  Bytes bytes{0xFF, 0xFE};
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  return bytes;
}

// Applies every language once per run and reports the cost of one application against one read
// of the file's bytes.
bool Measure(const Text& appPath, const char* name, const Bytes& file,
             const std::vector<std::uint16_t>& languages, int repeats) {
  const Text path = launcher::LanguageFilePath(appPath);
  launcher::CurrentLanguage current;
  if (launcher::WriteFileBytes(path, file) != 0) return false;
  for (const std::uint16_t language : languages) {
    current.id = language;
    for (const std::int32_t textId : kApplication) {
      const launcher::TextLookupResult r =
          launcher::TryLookupText(launcher::TextSource{appPath, current}, textId);
      if (r.fatalMessage || r.text == launcher::TextKey(textId)) {
        std::fprintf(stderr, "%s: %04X lacks %s\n", name, language,
                     launcher::ToUtf8(launcher::TextKey(textId)).c_str());
        return false;
      }
    }
  }
  const launcher::bench::BestPair best = launcher::bench::BestSecondsAlternating(
      [&] {
        std::size_t n = 0;
        for (const std::uint16_t language : languages) {
          current.id = language;
          const launcher::LanguageFileReader reader(appPath);
          for (const std::int32_t textId : kApplication)
            n += launcher::LookupText(reader, current, textId).size();
        }
        return n;
      },
      [&] {
        std::size_t n = 0;
        for (std::size_t i = 0; i < languages.size(); ++i) {
          Bytes bytes;
          if (launcher::ReadFileBytes(path, bytes) != 0) std::abort();
          n += bytes.size();
        }
        return n;
      },
      repeats);
  const double perApplication = best.first / static_cast<double>(languages.size());
  const double perRead = best.second / static_cast<double>(languages.size());
  std::printf("%s: %zu bytes, %zu languages, %zu lookups per application\n", name, file.size(),
              languages.size(), std::size(kApplication));
  std::printf("  one application: %.1f us; one file read (floor): %.2f us\n", perApplication * 1e6,
              perRead * 1e6);
  std::printf("  ratio: %.1f\n", perApplication / perRead);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  const auto folder = std::filesystem::temp_directory_path() / "launcher-lang-lookup-bench";
  std::filesystem::create_directories(folder / "Launcher");
  const Text appPath = launcher::FromUtf8(folder.string() + "/");

  Bytes shipped;
  if (launcher::ReadFileBytes(launcher::FromUtf8(LAUNCHER_DEMO_DIR "/Launcher/launcher-lang.ini"),
                              shipped) != 0) {
    std::fprintf(stderr, "shipped language file not found\n");
    return 1;
  }
  const std::vector<std::uint16_t> shippedLanguages = {0x0804, 0x0409, 0x0404,
                                                       0x0C04, 0x1404, 0x0411};
  std::vector<std::uint16_t> generatedLanguages;
  const Bytes generated = Utf16LeWithBom(MakeTwentyLanguages(generatedLanguages));

  const bool ok =
      Measure(appPath, "shipped file", shipped, shippedLanguages, repeats) &&
      Measure(appPath, "20 languages, 3-deep rel chains", generated, generatedLanguages, repeats);
  std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
