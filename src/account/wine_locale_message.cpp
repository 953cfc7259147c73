/*
 * Turns a Wine locale outcome into a message for the player and a line for the log.
 * WineLocaleMessage picks a text ID and an English fallback for each problem. It fills {1} with
 * the locale and {2} with the detail. WineLocaleLogLine builds an English line from the same
 * fields, so the log does not depend on the current language.
 */
#include "account/wine_locale_message.h"

#include "base/utf.h"
#include "lang/text_format.h"
#include "lang/text_ids.h"

namespace launcher {

namespace {

constexpr char16_t kStarted[] =
    u"The game was started, but it will show garbled text: Wine needs the locale {1}, which is "
    u"not installed, ";
constexpr char16_t kSystemWide[] =
    u"enable {1} for the whole system (sudo dpkg-reconfigure locales), then start the game again.";

}  // namespace

Text WineLocaleMessage(const TextSource& texts, const platform::WineLocaleOutcome& outcome) {
  using platform::LocaleProblem;
  std::int32_t id = text_id::kWineLocaleFailed;
  Text fallback;
  // Any problem not named below keeps kWineLocaleFailed and a fallback that shows the detail
  // itself as the cause.
  switch (outcome.problem) {
    case LocaleProblem::NoSources:
      id = text_id::kWineLocaleNoSources;
      fallback = Text(kStarted) + u"and the locale sources to make it are missing from {2}. To "
                 u"fix it, install them (sudo apt install locales), or " + kSystemWide;
      break;
    case LocaleProblem::NoCompiler:
      id = text_id::kWineLocaleNoCompiler;
      fallback = Text(kStarted) + u"and localedef, the program that makes it, is missing. To fix "
                 u"it, install it (sudo apt install libc-bin locales), or " + kSystemWide;
      break;
    case LocaleProblem::NoSpace:
      id = text_id::kWineLocaleNoSpace;
      fallback = Text(kStarted) + u"and there is not enough free space in {2} to make it (16 MiB "
                 u"are needed). To fix it, free some space there, or " + kSystemWide;
      break;
    default:
      fallback = Text(kStarted) + u"and making it failed: {2}. To fix it, " + kSystemWide;
      break;
  }
  // Both arguments are always passed, even when the chosen text has no {2}, as in the localedef
  // case.
  return FormatText(LookupText(texts, id, fallback),
                    {FromUtf8(outcome.locale), FromUtf8(outcome.detail)});
}

Text WineLocaleLogLine(const platform::WineLocaleOutcome& outcome) {
  using platform::LocaleProblem;
  Text why;
  switch (outcome.problem) {
    case LocaleProblem::NoSources:
      why = u"no locale sources in " + FromUtf8(outcome.detail);
      break;
    case LocaleProblem::NoCompiler:
      why = u"localedef is not installed";
      break;
    case LocaleProblem::NoSpace:
      why = u"not enough free space in " + FromUtf8(outcome.detail);
      break;
    default:
      // Here the detail is the whole reason, unlike the cases above, where it follows a fixed
      // phrase.
      why = FromUtf8(outcome.detail);
      break;
  }
  return u"StartClient: the locale " + FromUtf8(outcome.locale) + u" could not be made: " + why;
}

}  // namespace launcher
