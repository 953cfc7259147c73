// Breaking an update address into what a connection needs (module mHttp).
#pragma once

#include <cstdint>

#include "base/types.h"

namespace launcher {

struct UrlParts {
  Text Scheme;  // lower case
  Text Host;
  std::int32_t Port = 0;  // 80 for http, 443 for https, 0 for other schemes, unless given
  Text Path;    // from the first "/" or "?" after the host to the end, query included; may be empty
};

// The scheme is the text before the first ":", the host starts three characters after it (just
// past "://") and ends at the first "/" or "?" — so "http://host?app=x" asks the root with its
// query. A ":" in the host divides it at its last ":" (one inside the brackets of an IPv6
// literal does not): the port after it is read like a version part ("host:" and "host:abc" give
// 0, which asks for the scheme's default port). An address without ":" raises LauncherError 5
// from "mHttp.SplitUrl"; a port beyond the 32-bit range raises error 6.
UrlParts SplitUrl(TextView address);

}  // namespace launcher
