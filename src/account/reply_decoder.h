// The account server's replies as pure logic: the window feeds each arrival of received bytes
// and carries out, in order, what comes back for every frame (log line, ReplyState, the login
// fields to store, the message to show). Nothing here touches the window, the socket or the log.
//
// TCP delivers a byte stream, not messages: a reply may arrive split over several receives, and
// one receive may hold several replies. The decoder keeps the bytes of an incomplete frame (from
// its 0xFF onwards) and decodes the frame once all the bytes its header declares are there;
// bytes before a 0xFF are skipped one at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/types.h"

namespace launcher {

// A language text to show with ShowMessageFor, owned by the main window: its words are
// FormatText(LookupText(textId), args).
struct ReplyMessage {
  std::int32_t textId = 0;
  std::vector<Text> args;  // args[0] fills "{1}", args[1] fills "{2}"
  std::int32_t style = 0;  // MB_* flags

  bool operator==(const ReplyMessage&) const = default;
};

// The values of an accepting login reply, to store as LaunchNumber, GameServerPort,
// GameServerAddress and LaunchText.
struct LoginFields {
  std::int32_t launchNumber = 0;
  std::int32_t gameServerPort = 0;  // 0 to 65535
  Text gameServerAddress;
  Text launchText;

  bool operator==(const LoginFields&) const = default;
};

// A frame that could not be parsed. Its own description is shown with ShowMessage (owned by the
// active window) in the given style; the rest of the arrival has been dropped.
struct ReplyFailure {
  std::int32_t number = 0;
  Text description;
  Text source;
  std::int32_t style = 0;

  bool operator==(const ReplyFailure&) const = default;
};

// What to do for one frame, in this order: write logLine (when not empty) to the activity log,
// set ReplyState, store the login fields, show the message or the failure, then let pending
// window messages run.
struct ReplyOutcome {
  std::uint8_t requestType = 0;
  // "C<-" + header + body dump; empty when the header itself could not be read. In a login
  // reply with code 0 each byte of the launch text is dumped as "**" instead of its hex digits.
  Text logLine;
  std::optional<std::int32_t> replyState;
  std::optional<LoginFields> loginFields;  // only for an acceptance whose four fields all parsed
  std::optional<ReplyMessage> message;
  std::optional<ReplyFailure> failure;

  bool operator==(const ReplyOutcome&) const = default;
};

inline constexpr std::uint8_t kReplyLogin = 0x01;
inline constexpr std::uint8_t kReplyRegistration = 0x02;

// Replies declare their body length below this; a length byte of 0x80 or more is refused.
inline constexpr std::int32_t kMaxReplyBodyLength = 0x7FFF;

// ReplyState for a code outside the tables, for a reply that cannot be parsed, and for an
// acceptance the launcher cannot pass on as sent (control characters in the address or the
// launch text; a double quote or a run of blanks in the launch text); its message is text
// 0x1F00000C.
inline constexpr std::int32_t kReplyStateUnknown = 8;
inline constexpr std::int32_t kTextUnknownReply = 0x1F00000C;
inline constexpr std::int32_t kTextSocketError = 0x1F000006;

class ReplyDecoder {
 public:
  // Decodes every frame that is complete once `arrival` is added to the bytes kept from earlier
  // arrivals, in stream order. Reply texts are decoded from the ANSI code page of
  // `clientLocale`; `gameVersion` fills the version-refusal messages.
  //
  // A frame whose body cannot be parsed (a field past its end, a length of 0x8000 or more)
  // yields an outcome with `failure` set and, for login and registration replies, ReplyState 8;
  // nothing of it is stored, and the rest of the arrival and every kept byte are dropped.
  //
  // Feed is finished with its own state before it returns, so the window may call it again from
  // inside the handling of the outcomes (pending window messages run there).
  std::vector<ReplyOutcome> Feed(const Bytes& arrival, std::int32_t clientLocale,
                                 TextView gameVersion);

  // Drops the kept bytes. Call when the connection is closed or replaced: the rest of a frame
  // from one connection must never be completed by bytes of the next.
  void Reset() { pending_.clear(); }

  // Bytes kept for an incomplete frame: at most 4 + 0x7FFF beyond the arrival being scanned.
  std::size_t PendingSize() const { return pending_.size(); }

 private:
  Bytes pending_;
};

// The activity-log line of a socket error: "C==", the number in decimal, ":0x", the status code
// in upper-case hex without leading zeros, ":", the description.
Text SocketErrorLogLine(std::int32_t number, std::int32_t scode, TextView description);

// What the window does on a socket error besides closing the socket: the "C==" log line,
// text 0x1F000006 with the warning icon, ReplyState -1.
ReplyOutcome SocketErrorOutcome(std::int32_t number, std::int32_t scode, TextView description);

}  // namespace launcher
