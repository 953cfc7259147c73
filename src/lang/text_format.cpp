/*
 * Fills numbered placeholders by replacing each "{n}" in turn with its argument.
 */
#include "lang/text_format.h"

#include <string>

#include "base/number_text.h"

namespace launcher {

namespace {

void ReplaceAll(Text& text, TextView from, TextView to) {
  Text out;
  std::size_t start = 0;
  // Matches are found in the unchanged text, from just past the previous match, so a replacement
  // is never searched again within one call.
  for (std::size_t at = text.find(from); at != Text::npos; at = text.find(from, start)) {
    out.append(text, start, at - start).append(to);
    start = at + from.size();
  }
  // start stays 0 only when nothing matched, because a match moves it past a placeholder that is
  // never empty.
  if (start == 0) return;  // nothing found: leave the text as it is
  out.append(text, start, Text::npos);
  text = std::move(out);
}

}  // namespace

Text FormatText(TextView pattern, std::span<const Text> args) {
  Text result(pattern);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const Text placeholder = u"{" + DecimalText(static_cast<std::int64_t>(i) + 1) + u"}";
    ReplaceAll(result, placeholder, args[i]);
  }
  return result;
}

Text FormatText(TextView pattern, std::initializer_list<Text> args) {
  return FormatText(pattern, std::span<const Text>(args.begin(), args.size()));
}

}  // namespace launcher
