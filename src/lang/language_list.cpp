/*
 * Turns the language file into selector entries and a starting language. The comma-separated list
 * under Default/lang gives the entries, each captioned from its name and region keys. The system
 * language chooses the target, either directly or through "rel" chains read with one
 * LanguageFileReader. A chain past the step limit leaves a fatal message and no target.
 */
#include "lang/language_list.h"

#include "base/number_text.h"
#include "lang/language_file.h"
#include "lang/language_id.h"
#include "lang/text_ids.h"
#include "lang/text_lookup.h"
#include "util/activity_log.h"

namespace launcher {

namespace {

// More steps than this mean a chain that loops or never ends; the test follows each read, so the
// 101st non-empty read trips it.
constexpr int kMaxChainSteps = 100;

// Follows "rel" from `section` until it reaches a section the list text holds or runs out.
// Returns where it stopped (empty when it ran out); a fatal chain fills result.fatalMessage.
Text ChainToOffered(const LanguageFileReader& file, TextView list, Text section,
                    LanguageListResult& result) {
  int steps = 0;
  while (!section.empty() && !ListTextHolds(list, section)) {
    section = file.Read(section, u"rel");
    ++steps;
    if (section.empty()) break;
    if (steps > kMaxChainSteps) {
      result.fatalMessage = FatalLoopMessage(section);
      break;
    }
  }
  return section;
}

}  // namespace

Text InvalidLanguageFileMessage() {
  const Text file(kLanguageFileName);
  return file + u" 文件内容非法!" + u"\n" + file + u" file is invalid!";
}

std::int32_t LanguageItemData(TextView element) {
  return LeadingInt32(u"&H" + Text(element), u"mLang.LoadLanguageList");
}

LanguageListResult LoadLanguageList(const Text& appPath, CurrentLanguage& language) {
  WriteLog(u"cmReload::Lang");
  LogStatus(u"Loading Language Data...");

  LanguageListResult result;
  language.SetSystemLanguage();
  const Text system = LanguageSection(language.id);

  const LanguageFileReader file(appPath);
  const Text list = file.Read(u"Default", u"lang");
  // An empty list only records the message: the loop below adds no entries, and the chain search
  // still runs.
  if (list.empty()) result.invalidFileMessage = InvalidLanguageFileMessage();

  const Text nameKey = TextKey(text_id::kLanguageName);
  const Text regionKey = TextKey(text_id::kLanguageRegion);
  for (std::size_t begin = 0; begin < list.size();) {
    std::size_t end = list.find(u',', begin);
    if (end == Text::npos) end = list.size();
    // Adjacent commas make an empty element, which is skipped, and a trailing comma ends the loop:
    // "0409,,0804," gives two entries.
    if (end > begin) {
      const TextView element = TextView(list).substr(begin, end - begin);
      result.entries.push_back(
          {file.Read(element, nameKey) + u" (" + file.Read(element, regionKey) + u")",
           LanguageItemData(element)});
    }
    begin = end + 1;
  }

  Text chosen;
  if (ListTextHolds(list, system)) {
    chosen = system;
  } else {
    chosen = ChainToOffered(file, list, file.Read(system, u"rel"), result);
    if (chosen.empty() && !result.fatalMessage) {
      // The mask keeps the low ten bits, the primary language: 0x0804 gives 0x0004, whose section
      // starts a second chain and is itself tested first.
      const Text primary = LanguageSection(language.id & 0x3FF);
      chosen = ChainToOffered(file, list, primary, result);
    }
    if (result.fatalMessage) return result;
    if (chosen.empty()) chosen = file.Read(u"Default", u"rel");
  }
  result.target = chosen.empty() ? 0 : LanguageItemData(chosen);
  return result;
}

std::optional<std::size_t> TargetEntryIndex(const LanguageListResult& result) {
  if (result.fatalMessage) return std::nullopt;
  for (std::size_t i = 0; i < result.entries.size(); ++i) {
    if (result.entries[i].itemData == result.target) return i;
  }
  return std::nullopt;
}

}  // namespace launcher
