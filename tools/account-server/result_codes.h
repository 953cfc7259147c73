// The one-byte result codes of the replies, with the meanings the launcher shows for them.
#pragma once

#include <cstdint>

namespace launcher::account_server {

enum class LoginResult : std::uint8_t {
  kAccepted = 0,
  kNoSuchAccount = 1,
  kWrongPassword = 2,
  kServerBusy = 3,
  kVersionRefused = 4,  // followed by a detail text
  kIncomplete = 5,      // the ID or the password is empty
  kSuspended = 6,       // followed by a detail text: the host's reason for disabling it
};

enum class RegistrationResult : std::uint8_t {
  kRegistered = 0,
  kIdTaken = 1,
  kNicknameRefused = 2,  // the launcher says "nickname in use, choose another"
  kEmailRefused = 3,
  kServerBusy = 4,
  kIdRefused = 5,       // the launcher says "ID too long"; also used for an empty or non-plain ID
  kVersionRefused = 6,  // followed by a detail text
};

const char* ResultName(LoginResult result);
const char* ResultName(RegistrationResult result);

}  // namespace launcher::account_server
