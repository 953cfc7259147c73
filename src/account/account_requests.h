// The login and registration requests as frame bytes, ready for one send. The window validates
// the fields (ID characters and lengths) before calling these; a field of more than 255 wire
// bytes still cannot be written and raises the overflow error 6, so nothing half-built is sent.
#pragma once

#include <cstdint>

#include "base/types.h"

namespace launcher {

inline constexpr std::uint8_t kRequestLogin = 0x01;
inline constexpr std::uint8_t kRequestRegistration = 0x02;

// The leading Int32 of every request body.
inline constexpr std::int32_t kRequestConstant = 7;

// Gender codes of the registration request: option 0 (male) and option 1 (female).
inline constexpr std::int32_t kGenderCodeMale = 130900;
inline constexpr std::int32_t kGenderCodeFemale = 130901;

// "FF", the request type, the body length (UInt16 LE: digits / 2) and the body, as bytes.
// A body of more than 65535 bytes raises the overflow error 6.
Bytes AssembleFrame(std::uint8_t requestType, TextView bodyHex);

// Body: 7, game version, ID, password digest (64 hex digits, or nothing for an empty password).
Bytes BuildLoginRequest(TextView gameVersion, TextView id, TextView password);

// Body: 7, game version, ID, password digest, nickname, gender code, e-mail.
Bytes BuildRegistrationRequest(TextView gameVersion, TextView id, TextView password,
                               TextView nickname, std::int32_t genderCode, TextView email);

}  // namespace launcher
