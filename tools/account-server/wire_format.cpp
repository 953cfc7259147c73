/*
 * Turns request bytes into typed requests, and reply fields into frame bytes, for the account
 * server's wire. ParseFrameHeader checks the 4 header bytes and yields the type and body length.
 * ParseRequestBody then walks a body of that type with a BodyReader, reading the shared fields
 * first and the registration fields after them. It returns a LoginRequest, a RegistrationRequest
 * or a Malformed reason. Each Build function starts a frame with its result code, appends its
 * fields little-endian and patches the body length in last.
 */
#include "wire_format.h"

#include <algorithm>

#include "result_codes.h"

namespace launcher::account_server {

namespace {

// A cursor over one body; every read checks the remaining length first.
class BodyReader {
 public:
  explicit BodyReader(ByteSpan body) : body_(body) {}

  // Little-endian: bytes 07 00 00 00 give 7, and FF FF FF FF give -1 through the unsigned value.
  // pos_ never passes the body's size, so the subtraction cannot wrap.
  bool ReadInt32(std::int32_t& out) {
    if (body_.size() - pos_ < 4) return false;
    const std::uint32_t v = static_cast<std::uint32_t>(body_[pos_]) |
                            static_cast<std::uint32_t>(body_[pos_ + 1]) << 8 |
                            static_cast<std::uint32_t>(body_[pos_ + 2]) << 16 |
                            static_cast<std::uint32_t>(body_[pos_ + 3]) << 24;
    out = static_cast<std::int32_t>(v);
    pos_ += 4;
    return true;
  }

  // One length byte, then that many bytes: 03 61 62 63 reads as "abc" and moves pos_ by 4. A
  // length byte pointing past the end returns false and leaves pos_ unmoved.
  bool ReadShortField(std::string& out) {
    if (body_.size() - pos_ < 1) return false;
    const std::size_t n = body_[pos_];
    if (body_.size() - pos_ - 1 < n) return false;
    out.assign(reinterpret_cast<const char*>(body_.data() + pos_ + 1), n);
    pos_ += 1 + n;
    return true;
  }

  // Lets callers refuse bytes left over after the last field.
  bool AtEnd() const { return pos_ == body_.size(); }

 private:
  ByteSpan body_;
  std::size_t pos_ = 0;
};

// Lower-case hex digits fail, as does any length but 64.
bool IsDigestText(const std::string& digest) {
  return digest.size() == kDigestLength &&
         std::all_of(digest.begin(), digest.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// The fields shared by both requests: 7, version, ID, digest.
std::variant<LoginRequest, Malformed> ReadCommonFields(BodyReader& reader) {
  std::int32_t constant = 0;
  if (!reader.ReadInt32(constant)) return Malformed{"body ends before the leading constant"};
  if (constant != kRequestConstant) {
    return Malformed{"leading constant " + std::to_string(constant) + " instead of 7"};
  }
  LoginRequest common;
  if (!reader.ReadShortField(common.version)) return Malformed{"version field runs past the body"};
  if (!reader.ReadShortField(common.id)) return Malformed{"ID field runs past the body"};
  if (!reader.ReadShortField(common.digest)) return Malformed{"password field runs past the body"};
  // An empty digest passes here so that a login with an empty password reads; ParseRequestBody
  // refuses it for registrations.
  if (!common.digest.empty() && !IsDigestText(common.digest)) {
    return Malformed{"password field is not a digest of 64 upper-case hex digits"};
  }
  return common;
}

// Writes the low 16 bits, low byte first; any higher bits are dropped.
void PutUInt16(Bytes& out, std::size_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void PutInt32(Bytes& out, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutShortField(Bytes& out, const std::string& text) {
  // Cut to 255 bytes so that the count fits its single byte.
  const std::size_t n = std::min<std::size_t>(text.size(), 255);
  out.push_back(static_cast<std::uint8_t>(n));
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

// A reply is built in place: the header first with its length patched in at the end. The
// largest reply body is 1 + 4 + 2 + 2 * 256 bytes, far below the reader's 0x8000 limit.
Bytes StartFrame(std::uint8_t type, std::uint8_t code) { return {kFrameMarker, type, 0, 0, code}; }

// The length counts everything after the 4 header bytes, result code included: a bare refusal is 5
// bytes long and gets length bytes 01 00.
Bytes FinishFrame(Bytes frame) {
  const std::size_t length = frame.size() - kHeaderSize;
  frame[2] = static_cast<std::uint8_t>(length & 0xFF);
  frame[3] = static_cast<std::uint8_t>(length >> 8);
  return frame;
}

}  // namespace

std::variant<FrameHeader, Malformed> ParseFrameHeader(
    std::span<const std::uint8_t, kHeaderSize> header) {
  if (header[0] != kFrameMarker) {
    return Malformed{"frame marker " + std::to_string(header[0]) + " instead of 255"};
  }
  const std::uint8_t type = header[1];
  if (type != kTypeLogin && type != kTypeRegistration) {
    return Malformed{"unknown request type " + std::to_string(type)};
  }
  // Little-endian: bytes 10 02 give 528. The limit of 1544 is checked before any body byte is
  // read.
  const std::size_t length = header[2] + 256u * header[3];
  if (length > kMaxRequestBody) {
    return Malformed{"body length " + std::to_string(length) + " over the limit of " +
                     std::to_string(kMaxRequestBody)};
  }
  return FrameHeader{type, length};
}

Request ParseRequestBody(std::uint8_t type, ByteSpan body) {
  BodyReader reader(body);
  auto common = ReadCommonFields(reader);
  if (auto* bad = std::get_if<Malformed>(&common)) return *bad;
  auto& fields = std::get<LoginRequest>(common);

  if (type == kTypeLogin) {
    if (!reader.AtEnd()) return Malformed{"bytes after the login fields"};
    return fields;
  }
  // The type is checked again here, since this function may be given any type.
  if (type != kTypeRegistration) return Malformed{"unknown request type " + std::to_string(type)};

  RegistrationRequest reg;
  reg.version = std::move(fields.version);
  reg.id = std::move(fields.id);
  reg.digest = std::move(fields.digest);
  if (reg.digest.empty()) return Malformed{"registration without a password"};
  if (!reader.ReadShortField(reg.nickname)) return Malformed{"nickname field runs past the body"};
  if (!reader.ReadInt32(reg.gender)) return Malformed{"body ends before the gender code"};
  // Only the two gender codes the header defines pass.
  if (reg.gender != kGenderMale && reg.gender != kGenderFemale) {
    return Malformed{"unknown gender code " + std::to_string(reg.gender)};
  }
  if (!reader.ReadShortField(reg.email)) return Malformed{"e-mail field runs past the body"};
  if (!reader.AtEnd()) return Malformed{"bytes after the registration fields"};
  return reg;
}

Bytes BuildLoginAccepted(std::int32_t launchNumber, std::uint16_t gamePort,
                         const std::string& gameAddress, const std::string& launchText) {
  // Body: code, launch number, port, address and launch text, at most 1 + 4 + 2 + 256 + 256 = 519
  // bytes.
  Bytes frame = StartFrame(kTypeLogin, static_cast<std::uint8_t>(LoginResult::kAccepted));
  PutInt32(frame, launchNumber);
  PutUInt16(frame, gamePort);
  PutShortField(frame, gameAddress);
  PutShortField(frame, launchText);
  return FinishFrame(std::move(frame));
}

Bytes BuildLoginRefused(std::uint8_t code) { return FinishFrame(StartFrame(kTypeLogin, code)); }

Bytes BuildLoginRefusedWithDetail(std::uint8_t code, const std::string& detail) {
  Bytes frame = StartFrame(kTypeLogin, code);
  PutShortField(frame, detail);
  return FinishFrame(std::move(frame));
}

Bytes BuildRegistrationReply(std::uint8_t code) {
  return FinishFrame(StartFrame(kTypeRegistration, code));
}

Bytes BuildRegistrationReplyWithDetail(std::uint8_t code, const std::string& detail) {
  Bytes frame = StartFrame(kTypeRegistration, code);
  PutShortField(frame, detail);
  return FinishFrame(std::move(frame));
}

// Names for log lines; a value outside the listed cases gives "unknown".
const char* ResultName(LoginResult result) {
  switch (result) {
    case LoginResult::kAccepted: return "accepted";
    case LoginResult::kNoSuchAccount: return "no such account";
    case LoginResult::kWrongPassword: return "wrong password";
    case LoginResult::kServerBusy: return "server busy";
    case LoginResult::kVersionRefused: return "version refused";
    case LoginResult::kIncomplete: return "incomplete request";
    case LoginResult::kSuspended: return "account suspended";
  }
  return "unknown";
}

const char* ResultName(RegistrationResult result) {
  switch (result) {
    case RegistrationResult::kRegistered: return "registered";
    case RegistrationResult::kIdTaken: return "ID taken";
    case RegistrationResult::kNicknameRefused: return "nickname refused";
    case RegistrationResult::kEmailRefused: return "e-mail refused";
    case RegistrationResult::kServerBusy: return "server busy";
    case RegistrationResult::kIdRefused: return "ID refused";
    case RegistrationResult::kVersionRefused: return "version refused";
  }
  return "unknown";
}

}  // namespace launcher::account_server
