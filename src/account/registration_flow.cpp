/*
 * Checks the registration panel's fields one rule at a time and returns the text ID of the first
 * rule that fails, so the player gets one message per attempt; GenderCode maps the gender choice
 * to its server code.
 */
#include "account/registration_flow.h"

#include "account/account_requests.h"
#include "account/login_flow.h"
#include "account/wire_text.h"
#include "lang/text_ids.h"

namespace launcher {

std::optional<std::int32_t> RegistrationInputProblem(const RegistrationInput& in) {
  if (in.id.empty() || in.password.empty() || in.nickname.empty() || in.serverIP.empty() ||
      in.serverPort.empty())
    return text_id::kFormIncomplete;
  if (in.password2 != in.password) return text_id::kRegisterPasswordsDiffer;
  if (!IsPlainIdText(in.id)) return text_id::kIdBadCharacter;
  // The limits count the bytes that ToWireBytes produces, not the characters typed.
  if (ToWireBytes(in.id).size() > kMaxIdBytes) return text_id::kIdTooLong;
  if (ToWireBytes(in.password).size() > kMaxPasswordBytes) return text_id::kPasswordTooLong;
  if (ToWireBytes(in.nickname).size() > kMaxNicknameBytes) return text_id::kNickTooLong;
  return std::nullopt;
}

std::int32_t GenderCode(bool maleSelected) {
  return maleSelected ? kGenderCodeMale : kGenderCodeFemale;
}

}  // namespace launcher
