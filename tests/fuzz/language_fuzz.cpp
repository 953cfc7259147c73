// Fuzzes the language file's readers: the offered-language list (LoadLanguageList) and the text
// fallback chains (TryLookupText). Input layout: byte 0 bit 0 chooses the file's form (clear:
// UTF-16LE with a byte-order mark, set: the bytes as they are, read in the system code page),
// bits 1-3 the system language; the rest is the INI text. In the UTF-16LE form each byte is one
// character, "\n" is written as CR LF, and 0x01 followed by two bytes is one raw UTF-16 unit.
//
// Checked on every input:
// - neither reader ends the process: a "rel" chain that never ends comes back as a fatal
//   message (the end-of-program handler aborts the run if it is ever reached);
// - LoadLanguageList raises nothing but error 6 (an offered element overflowing 32 bits);
//   its target entry, when named, is one of its entries; it has no message for the invalid file
//   when the file offers a language;
// - a fatal lookup has an empty text; any other lookup without a default gives a text that is
//   never empty.
// Bit 4 of byte 0 makes the list's target the current language before the lookups, as choosing
// it in the window does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "base/error.h"
#include "base/utf.h"
#include "lang/language_id.h"
#include "lang/language_list.h"
#include "lang/text_ids.h"
#include "lang/text_lookup.h"
#include "platform/system_locale.h"

namespace {

using launcher::Bytes;
using launcher::LauncherError;
using launcher::Text;
using launcher::TextView;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "language_fuzz: %s\n", what);
  std::abort();
}

// The launcher's folder of the run, on tmpfs where there is one; it goes when the run ends.
// The current directory stays as it is: the log writes only below an existing "Launcher"
// folder there, so the run leaves no growing log behind.
const std::filesystem::path& AppFolder() {
  static const std::filesystem::path folder = [] {
    const std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    const auto path = base / ("language_fuzz_" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(path / "Launcher");
    return path;
  }();
  static const struct Remover {
    ~Remover() {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  } remover;
  return folder;
}

Bytes Utf16LeFile(const std::uint8_t* data, std::size_t size) {
  Bytes out{0xFF, 0xFE};
  const auto unit = [&out](std::uint32_t u) {
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  };
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0x01 && i + 2 < size) {
      unit(data[i + 1] | (data[i + 2] << 8u));
      i += 2;
    } else {
      if (data[i] == '\n') unit(u'\r');
      unit(data[i]);
    }
  }
  return out;
}

// The run's launcher folder and current language, as the application's context holds them.
struct RunLanguage {
  Text appPath;
  launcher::CurrentLanguage language;
};
RunLanguage& Run() {
  static RunLanguage run;
  return run;
}

constexpr std::uint16_t kLanguages[] = {0x0409, 0x0804, 0x0404, 0x0C04,
                                        0x0411, 0x0412, 0x0407, 0x0009};

void CheckLookup(std::int32_t id, const std::optional<Text>& defaultText) {
  const launcher::TextLookupResult r =
      launcher::TryLookupText(launcher::TextSource{Run().appPath, Run().language}, id, defaultText);
  if (r.fatalMessage) {
    if (!r.text.empty()) Fail("a fatal lookup came with a text");
    return;
  }
  if (!defaultText && r.text.empty()) Fail("a lookup without a default gave an empty text");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Run().appPath = launcher::FromUtf8(AppFolder().string() + "/");
  Run().language.onFatalLoop = [](TextView message) {
    std::fprintf(stderr, "%s\n", launcher::ToUtf8(message).c_str());
    Fail("the end-of-program handler was reached");
  };
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 8192) return 0;
  launcher::platform::SetSystemLangIdForTesting(kLanguages[(data[0] >> 1) & 7]);
  {
    const Bytes file =
        (data[0] & 1) ? Bytes(data + 1, data + size) : Utf16LeFile(data + 1, size - 1);
    std::ofstream out(AppFolder() / "Launcher" / "launcher-lang.ini",
                      std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
  }

  try {
    const launcher::LanguageListResult list =
        launcher::LoadLanguageList(Run().appPath, Run().language);
    if (!list.entries.empty() && list.invalidFileMessage)
      Fail("languages offered, file called invalid");
    if (const auto at = launcher::TargetEntryIndex(list)) {
      if (list.fatalMessage) Fail("a target entry after a fatal chain");
      if (*at >= list.entries.size() || list.entries[*at].itemData != list.target)
        Fail("the target entry is not the target");
    }
    if ((data[0] & 0x10) && !list.fatalMessage)
      Run().language.id = static_cast<std::uint16_t>(list.target);
  } catch (const LauncherError& e) {
    if (e.Number() != launcher::kErrOverflow) Fail("LoadLanguageList raised an error but 6");
  }

  namespace id = launcher::text_id;
  for (const std::int32_t textId : {id::kFont, id::kBackgroundColour, id::kLanguageName,
                                    id::kWindowTitle, id::kInstallerPath}) {
    CheckLookup(textId, std::nullopt);
  }
  CheckLookup(id::kLogoFile, Text());
  CheckLookup(id::kLoadFailed, Text(u"fallback"));
  return 0;
}
