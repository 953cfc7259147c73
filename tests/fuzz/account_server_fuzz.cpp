// Fuzzes the account server's request parser and handler over arbitrary byte streams, read the
// way one connection reads them: header, body, answer, next header; a refused header or body
// ends the stream as it would close the connection.
//
// Checked on every request: a refused frame names its reason; every reply is one frame of the
// request's type with a truthful length below 0x8000 and a result code of its table; only an
// accepted login carries the launch fields, and its texts are printable without blanks.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "request_handler.h"
#include "sqlite_account_store.h"
#include "wire_format.h"

namespace {

namespace srv = launcher::account_server;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "account_server_fuzz: %s\n", what);
    std::abort();
  }
}

bool PrintableWithoutBlanks(const std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (p[i] <= 0x20 || p[i] >= 0x7F) return false;
  }
  return true;
}

void CheckReply(const srv::Bytes& reply, std::uint8_t type) {
  Check(reply.size() >= 5, "reply shorter than a header and a code");
  Check(reply[0] == 0xFF && reply[1] == type, "reply header");
  const std::size_t length = reply[2] + 256u * reply[3];
  Check(length == reply.size() - 4 && length < 0x8000, "reply length");
  const std::uint8_t code = reply[4];
  Check(code <= 6, "result code outside the table");
  if (type == srv::kTypeLogin && code == 0) {
    Check(reply.size() >= 12, "acceptance too short");
    const std::size_t addressLength = reply[11];
    Check(reply.size() >= 12 + addressLength + 1, "address field");
    Check(PrintableWithoutBlanks(&reply[12], addressLength), "address text");
    const std::size_t textAt = 12 + addressLength;
    const std::size_t textLength = reply[textAt];
    Check(reply.size() == textAt + 1 + textLength, "launch text field");
    Check(textLength > 0 && PrintableWithoutBlanks(&reply[textAt + 1], textLength), "launch text");
  } else if ((type == srv::kTypeLogin && (code == 4 || code == 6)) ||
             (type == srv::kTypeRegistration && code == 6)) {
    Check(reply.size() >= 6 && reply.size() == 6u + reply[5], "detail field");
  } else {
    Check(reply.size() == 5, "refusal carries nothing after its code");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  srv::SqliteAccountStore store(":memory:");
  srv::HandlerConfig config;
  config.acceptedVersions = {"1.0.7"};
  config.hashCost = srv::kTestHashCost;  // the hash is not what is fuzzed
  srv::RequestHandler handler(config, store);

  std::size_t pos = 0;
  while (size - pos >= srv::kHeaderSize) {
    const auto parsed =
        srv::ParseFrameHeader(std::span<const std::uint8_t, srv::kHeaderSize>(data + pos, 4));
    if (const auto* bad = std::get_if<srv::Malformed>(&parsed)) {
      Check(!bad->reason.empty(), "header refused without a reason");
      break;
    }
    const auto header = std::get<srv::FrameHeader>(parsed);
    Check(header.bodyLength <= srv::kMaxRequestBody, "oversized body let through");
    pos += srv::kHeaderSize;
    if (size - pos < header.bodyLength) break;  // truncated: the connection would end here
    const auto request = srv::ParseRequestBody(
        header.type, std::span<const std::uint8_t>(data + pos, header.bodyLength));
    pos += header.bodyLength;
    if (const auto* bad = std::get_if<srv::Malformed>(&request)) {
      Check(!bad->reason.empty(), "body refused without a reason");
      break;
    }
    if (const auto* login = std::get_if<srv::LoginRequest>(&request)) {
      Check(header.type == srv::kTypeLogin, "login parsed from another type");
      CheckReply(handler.Handle(*login).reply, srv::kTypeLogin);
    } else {
      const auto& reg = std::get<srv::RegistrationRequest>(request);
      Check(header.type == srv::kTypeRegistration, "registration parsed from another type");
      Check(reg.digest.size() == 64, "registration without a digest");
      CheckReply(handler.Handle(reg).reply, srv::kTypeRegistration);
    }
  }
  return 0;
}
