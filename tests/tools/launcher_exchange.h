// The launcher's side of an exchange with the account server, for the server's tests: requests
// built by the launcher's own encoders, replies judged by its own decoder.
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "account/account_requests.h"
#include "account/reply_decoder.h"
#include "lang/text_ids.h"
#include "tools/server_harness.h"

namespace launcher::testing {

inline constexpr std::int32_t kLocale = 2052;

// The launcher's reading of one reply: exactly one outcome, nothing left pending.
inline ReplyOutcome Decode(const std::optional<Bytes>& reply, const Text& version = kGameVersion) {
  EXPECT_TRUE(reply.has_value()) << "no reply";
  if (!reply) return {};
  ReplyDecoder decoder;
  auto outcomes = decoder.Feed(*reply, kLocale, version);
  EXPECT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(decoder.PendingSize(), 0u);
  return outcomes.empty() ? ReplyOutcome{} : outcomes.front();
}

inline Bytes Login(const Text& id, const Text& password, const Text& version = kGameVersion) {
  return BuildLoginRequest(version, id, password);
}

inline Bytes Register(const Text& id, const Text& password, const Text& nickname = u"Nick",
                      const Text& email = u"", std::int32_t gender = kGenderCodeMale,
                      const Text& version = kGameVersion) {
  return BuildRegistrationRequest(version, id, password, nickname, gender, email);
}

inline std::int32_t TextIdOf(const ReplyOutcome& o) { return o.message ? o.message->textId : 0; }

// A login and a registration through `client` are both answered "server busy" (in time: Decode
// fails the test when no reply comes within the client's wait).
inline void ExpectServerBusy(TestClient& client, const Text& login, const Text& newId) {
  const ReplyOutcome o = Decode(client.Exchange(Login(login, u"secret")));
  EXPECT_EQ(o.replyState, 4);
  EXPECT_EQ(TextIdOf(o), text_id::kServerBusy);
  const ReplyOutcome reg = Decode(client.Exchange(Register(newId, u"secret")));
  EXPECT_EQ(reg.replyState, 5);
  EXPECT_EQ(TextIdOf(reg), text_id::kServerBusy);
}

}  // namespace launcher::testing
