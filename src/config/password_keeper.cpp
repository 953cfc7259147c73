/*
 * Passes passwords between the caller and a platform keyring, with one entry per account ID named
 * by KeyringKey. Recall and Keep both return early unless InUse holds. An Unavailable answer to
 * their main call sets givenUp_ through GiveUp, so both then return nothing or false for the rest
 * of the run, until UseKeyring sets a keyring again.
 */
#include "config/password_keeper.h"

#include "base/utf.h"
#include "util/activity_log.h"

namespace launcher {

Text KeyringKey(TextView id) { return Text(kKeyringKeyPrefix) + Text(id); }

void PasswordKeeper::UseKeyring(platform::Keyring* keyring) {
  keyring_ = keyring;
  // A newly set keyring clears an earlier give-up, so it is asked again.
  givenUp_ = false;
}

void PasswordKeeper::GiveUp(const std::string& why) {
  givenUp_ = true;
  WriteLog(u"Keyring: the system keyring did not answer (" + FromUtf8(why) +
           u"); for this run the password is kept in the user file, readable by you only. "
           u"To keep it in the keyring, log in to a desktop session with a keyring "
           u"(GNOME Keyring or KWallet) running and unlocked.");
}

std::optional<Text> PasswordKeeper::Recall(TextView id) {
  if (!InUse()) return std::nullopt;
  platform::KeyringAnswer answer = keyring_->Read(KeyringKey(id));
  if (answer.status == platform::KeyringStatus::Done) return std::move(answer.secret);
  if (answer.status == platform::KeyringStatus::Unavailable) GiveUp(answer.why);
  return std::nullopt;
}

bool PasswordKeeper::Keep(TextView previousId, TextView id, TextView password) {
  if (!InUse()) return false;
  const Text key = KeyringKey(id);
  const platform::KeyringAnswer answer =
      password.empty() ? keyring_->Remove(key) : keyring_->Write(key, password);
  if (answer.status == platform::KeyringStatus::Unavailable) {
    GiveUp(answer.why);
    return false;
  }
  // The old entry is removed only after the new one was written or removed; an Unavailable answer
  // here is only logged, without giving up or changing the result.
  if (previousId != id) {
    // Best effort: an entry left behind holds a password the player replaced, nothing more.
    const platform::KeyringAnswer removed = keyring_->Remove(KeyringKey(previousId));
    if (removed.status == platform::KeyringStatus::Unavailable) {
      WriteLog(u"Keyring: the entry of the previous account could not be removed (" +
               FromUtf8(removed.why) + u").");
    }
  }
  return true;
}

}  // namespace launcher
