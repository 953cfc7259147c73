// The account server's side of the wire: request frames in, reply frames out. Kept apart from
// the launcher's own encoders on purpose, so that the tests check two implementations against
// each other.
//
// A frame is FF, the request type, a UInt16 LE body length, then the body. Every request body
// opens with the Int32 7 and carries its texts as short fields (one length byte, then the bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace launcher::account_server {

using Bytes = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

inline constexpr std::uint8_t kFrameMarker = 0xFF;
inline constexpr std::uint8_t kTypeLogin = 0x01;
inline constexpr std::uint8_t kTypeRegistration = 0x02;
inline constexpr std::size_t kHeaderSize = 4;
inline constexpr std::int32_t kRequestConstant = 7;
inline constexpr std::int32_t kGenderMale = 130900;
inline constexpr std::int32_t kGenderFemale = 130901;

// The largest body a well-formed request can have: the constant, six short fields of at most
// 255 bytes and the gender code. Anything longer is refused before a byte of it is buffered.
inline constexpr std::size_t kMaxRequestBody = 4 + 6 * 256 + 4;

// The launcher's reply reader refuses body lengths of 0x8000 and above.
inline constexpr std::size_t kMaxReplyBody = 0x7FFF;

// Digest texts: 64 upper-case hex digits of SHA-256, or nothing for an empty password.
inline constexpr std::size_t kDigestLength = 64;

struct FrameHeader {
  std::uint8_t type = 0;
  std::size_t bodyLength = 0;
};

// Why a frame or body was refused; the text goes into the log line.
struct Malformed {
  std::string reason;
};

// Checks the 4 header bytes: the marker, a known request type, a body length that a request can
// have. A refused header closes the connection: after a bad header the stream has no reliable
// frame boundary left.
std::variant<FrameHeader, Malformed> ParseFrameHeader(std::span<const std::uint8_t, kHeaderSize> header);

// Text fields stay bytes as sent (GB18030): the server compares and stores them, never shows them.
struct LoginRequest {
  std::string version;
  std::string id;
  std::string digest;  // empty or 64 upper-case hex digits
};

struct RegistrationRequest {
  std::string version;
  std::string id;
  std::string digest;  // 64 upper-case hex digits
  std::string nickname;
  std::int32_t gender = kGenderMale;
  std::string email;
};

using Request = std::variant<LoginRequest, RegistrationRequest, Malformed>;

// Reads a body of the given request type field by field. A field past the end, bytes left over,
// a constant other than 7, a digest that is not 64 upper-case hex digits (or, for a login,
// empty), a registration without a password and an unknown gender code are all Malformed: the
// launcher sends none of them.
Request ParseRequestBody(std::uint8_t type, ByteSpan body);

// Reply frames. Fields are written as given; texts longer than 255 bytes are cut to 255 so the
// length byte always tells the truth.
Bytes BuildLoginAccepted(std::int32_t launchNumber, std::uint16_t gamePort,
                         const std::string& gameAddress, const std::string& launchText);
Bytes BuildLoginRefused(std::uint8_t code);
Bytes BuildLoginRefusedWithDetail(std::uint8_t code, const std::string& detail);
Bytes BuildRegistrationReply(std::uint8_t code);
Bytes BuildRegistrationReplyWithDetail(std::uint8_t code, const std::string& detail);

}  // namespace launcher::account_server
