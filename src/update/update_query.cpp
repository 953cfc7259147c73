/*
 * Builds the query address from the application name, game version and system family and version,
 * then fetches it with HttpFetch. It decodes the body as text and looks for the update element,
 * then for newver and downurl inside it. PercentEncoded serves BuildUpdateAddress, while PickTag
 * and TrimSpaces turn the answer into an UpdateInfo. That UpdateInfo keeps Failed = 1 unless every
 * element is found.
 */
#include "update/update_query.h"

#include "base/number_text.h"
#include "lang/text_decoding.h"
#include "lang/text_lookup.h"
#include "update/http_client.h"
#include "util/version_info.h"

namespace launcher {

namespace {

// PickTag's result for an absent element. It is compared by value, so an element whose content is
// exactly this text also counts as missing.
constexpr TextView kMissing = u"^ERROR";

Text PercentEncoded(TextView value) {
  Text out;
  for (const std::uint8_t byte : EncodeText(value, 0)) {
    // Only the unreserved characters stay as they are. Every other byte, each byte of a multi-byte
    // ANSI character included, becomes a percent sign and two hex digits.
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                       byte == '_' || byte == '~';
    if (plain) {
      out.push_back(static_cast<char16_t>(byte));
    } else {
      out.push_back(u'%');
      out.push_back(HexDigit(byte >> 4));
      out.push_back(HexDigit(byte));
    }
  }
  return out;
}

Text TrimSpaces(TextView text) {
  const auto first = text.find_first_not_of(u' ');
  // An empty or all-space text gives empty text. Only U+0020 is trimmed, never tabs or line ends.
  if (first == TextView::npos) return Text();
  const auto last = text.find_last_not_of(u' ');
  return Text(text.substr(first, last - first + 1));
}

}  // namespace

Text BuildUpdateAddress(TextView appName, TextView gameVersion, TextView baseAddress) {
  return Text(baseAddress) + u"?app=" + PercentEncoded(appName) + u"&appver=" +
         PercentEncoded(gameVersion) + u"&os=" + PercentEncoded(GetWindowsKind()) + u"&osver=" +
         PercentEncoded(GetWindowsVersion());
}

Text PickTag(TextView text, TextView name) { return PickXmlTag(text, name, 1); }

UpdateInfo QueryUpdate(TextView appName, TextView gameVersion, TextView baseAddress,
                       const std::function<void()>& idle, const HttpLimits& limits) {
  UpdateInfo info;
  const HttpResponse response =
      HttpFetch(BuildUpdateAddress(appName, gameVersion, baseAddress), {}, idle, limits);
  // The 599 of a failed or cut-off exchange also lands here, so info keeps Failed = 1.
  if (response.status >= 400) return info;
  const Text text = DecodeTextBasic(response.body, 0);
  const Text update = PickTag(text, u"update");
  if (update == kMissing) return info;
  // Both children are searched within the update element's content only, so same-named elements
  // outside it are ignored.
  const Text newVersion = PickTag(update, u"newver");
  const Text downloadUrl = PickTag(update, u"downurl");
  if (newVersion == kMissing || downloadUrl == kMissing) return info;
  info.NewVersion = TrimSpaces(newVersion);
  info.DownloadUrl = TrimSpaces(downloadUrl);
  info.Failed = 0;
  return info;
}

}  // namespace launcher
