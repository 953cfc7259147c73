// The test HTTP server (update_server.py) on loopback, started for the life of the object, with
// its document folder. Starting it also clears the proxy variables of this process, so that the
// client talks to the server itself.
#pragma once

#include <memory>
#include <string>

#include "base/types.h"
#include "testkit/scratch_dir.h"

class QProcess;

namespace launcher::testing {

class LoopbackHttpServer {
 public:
  LoopbackHttpServer();
  // Over TLS (https) with the given certificate and key (PEM files).
  LoopbackHttpServer(const std::string& certificate, const std::string& key);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  bool Running() const { return port_ > 0; }
  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" (https for TLS) followed by the path.
  Text Url(const std::string& path) const;
  // Puts a document where /file/<name> and /status/<code>/<name> serve it.
  void Serve(const std::string& name, const std::string& bytes) const;

 private:
  ScratchDir folder_;
  std::unique_ptr<QProcess> process_;
  int port_ = 0;
  bool tls_ = false;
};

// Clears http_proxy, https_proxy, all_proxy and no_proxy (both spellings).
void ClearProxyEnvironment();

}  // namespace launcher::testing
