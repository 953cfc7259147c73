#include "platform/http_transport.h"

#include <launcher_http.h>

#include <memory>

#include "base/utf.h"
#include "platform/paths.h"
#include "platform/shared_library.h"

namespace launcher::platform {

namespace {

struct LoadedTransport {
  SharedLibrary library;
  launcher_http_transfer_fn transfer = nullptr;
};

// The module beside the program first (the one it was built with), then the system's search.
// Kept once loaded (process-wide, as dlopen is); a failed load is tried again at the next exchange,
// as the cause (a module put in place late, no free descriptor) may have passed.
launcher_http_transfer_fn Transport(std::string& why) {
  static LoadedTransport* loaded = nullptr;
  if (loaded != nullptr) return loaded->transfer;
  auto attempt = std::make_unique<LoadedTransport>();
  const Text name = FromUtf8(LAUNCHER_HTTP_LIBRARY);
  const Text exe = ExecutablePath();
  const auto slash = exe.rfind(u'/');
  const bool opened =
      (slash != Text::npos && attempt->library.Open(exe.substr(0, slash + 1) + name)) ||
      attempt->library.Open(name);
  if (opened) {
    attempt->transfer = reinterpret_cast<launcher_http_transfer_fn>(
        attempt->library.Symbol(LAUNCHER_HTTP_TRANSFER));
  }
  if (attempt->transfer == nullptr) {
    why = "the HTTP module " LAUNCHER_HTTP_LIBRARY " cannot be loaded: " +
          ToUtf8(attempt->library.LastError());
    return nullptr;
  }
  loaded = attempt.release();
  return loaded->transfer;
}

std::int32_t OnBody(void* user, const std::uint8_t* data, std::size_t size) {
  return (*static_cast<const HttpBodySink*>(user))(data, size) ? 1 : 0;
}

void OnIdle(void* user) { (*static_cast<const std::function<void()>*>(user))(); }

}  // namespace

HttpTransferResult HttpTransfer(const HttpTransferRequest& request, const HttpBodySink& sink,
                                const std::function<void()>& idle) {
  HttpTransferResult result;
  const launcher_http_transfer_fn transfer = Transport(result.error);
  if (transfer == nullptr) return result;
  launcher_http_request in{};
  in.scheme = request.scheme.c_str();
  in.host = request.host.c_str();
  in.port = request.port;
  in.target = request.target.c_str();
  in.user_agent = request.userAgent.c_str();
  in.proxy = request.proxy.c_str();
  in.connect_timeout_ms = request.connectTimeoutMs;
  in.total_timeout_ms = request.totalTimeoutMs;
  in.max_body_bytes = request.maxBodyBytes;
  launcher_http_result out{};
  transfer(&in, &OnBody, const_cast<HttpBodySink*>(&sink), idle ? &OnIdle : nullptr,
           const_cast<std::function<void()>*>(&idle), &out);
  result.completed = out.completed == 1;
  result.status = out.status;
  out.error[sizeof out.error - 1] = '\0';
  result.error = out.error;
  return result;
}

}  // namespace launcher::platform
