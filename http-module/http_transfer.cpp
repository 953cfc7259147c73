// One HTTP GET through libcurl: HTTP/1.0, no cache, redirects followed between http and https
// only and never from https down to http nor to another host over plain http, the proxy from the environment (http_proxy, https_proxy, no_proxy) unless one is named,
// certificates verified for https, time limits on the connection and the whole exchange, and a
// size limit on the body.
#include "launcher_http.h"

#include <curl/curl.h>

#include <strings.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

namespace {

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct UrlDeleter {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The redirects followed at most, as libcurl's own following would.
constexpr int kMaxRedirects = 10;

// A response that sends the client on: its body is not the answer.
bool IsRedirectStatus(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where the current response sends the client, when it is a redirect; null otherwise.
const char* RedirectTarget(CURL* easy) {
  long status = 0;
  char* target = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
      !IsRedirectStatus(status) ||
      curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target) != CURLE_OK) {
    return nullptr;
  }
  return target;
}

struct BodyState {
  CURL* easy = nullptr;
  launcher_http_body_fn sink = nullptr;
  void* sinkUser = nullptr;
  std::int64_t received = 0;
  std::int64_t limit = 0;
  bool overLimit = false;
  int redirect = -1;  // per response: -1 not known yet, 1 a redirect (body dropped), 0 the answer
  bool location = false;  // the current response names a Location
};

// Notes whether the response whose headers arrive names a place to go (a status line starts
// the headers of each response).
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<BodyState*>(user);
  const std::size_t bytes = size * count;
  const std::string line(data, bytes);
  if (line.rfind("HTTP/", 0) == 0) {
    state->location = false;
  } else if (line.size() > 9 && strncasecmp(line.c_str(), "location:", 9) == 0 &&
             line.find_first_not_of(" \t\r\n", 9) != std::string::npos) {
    state->location = true;
  }
  return bytes;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto* state = static_cast<BodyState*>(user);
  const std::size_t bytes = size * count;
  // The headers are complete once the body starts: a redirect's body is dropped.
  if (state->redirect < 0) {
    long status = 0;
    curl_easy_getinfo(state->easy, CURLINFO_RESPONSE_CODE, &status);
    state->redirect = IsRedirectStatus(status) && state->location ? 1 : 0;
  }
  if (state->redirect == 1) return bytes;
  state->received += static_cast<std::int64_t>(bytes);
  if (state->received > state->limit) {
    state->overLimit = true;
    return 0;  // any short count ends the transfer with a write error
  }
  if (bytes > 0 &&
      state->sink(state->sinkUser, reinterpret_cast<const std::uint8_t*>(data), bytes) == 0)
    return 0;
  return bytes;
}

// The address from its parts, each set on its own so that nothing in the host or the target
// can be read as another part (a "@" in the host is not a user name).
std::unique_ptr<CURLU, UrlDeleter> BuildUrl(const launcher_http_request& request) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) return nullptr;
  std::string path = request.target != nullptr ? request.target : "";
  std::string query;
  const auto question = path.find('?');
  if (question != std::string::npos) {
    query = path.substr(question + 1);
    path.erase(question);
  }
  if (path.empty() || path[0] != '/') path.insert(path.begin(), '/');
  if (curl_url_set(url.get(), CURLUPART_SCHEME, request.scheme, 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_HOST, request.host, 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PATH, path.c_str(), 0) != CURLUE_OK) {
    return nullptr;
  }
  if (question != std::string::npos &&
      curl_url_set(url.get(), CURLUPART_QUERY, query.c_str(), 0) != CURLUE_OK) {
    return nullptr;
  }
  // Port 0 asks for the scheme's default, as it does for the Windows client.
  if (request.port != 0 &&
      curl_url_set(url.get(), CURLUPART_PORT, std::to_string(request.port).c_str(), 0) !=
          CURLUE_OK) {
    return nullptr;
  }
  return url;
}

void Fail(launcher_http_result* result, const char* why) {
  result->completed = 0;
  result->status = 0;
  std::snprintf(result->error, sizeof result->error, "%s", why);
}

struct UrlOrigin {
  std::string scheme;
  std::string host;
};

UrlOrigin OriginOf(CURLU* url) {
  UrlOrigin origin;
  char* part = nullptr;
  if (curl_url_get(url, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) origin.scheme = part;
  curl_free(part);
  part = nullptr;
  if (curl_url_get(url, CURLUPART_HOST, &part, 0) == CURLUE_OK) origin.host = part;
  curl_free(part);
  return origin;
}

// Why a redirect from `from` to `to` is not followed; empty when it is. The update answer must
// not be downgraded: from https only to https, and to another host only over https.
std::string RefusedRedirect(const UrlOrigin& from, const UrlOrigin& to) {
  if (to.scheme != "http" && to.scheme != "https") return "to a scheme other than http and https";
  if (from.scheme == "https" && to.scheme == "http") return "from https down to plain http";
  if (strcasecmp(from.host.c_str(), to.host.c_str()) != 0 && to.scheme != "https") {
    return "to another host over plain http";
  }
  return {};
}

std::string WholeUrl(CURLU* url) {
  char* text = nullptr;
  std::string whole;
  if (curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK) whole = text;
  curl_free(text);
  return whole;
}

// One request and its response on the easy handle; `finished` tells whether the library got to
// the end of it, the result how that end went.
CURLcode PerformOnce(CURLM* multi, CURL* h, launcher_http_idle_fn idle, void* idleUser,
                     bool& finished) {
  finished = false;
  if (curl_multi_add_handle(multi, h) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode outcome = CURLE_OK;
  while (!finished) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      outcome = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
      if (message->msg == CURLMSG_DONE) {
        outcome = message->data.result;
        finished = true;
      }
    }
    if (finished || running == 0) break;
    // Short waits while someone wants to keep a window alive, longer ones otherwise; the
    // library's own time limits end the exchange either way.
    curl_multi_poll(multi, nullptr, 0, idle != nullptr ? 15 : 100, nullptr);
    if (idle != nullptr) idle(idleUser);
  }
  curl_multi_remove_handle(multi, h);
  return outcome;
}

void Transfer(const launcher_http_request& request, launcher_http_body_fn sink, void* sinkUser,
              launcher_http_idle_fn idle, void* idleUser, launcher_http_result* out) {
  const std::string scheme = request.scheme != nullptr ? request.scheme : "";
  if (scheme != "http" && scheme != "https") return Fail(out, "unsupported scheme");
  if (request.host == nullptr || *request.host == '\0') return Fail(out, "no host");
  InitCurlOnce();
  auto url = BuildUrl(request);
  if (!url) return Fail(out, "malformed address");
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return Fail(out, "no handle");

  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const char* header : {"Pragma: no-cache", "Cache-Control: no-cache"}) {
    curl_slist* appended = curl_slist_append(headers.get(), header);
    if (appended == nullptr) return Fail(out, "out of memory");
    (void)headers.release();
    headers.reset(appended);
  }

  BodyState body;
  body.easy = easy.get();
  body.sink = sink;
  body.sinkUser = sinkUser;
  body.limit = request.max_body_bytes;

  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_CURLU, url.get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, one at a time, each checked before it is taken.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent != nullptr ? request.user_agent : "");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (request.proxy != nullptr && *request.proxy != '\0')
    curl_easy_setopt(h, CURLOPT_PROXY, request.proxy);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout_ms));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout_ms));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &body);

  // The time limit is the whole exchange's, redirects included.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(request.total_timeout_ms);
  std::unique_ptr<CURLU, UrlDeleter> current = std::move(url);
  for (int redirects = 0;; ++redirects) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (redirects > 0) {
      if (left.count() <= 0) return Fail(out, curl_easy_strerror(CURLE_OPERATION_TIMEDOUT));
      curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    }
    body.redirect = -1;
    bool finished = false;
    const CURLcode outcome = PerformOnce(multi.get(), h, idle, idleUser, finished);
    if (!finished && outcome == CURLE_OK) return Fail(out, "transfer did not finish");
    if (body.overLimit) return Fail(out, "body larger than the limit");
    if (outcome != CURLE_OK) return Fail(out, curl_easy_strerror(outcome));
    const char* target = RedirectTarget(h);
    if (target == nullptr) break;  // the answer
    std::unique_ptr<CURLU, UrlDeleter> next(curl_url());
    if (!next || curl_url_set(next.get(), CURLUPART_URL, target, 0) != CURLUE_OK) {
      return Fail(out, ("redirect to a malformed address refused: " + std::string(target)).c_str());
    }
    const std::string refused = RefusedRedirect(OriginOf(current.get()), OriginOf(next.get()));
    if (!refused.empty()) {
      return Fail(out, ("redirect " + refused + " refused: " + WholeUrl(current.get()) + " -> " +
                        target).c_str());
    }
    if (redirects == kMaxRedirects) return Fail(out, "too many redirects");
    curl_easy_setopt(h, CURLOPT_CURLU, next.get());
    current = std::move(next);
  }
  long status = 0;
  if (curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status <= 0) {
    return Fail(out, "no status");
  }
  out->completed = 1;
  out->status = static_cast<std::int32_t>(status);
  out->error[0] = '\0';
}

}  // namespace

extern "C" void launcher_http_transfer(const launcher_http_request* request,
                                       launcher_http_body_fn body, void* body_user,
                                       launcher_http_idle_fn idle, void* idle_user,
                                       launcher_http_result* result) {
  if (result == nullptr) return;
  if (request == nullptr || body == nullptr) return Fail(result, "no request");
  Transfer(*request, body, body_user, idle, idle_user, result);
}
