// The language step of the settings load: the offered languages of the language file as
// selector entries, and the language to start with. Kept apart from the window, which fills
// cbLang from the result, shows its messages and selects the target entry.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/types.h"
#include "lang/language_id.h"

namespace launcher {

struct LanguageEntry {
  Text caption;              // "<00000000> (<00000001>)"
  std::int32_t itemData;     // the element's "&H" reading: 8000-FFFF come out negative
};

struct LanguageListResult {
  std::vector<LanguageEntry> entries;  // in list order, empty elements skipped
  std::int32_t target = 0;             // the language to select; may match no entry
  // Shown (error icon, owned by the main window) when the file offers no languages; the step
  // goes on with an empty list.
  std::optional<Text> invalidFileMessage;
  // A "rel" chain of more than 100 sections: show it, then the program must end at once
  // (EndOnFatalLanguageLoop does both). target is meaningless then.
  std::optional<Text> fatalMessage;
};

// Logs "cmReload::Lang" and "UpdateStatus: Loading Language Data...", sets `language` to the
// system default S, reads the offered languages of the language file below `appPath` and
// chooses the target: S when its
// four-digit form occurs in the list text, else the end of S's "rel" chain, else of the chain
// from S's primary language, else the "rel" of "Default". A list element whose "&H" reading
// overflows 32 bits raises error 6 (Overflow) to the caller.
LanguageListResult LoadLanguageList(const Text& appPath, CurrentLanguage& language);

// The index of the first entry whose item data equals the target, or none.
std::optional<std::size_t> TargetEntryIndex(const LanguageListResult& result);

// "Launcher/launcher-lang.ini 文件内容非法!\nLauncher/launcher-lang.ini file is invalid!"
Text InvalidLanguageFileMessage();

// A list element or "rel" value as item data: hexadecimal digits up to the first other
// character; up to four digits give a signed 16-bit value, up to eight a signed 32-bit one.
std::int32_t LanguageItemData(TextView element);

}  // namespace launcher
