// The update query (module mUpdate): asks the update service whether a newer game version exists.
#pragma once

#include <cstdint>
#include <functional>

#include "base/types.h"
#include "update/http_client.h"

namespace launcher {

struct UpdateInfo {
  std::int32_t Failed = 1;  // 0 when a usable answer arrived
  Text NewVersion;          // the answer's newver, spaces trimmed
  Text DownloadUrl;         // the answer's downurl, spaces trimmed
};

// The query address: base + "?app=" + application name + "&appver=" + game version + "&os=" +
// the system family + "&osver=" + the system version. Each value is percent-encoded from its
// bytes in the system ANSI code page (all but A-Z a-z 0-9 - . _ ~), so that a line end, "&" or
// "#" in version.txt cannot break the request, while the server decodes exactly the bytes an
// unencoded address would have carried.
Text BuildUpdateAddress(TextView appName, TextView gameVersion, TextView baseAddress);

// The content of the first element `name` of the text, or "^ERROR" when there is none.
Text PickTag(TextView text, TextView name);

// Fetches the query address and reads the answer. Failed = 1 for a status of 400 or more (599:
// no answer), for an answer without an "update" element, and for one whose "update" lacks
// "newver" or "downurl" (half an answer is no answer). An address without ":" raises (error 5).
// `idle` runs while the network is waited on; `limits` bound the exchange.
UpdateInfo QueryUpdate(TextView appName, TextView gameVersion, TextView baseAddress,
                       const std::function<void()>& idle = {}, const HttpLimits& limits = {});

}  // namespace launcher
