/*
 * Builds the login and registration requests as hex text, then as bytes. Both bodies open with the
 * constant, the game version, the ID and the password digest as short fields, and the registration
 * adds nickname, gender code and e-mail. AssembleFrame then puts the header in front and turns the
 * whole text into bytes in one step.
 */
#include "account/account_requests.h"

#include "account/hex_encoding.h"
#include "account/wire_text.h"

namespace launcher {

namespace {

// The fields that open both requests.
Text CommonBodyHex(TextView gameVersion, TextView id, TextView password) {
  Text body = HexLongLE(kRequestConstant);
  body += HexTextField(gameVersion);
  body += HexTextField(id);
  body += HexTextField(PasswordDigest(password));
  return body;
}

}  // namespace

Bytes AssembleFrame(std::uint8_t requestType, TextView bodyHex) {
  // An oversized length is passed on as 65536 so that HexWordLE raises its overflow error.
  const std::size_t length = bodyHex.size() / 2;
  Text frame = u"FF" + HexByte(requestType);
  // The length counts bytes, two hex digits each: a 20-digit login body gives length 10, so the
  // header reads FF010A00.
  frame += HexWordLE(length > 65535 ? 65536 : static_cast<std::int32_t>(length));
  frame += bodyHex;
  return HexToBytes(frame);
}

Bytes BuildLoginRequest(TextView gameVersion, TextView id, TextView password) {
  return AssembleFrame(kRequestLogin, CommonBodyHex(gameVersion, id, password));
}

Bytes BuildRegistrationRequest(TextView gameVersion, TextView id, TextView password,
                               TextView nickname, std::int32_t genderCode, TextView email) {
  Text body = CommonBodyHex(gameVersion, id, password);
  body += HexTextField(nickname);
  body += HexLongLE(genderCode);
  body += HexTextField(email);
  return AssembleFrame(kRequestRegistration, body);
}

}  // namespace launcher
