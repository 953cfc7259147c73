/*
 * Splits an address into scheme, host, port and path for the HTTP client; the only check is that a
 * colon is present.
 */
#include "update/url_parts.h"

#include "base/error.h"
#include "base/number_text.h"

namespace launcher {

namespace {

constexpr TextView kSource = u"mHttp.SplitUrl";

Text LowerAscii(TextView text) {
  Text out(text);
  for (char16_t& c : out) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return out;
}

}  // namespace

UrlParts SplitUrl(TextView address) {
  const auto colon = address.find(u':');
  if (colon == TextView::npos) {
    throw LauncherError(kErrInvalidArgument, u"Invalid procedure call or argument", Text(kSource));
  }
  UrlParts parts;
  parts.Scheme = LowerAscii(address.substr(0, colon));
  if (parts.Scheme == u"http") parts.Port = 80;
  else if (parts.Scheme == u"https") parts.Port = 443;

  // The "://" is assumed, not checked. In "http:x", hostBegin is 8 but the size is 6, so the host
  // and path stay empty.
  const std::size_t hostBegin = colon + 3;
  TextView host = hostBegin < address.size() ? address.substr(hostBegin) : TextView{};
  const auto hostEnd = host.find_first_of(u"/?");
  if (hostEnd != TextView::npos) {
    parts.Path = Text(host.substr(hostEnd));
    host = host.substr(0, hostEnd);
  }
  const auto portColon = host.rfind(u':');
  const auto bracket = host.rfind(u']');
  // A colon counts as the port divider only after the last "]". So "[::1]" keeps its host whole,
  // while "[::1]:8080" yields port 8080 and host "[::1]".
  if (portColon != TextView::npos && (bracket == TextView::npos || portColon > bracket)) {
    parts.Port = LeadingInt32(host.substr(portColon + 1), kSource);
    host = host.substr(0, portColon);
  }
  parts.Host = Text(host);
  return parts;
}

}  // namespace launcher
