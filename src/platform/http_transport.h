// One HTTP GET through libcurl, standing in for the Windows internet client: HTTP/1.0, no cache,
// redirects followed between http and https only (never from https down to http, never to
// another host over plain http: such a redirect fails the exchange and says why), the proxy from the environment (http_proxy,
// https_proxy, no_proxy) unless one is named, certificates verified for https.
//
// Unlike the Windows client it never waits without bound: the connection and the whole exchange
// have time limits and the body has a size limit, and each ends the exchange as a failure.
//
// libcurl lives in a module of its own (liblauncher_http.so, beside the program), loaded on the
// first exchange: a start without an update check never maps it. A module that cannot be loaded
// makes the exchange a failure that says so.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace launcher::platform {

struct HttpTransferRequest {
  std::string scheme;  // "http" or "https"; anything else fails without a request
  std::string host;    // a name, an IPv4 address or a bracketed IPv6 address
  std::int32_t port = 0;  // 0: the scheme's default
  std::string target;  // path and query as they go on the request line ("/" when empty)
  std::string userAgent;
  std::string proxy;   // empty: the environment's
  std::int32_t connectTimeoutMs = 5000;
  std::int32_t totalTimeoutMs = 30000;
  std::int64_t maxBodyBytes = 4 << 20;
};

struct HttpTransferResult {
  bool completed = false;  // a status arrived and the whole body with it
  std::int32_t status = 0;
  std::string error;       // the library's explanation when not completed
};

// Body bytes as they arrive, in order. Returning false ends the exchange as a failure.
using HttpBodySink = std::function<bool(const std::uint8_t* data, std::size_t size)>;

// Runs the exchange on the calling thread. `idle`, when given, is called every few
// milliseconds while waiting on the network (the window keeps painting through it).
HttpTransferResult HttpTransfer(const HttpTransferRequest& request, const HttpBodySink& sink,
                                const std::function<void()>& idle = {});

}  // namespace launcher::platform
