// What the player is told about the game's start: what keeps it from starting (found before the
// login is sent), a start that failed, and a game that ended with a failure within its first
// seconds. Each is a language text with a built-in English default that names cause and fix.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/types.h"
#include "lang/text_lookup.h"
#include "platform/game_process.h"
#include "platform/start_requirements.h"

namespace launcher {

// A game that ends within this time after its start has not really run. It covers Wine making a
// new prefix at a player's first start (its "please wait" window; 15 to 25 s measured here) and
// then failing to load the game; a game a player has seen and left runs far longer.
inline constexpr std::int64_t kEarlyEndMs = 30000;

// How many lines of the game log the message shows, and how long each may be.
inline constexpr std::size_t kShownLogLines = 8;
inline constexpr std::size_t kShownLineLength = 160;
// How many lines at the log's end are searched for Wine's loader errors.
inline constexpr std::size_t kSearchedLogLines = 60;

// The message for a check that found the start impossible; none when nothing is amiss.
std::optional<Text> StartCheckMessage(const TextSource& texts, const platform::StartCheck& check);

// How the game ended, in a few words ("exit status 3", "signal 11 (SIGSEGV)", "Wine status
// c0000135, exit status 53"), when the end is a failure within kEarlyEndMs: a non-zero status, a
// signal, or Wine's loader status in the log even with status 0. None otherwise.
std::optional<Text> EarlyFailure(const platform::ProgramEnd& end,
                                 const std::vector<std::string>& logTail);

// The lines the message shows: the last kShownLogLines of the tail, with Wine's loader errors
// put in front when they lie further up.
std::vector<std::string> ShownLogLines(const std::vector<std::string>& logTail);

// The two messages about a failed start; both offer to open the game log (Yes opens it).
Text GameEndedText(const TextSource& texts, TextView status,
                   const std::vector<std::string>& shownLines, TextView logPath);
Text GameNotStartedText(const TextSource& texts, TextView failure, TextView logPath);

}  // namespace launcher
