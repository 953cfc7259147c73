#include "account/reply_decoder.h"

#include <algorithm>
#include <string>
#include <utility>

#include "account/hex_encoding.h"
#include "account/socket_data.h"
#include "base/error.h"
#include "base/number_text.h"
#include "util/dialogs.h"

namespace launcher {

namespace {

// One row of a result table: the server's code, the ReplyState it gives, the message (0: none)
// and whether a detail text follows the code.
enum class Args { None, Detail, VersionAndDetail };
struct ResultRow {
  std::uint8_t code;
  std::int32_t replyState;
  std::int32_t textId;
  Args args;
};

// Code 0 of the login table is the acceptance, handled on its own.
constexpr ResultRow kLoginResults[] = {
    {1, 2, 0x1F000004, Args::None}, {2, 3, 0x1F000005, Args::None},
    {3, 4, 0x1F00000F, Args::None}, {4, 5, 0x1F000011, Args::VersionAndDetail},
    {5, 6, 0x1F00000D, Args::None}, {6, 7, 0x1F000012, Args::Detail},
};

constexpr ResultRow kRegistrationResults[] = {
    {0, 1, 0, Args::None},  // success: the registration sequence shows its own message
    {1, 2, 0x1F000009, Args::None}, {2, 3, 0x1F00000B, Args::None},
    {3, 4, 0x1F00000E, Args::None}, {4, 5, 0x1F00000F, Args::None},
    {5, 6, 0x1F000001, Args::None}, {6, 7, 0x1F000011, Args::VersionAndDetail},
};

constexpr std::int32_t kWarning = MB_OK | MB_ICONWARNING;

ReplyMessage Message(std::int32_t textId, std::vector<Text> args = {}) {
  return ReplyMessage{textId, std::move(args), kWarning};
}

// Control characters must not reach version.ini or the client's command line.
bool HasControlCharacter(const Text& text) {
  return std::any_of(text.begin(), text.end(), [](char16_t c) { return c < 0x20; });
}

// The launch text reaches the game as part of its command line, split at blanks into arguments
// on the way (Wine joins them again). A run of blanks would come back as one blank, a double
// quote as \": the game would get another text than the server sent, so neither is accepted.
bool UnusableLaunchText(const Text& text) {
  return HasControlCharacter(text) || text.find(u'"') != Text::npos ||
         text.find(u"  ") != Text::npos;
}

// Applies a result table; a code outside it gives ReplyState 8 and text 0x1F00000C. Reads the
// detail text before anything is decided, so a truncated refusal is a parse failure.
template <std::size_t N>
void ApplyResult(const ResultRow (&table)[N], std::uint8_t code, CSocketData& reader,
                 TextView gameVersion, ReplyOutcome& outcome) {
  const auto row = std::find_if(std::begin(table), std::end(table),
                                [code](const ResultRow& r) { return r.code == code; });
  if (row == std::end(table)) {
    outcome.replyState = kReplyStateUnknown;
    outcome.message = Message(kTextUnknownReply);
    return;
  }
  std::vector<Text> args;
  if (row->args == Args::VersionAndDetail) {
    Text detail = reader.PeekWString();
    args = {Text(gameVersion), std::move(detail)};
  } else if (row->args == Args::Detail) {
    args = {reader.PeekWString()};
  }
  outcome.replyState = row->replyState;
  if (row->textId != 0) outcome.message = Message(row->textId, std::move(args));
}

// All four fields are read before anything is decided: a truncated acceptance is a parse
// failure, never a launch with stale or empty values.
void ApplyLoginAcceptance(CSocketData& reader, ReplyOutcome& outcome) {
  LoginFields fields;
  fields.launchNumber = reader.PeekLong();
  fields.gameServerPort = reader.PeekUInt();
  fields.gameServerAddress = reader.PeekWString();
  fields.launchText = reader.PeekWString();
  if (HasControlCharacter(fields.gameServerAddress) || UnusableLaunchText(fields.launchText)) {
    outcome.replyState = kReplyStateUnknown;
    outcome.message = Message(kTextUnknownReply);
    return;
  }
  outcome.replyState = 1;
  outcome.loginFields = std::move(fields);
}

void Dispatch(std::uint8_t type, CSocketData& reader, TextView gameVersion, ReplyOutcome& outcome) {
  if (type == kReplyLogin) {
    const std::uint8_t code = reader.PeekByte();
    if (code == 0) {
      ApplyLoginAcceptance(reader, outcome);
    } else {
      ApplyResult(kLoginResults, code, reader, gameVersion, outcome);
    }
  } else if (type == kReplyRegistration) {
    ApplyResult(kRegistrationResults, reader.PeekByte(), reader, gameVersion, outcome);
  }
  // Other types are logged and otherwise ignored.
}

void Fail(ReplyOutcome& outcome, const LauncherError& error) {
  // A failed login or registration reply ends the waiting sequence at once; the failure's own
  // message is the only one shown.
  if (outcome.requestType == kReplyLogin || outcome.requestType == kReplyRegistration) {
    outcome.replyState = kReplyStateUnknown;
  } else {
    outcome.replyState.reset();
  }
  outcome.loginFields.reset();
  outcome.message.reset();
  outcome.failure = ReplyFailure{error.Number(), error.Description(), error.Source(), kWarning};
}

// Where the launch text lies in the held bytes of a login reply with code 0: code, LaunchNumber,
// GameServerPort, the address field, then the launch text field (its count byte, its bytes).
// A body cut short masks what of the launch text did arrive. Empty range: nothing to mask.
std::pair<std::size_t, std::size_t> LaunchTextRange(const std::uint8_t* held, std::size_t size) {
  constexpr std::size_t kAddressCount = 1 + 4 + 2;
  if (size <= kAddressCount || held[0] != 0) return {0, 0};
  const std::size_t textCount = kAddressCount + 1 + held[kAddressCount];
  if (textCount >= size) return {0, 0};
  const std::size_t begin = textCount + 1;
  return {begin, std::min(size, begin + held[textCount])};
}

// The "C<-" line: header and body in hex. In an accepting login reply each byte of the launch
// text, the session token the game server checks, is written "**": the line keeps its length
// and shape, the token stays out of the log.
Text ReplyLogLine(std::uint8_t type, std::int32_t length, const Bytes& stream, std::size_t start,
                  const CSocketData& reader) {
  Text dump = reader.DumpHex();
  if (type == kReplyLogin && reader.Size() > 0) {
    const auto [begin, end] =
        LaunchTextRange(stream.data() + start, static_cast<std::size_t>(reader.Size()));
    for (std::size_t k = 2 * begin; k < 2 * end && k < dump.size(); ++k) dump[k] = u'*';
  }
  return u"C<-" + HexByte(0xFF) + HexByte(type) + HexWordLE(length) + dump;
}

}  // namespace

std::vector<ReplyOutcome> ReplyDecoder::Feed(const Bytes& arrival, std::int32_t clientLocale,
                                             TextView gameVersion) {
  pending_.insert(pending_.end(), arrival.begin(), arrival.end());
  std::vector<ReplyOutcome> outcomes;
  CSocketData reader(clientLocale);
  const std::size_t size = pending_.size();
  std::size_t i = 0;
  while (i < size) {
    if (pending_[i] != 0xFF) {
      ++i;
      continue;
    }
    // The length is a signed 16-bit value on the server's side; its sign bit set means the
    // frame cannot be trusted, and is refused as soon as that byte is seen.
    if (i + 3 < size && pending_[i + 3] >= 0x80) {
      ReplyOutcome outcome;
      outcome.requestType = pending_[i + 1];
      Fail(outcome,
           LauncherError(kErrOverflow,
                         u"Overflow: the reply frame declares a body of 0x8000 bytes or more.",
                         u"fMain.wscC_DataArrival"));
      outcomes.push_back(std::move(outcome));
      pending_.clear();
      return outcomes;
    }
    if (i + 4 > size) break;  // header still incomplete
    const std::uint8_t type = pending_[i + 1];
    const std::int32_t length = pending_[i + 2] + 256 * pending_[i + 3];
    if (i + 4 + static_cast<std::size_t>(length) > size) break;  // body still incomplete

    // A declared length of 0 hands the reader everything after the header, as the reader's
    // SetData does for any length below 1; the scan still goes on right after the header.
    const std::size_t bodyStart = i + 4;
    reader.SetData(pending_, static_cast<std::int32_t>(bodyStart), length);
    i += 4 + static_cast<std::size_t>(length);

    ReplyOutcome outcome;
    outcome.requestType = type;
    outcome.logLine = ReplyLogLine(type, length, pending_, bodyStart, reader);
    try {
      Dispatch(type, reader, gameVersion, outcome);
    } catch (const LauncherError& error) {
      Fail(outcome, error);
      outcomes.push_back(std::move(outcome));
      pending_.clear();
      return outcomes;
    }
    outcomes.push_back(std::move(outcome));
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(i));
  return outcomes;
}

Text SocketErrorLogLine(std::int32_t number, std::int32_t scode, TextView description) {
  return u"C==" + DecimalText(number) + u":0x" + HexText(static_cast<std::uint32_t>(scode)) +
         u":" + Text(description);
}

ReplyOutcome SocketErrorOutcome(std::int32_t number, std::int32_t scode, TextView description) {
  ReplyOutcome outcome;
  outcome.logLine = SocketErrorLogLine(number, scode, description);
  outcome.replyState = -1;
  outcome.message = Message(kTextSocketError);
  return outcome;
}

}  // namespace launcher
