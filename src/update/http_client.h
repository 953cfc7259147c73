// One HTTP GET for the update check (module mHttp): the status and the whole body.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/types.h"

namespace launcher {

// The status reported when no status could be obtained: no connection, an unsupported scheme,
// a request that could not be sent, or an exchange cut off by a time or size limit.
inline constexpr std::int32_t kHttpNoStatus = 599;

// Limits of one exchange. The defaults are far beyond what an update answer needs; tests
// shorten them.
struct HttpLimits {
  std::int32_t connectTimeoutMs = 5000;
  std::int32_t totalTimeoutMs = 30000;
  std::int64_t maxBodyBytes = 4 << 20;
};

// "ZE/1.12 (WinINet; Windows; zh-CN) " + the application title + "/" + the own revision.
Text HttpUserAgent();

struct HttpResponse {
  std::int32_t status = kHttpNoStatus;
  Bytes body;  // whatever the status; empty for 599
  std::vector<std::int32_t> readSizes;  // the body's reads, in order: 2048 each but the last
};

// GETs the address (SplitUrl parts; host and path in the system ANSI code page, bytes that may
// not stand on a request line percent-encoded) with the given proxy, empty for the
// environment's. Only http and https are fetched; any other scheme gives 599 without a request.
// An address without ":" raises LauncherError 5 (from SplitUrl). `idle` runs every few
// milliseconds while the network is waited on.
HttpResponse HttpFetch(TextView address, TextView proxy = {},
                       const std::function<void()>& idle = {}, const HttpLimits& limits = {});

// HttpFetch in the shape the update query calls: the status, with the body placed in `body`.
std::int32_t HttpGet(TextView address, Bytes& body, TextView proxy = {},
                     const HttpLimits& limits = {});

}  // namespace launcher
