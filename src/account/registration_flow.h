// The window-free half of the registration: checking the panel's fields in the order the
// player is told about them.
#pragma once

#include <cstdint>
#include <optional>

#include "base/types.h"

namespace launcher {

// The longest nickname the server takes, in GB18030 bytes.
inline constexpr std::size_t kMaxNicknameBytes = 12;

// What the registration panel and the server fields hold.
struct RegistrationInput {
  Text id;         // txRegID
  Text password;   // txRegPwd
  Text password2;  // txRegPwd2
  Text nickname;   // txRegNick
  Text email;      // txRegEmail (unchecked, may be empty)
  Text serverIP;   // txServerIP
  Text serverPort; // txServerPort
};

// The text ID of the first problem, or none: a required field empty (ID, password, nickname,
// server, port: 0x1F00000D), passwords that differ (exactly, case-sensitive: 0x1F00000A), an ID
// character outside the plain set (0x1F000002), an ID over 16 bytes (0x1F000001), a password
// over 16 bytes (0x1F000007), a nickname over 12 bytes (0x1F000010).
std::optional<std::int32_t> RegistrationInputProblem(const RegistrationInput& input);

// 130900 for option 0 (male), 130901 otherwise.
std::int32_t GenderCode(bool maleSelected);

}  // namespace launcher
