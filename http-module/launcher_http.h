/* launcher_http: the launcher's HTTP transport (libcurl and its TLS stack) as a module of its
 * own, loaded by name from the program's folder on the first update check, so that a start that
 * never checks for updates never maps libcurl and the two dozen libraries behind it.
 *
 * Plain C entry point, so the module and the program agree on nothing but this header. */
#ifndef LAUNCHER_HTTP_H
#define LAUNCHER_HTTP_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The module's file name, looked for beside the program first. */
#define LAUNCHER_HTTP_LIBRARY "liblauncher_http.so"
/* The name of its one operation, of type launcher_http_transfer_fn. */
#define LAUNCHER_HTTP_TRANSFER "launcher_http_transfer"

typedef struct launcher_http_request {
  const char* scheme;     /* "http" or "https"; anything else fails without a request */
  const char* host;       /* a name, an IPv4 address or a bracketed IPv6 address */
  int32_t port;           /* 0: the scheme's default */
  const char* target;     /* path and query as they go on the request line */
  const char* user_agent;
  const char* proxy;      /* empty: the environment's */
  int32_t connect_timeout_ms;
  int32_t total_timeout_ms;
  int64_t max_body_bytes;
} launcher_http_request;

typedef struct launcher_http_result {
  int32_t completed;      /* 1: a status arrived and the whole body with it */
  int32_t status;
  char error[256];        /* the library's explanation when not completed, NUL-terminated */
} launcher_http_result;

/* Body bytes as they arrive, in order; returning 0 ends the exchange as a failure. */
typedef int32_t (*launcher_http_body_fn)(void* user, const uint8_t* data, size_t size);
/* Called every few milliseconds while the network is waited on; may be null. */
typedef void (*launcher_http_idle_fn)(void* user);

typedef void (*launcher_http_transfer_fn)(const launcher_http_request* request,
                                          launcher_http_body_fn body, void* body_user,
                                          launcher_http_idle_fn idle, void* idle_user,
                                          launcher_http_result* result);

#ifdef LAUNCHER_HTTP_IMPLEMENTATION
__attribute__((visibility("default"))) void launcher_http_transfer(
    const launcher_http_request* request, launcher_http_body_fn body, void* body_user,
    launcher_http_idle_fn idle, void* idle_user, launcher_http_result* result);
#endif

#ifdef __cplusplus
}
#endif

#endif
