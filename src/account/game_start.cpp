/*
 * Turns a start check, a game's end and its log tail into the messages the player sees. Each text
 * is looked up by its id in the language texts, with the built-in English as the fallback, and is
 * filled through FormatText. EarlyFailure decides whether an end counts as a failure at all, and
 * ShownLogLines picks the log lines. GameEndedText or GameNotStartedText then wraps these with the
 * status and the log path.
 */
#include "account/game_start.h"

#include "base/number_text.h"
#include "base/utf.h"
#include "lang/text_format.h"
#include "lang/text_ids.h"

namespace launcher {

namespace {

namespace id = text_id;

// The built-in texts, used where the language file has none.
constexpr TextView kClientMissingText =
    u"The game program {1} is missing. Put the game's files back into the game folder "
    u"(reinstall the game if need be), or set Client in section [EXE] of "
    u"Launcher/launcher.ini to the game's program.";
constexpr TextView kClientNotExecutableText =
    u"The game program {1} may not be executed. Allow it (chmod +x on the file), then start "
    u"again.";
constexpr TextView kClientNotAProgramText =
    u"{1} is neither a Linux nor a Windows program. Set Client in section [EXE] of "
    u"Launcher/launcher.ini to the game's program, or reinstall the game.";
constexpr TextView kWineMissingText =
    u"The game is a Windows program and needs Wine, which is not installed. Install the package "
    u"wine (as root: apt-get install wine), or set WINE to the Wine program, then start again.";
constexpr TextView kWineNotRunnableText =
    u"The Wine program named by WINE ({1}) cannot be run. Correct WINE, or unset it to use the "
    u"installed wine, then start again.";
constexpr TextView kWine32MissingText =
    u"The game is a 32-bit Windows program, and Wine's 32-bit part is not installed ({1} is "
    u"missing). Install the package wine32 (on Debian, as root: dpkg --add-architecture i386 "
    u"&& apt-get update && apt-get install wine32:i386), then start again.";
constexpr TextView kWinePrefix64OnlyText =
    u"The Wine prefix {1} was made without Wine's 32-bit part and cannot run this 32-bit game. "
    u"Set it aside (for example: mv {1} {1}.64bit); Wine makes a new one at the next start.";
constexpr TextView kGameEndedAtOnceText =
    u"The game ended at once ({1}). The last lines of its log:{2}They usually name the cause; "
    u"for a Windows game, a DLL reported as not found belongs in the game folder. Open the "
    u"game log {3} now?";
constexpr TextView kGameNotStartedText =
    u"The game could not be started: {1}. Check the game's files and Wine, then start again. "
    u"Open the game log {2} now?";

Text Look(const TextSource& texts, std::int32_t textId, TextView builtIn) {
  return LookupText(texts, textId, Text(builtIn));
}

// "c0000135" from Wine's "… failed, status c0000135" (an NT error status), else empty.
std::string LoaderStatus(const std::string& line) {
  static constexpr std::string_view kMarker = "status c";
  const std::size_t at = line.find(kMarker);
  // Only lines that also carry "err:" count, so a status named in other output is passed over.
  if (at == std::string::npos || line.find("err:") == std::string::npos) return {};
  // The marker ends in the status's first character c, so the code is taken from that c: in "…
  // failed, status c0000135", from points at c and the next eight characters give c0000135.
  const std::size_t from = at + kMarker.size() - 1;
  // A line that ends before eight characters, or has a non-hex character among them (checked
  // below), gives no code.
  if (line.size() < from + 8) return {};
  const std::string code = line.substr(from, 8);
  for (const char c : code) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return {};
  }
  return code;
}

bool IsLoaderError(const std::string& line) {
  return line.find("err:module:") != std::string::npos;
}

Text SignalWords(int signal) {
  static constexpr struct {
    int number;
    const char16_t* name;
  } kNames[] = {{1, u"SIGHUP"},  {2, u"SIGINT"},   {3, u"SIGQUIT"},  {4, u"SIGILL"},
                {5, u"SIGTRAP"}, {6, u"SIGABRT"},  {7, u"SIGBUS"},   {8, u"SIGFPE"},
                {9, u"SIGKILL"}, {11, u"SIGSEGV"}, {13, u"SIGPIPE"}, {15, u"SIGTERM"}};
  Text words = u"signal " + DecimalText(signal);
  for (const auto& n : kNames) {
    if (n.number == signal) words += u" (" + Text(n.name) + u")";
  }
  return words;
}

}  // namespace

std::optional<Text> StartCheckMessage(const TextSource& texts, const platform::StartCheck& check) {
  using platform::StartProblem;
  const Text detail = FromUtf8(check.detail);
  switch (check.problem) {
    case StartProblem::None:
      return std::nullopt;
    case StartProblem::ProgramMissing:
      return FormatText(Look(texts, id::kClientMissing, kClientMissingText), {detail});
    case StartProblem::NotExecutable:
      return FormatText(Look(texts, id::kClientNotExecutable, kClientNotExecutableText), {detail});
    case StartProblem::NotAProgram:
      return FormatText(Look(texts, id::kClientNotAProgram, kClientNotAProgramText), {detail});
    case StartProblem::WineMissing:
      // This text has no placeholder, so it is returned without formatting.
      return Look(texts, id::kWineMissing, kWineMissingText);
    case StartProblem::WineNotRunnable:
      return FormatText(Look(texts, id::kWineNotRunnable, kWineNotRunnableText), {detail});
    case StartProblem::Wine32Missing:
      return FormatText(Look(texts, id::kWine32Missing, kWine32MissingText), {detail});
    case StartProblem::PrefixWithout32Bit:
      return FormatText(Look(texts, id::kWinePrefix64Only, kWinePrefix64OnlyText), {detail});
  }
  // Reached only for a problem value outside the listed ones, which gives no message.
  return std::nullopt;
}

std::optional<Text> EarlyFailure(const platform::ProgramEnd& end,
                                 const std::vector<std::string>& logTail) {
  // An end after more than kEarlyEndMs is never reported, whatever its status.
  if (end.afterMs > kEarlyEndMs) return std::nullopt;
  std::string loader;
  for (const std::string& line : logTail) {
    // When several lines carry a status, the last one in the tail wins.
    if (const std::string code = LoaderStatus(line); !code.empty()) loader = code;
  }
  // A signal is told alone, even when the log holds a loader status.
  if (end.signaled) return SignalWords(end.status);
  const Text exit = u"exit status " + DecimalText(end.status);
  if (!loader.empty()) {
    const Text wine = u"Wine status " + FromUtf8(loader);
    // Status c0000135 with exit 53 gives "Wine status c0000135, exit status 53", and with exit 0
    // only the Wine part, so a zero exit still counts as a failure when the loader reported one.
    return end.status != 0 ? wine + u", " + exit : wine;
  }
  if (end.status != 0) return exit;
  return std::nullopt;
}

std::vector<std::string> ShownLogLines(const std::vector<std::string>& logTail) {
  const std::size_t first = logTail.size() > kShownLogLines ? logTail.size() - kShownLogLines : 0;
  std::vector<std::string> shown;
  // At most three loader errors from above the shown lines are kept, in log order.
  for (std::size_t i = 0; i < first && shown.size() < 3; ++i) {
    if (IsLoaderError(logTail[i])) shown.push_back(logTail[i]);
  }
  bool loaderShown = false;
  for (std::size_t i = first; i < logTail.size(); ++i) loaderShown |= IsLoaderError(logTail[i]);
  // When a loader error is among the shown lines, none from further up are put in front.
  if (loaderShown) shown.clear();
  if (!shown.empty()) shown.emplace_back("…");
  shown.insert(shown.end(), logTail.begin() + static_cast<std::ptrdiff_t>(first), logTail.end());
  return shown;
}

Text GameEndedText(const TextSource& texts, TextView status,
                   const std::vector<std::string>& shownLines, TextView logPath) {
  // The lines are set apart by a blank line on each side; an empty list shows a dash instead.
  Text lines = u"\n\n";
  for (const std::string& line : shownLines) lines += FromUtf8(line) + u"\n";
  if (shownLines.empty()) lines += u"—\n";
  lines += u"\n";
  return FormatText(Look(texts, id::kGameEndedAtOnce, kGameEndedAtOnceText),
                    {Text(status), lines, Text(logPath)});
}

Text GameNotStartedText(const TextSource& texts, TextView failure, TextView logPath) {
  return FormatText(Look(texts, id::kGameNotStarted, kGameNotStartedText),
                    {Text(failure), Text(logPath)});
}

}  // namespace launcher
