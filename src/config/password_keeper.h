// Where the account's password rests between runs: in the desktop's keyring where one answers,
// one entry per account ID, so that the user file keeps "Pwd" empty; in the user file (its
// owner's only) where none does. Which one is decided anew each run: the first call the keyring
// does not answer (no session bus, a locked keyring past the wait) sends the rest of the run to
// the file, and the log says so once.
//
// Entries are kept under the service kKeyringService with the key "account:" + the account ID
// (QtKeychain over the Secret Service stores them with the attributes server and user).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/types.h"
#include "platform/keyring.h"

namespace launcher {

inline constexpr TextView kKeyringService = u"zelvix-launcher";
inline constexpr TextView kKeyringKeyPrefix = u"account:";
// How long one keyring call may take before the run goes on with the file. An unlocked keyring
// answers within milliseconds over the session bus; one that asks its user to unlock it would
// hold the login for as long as that takes. Two seconds covers a busy or just-started keyring
// daemon (its start on first use takes a few hundred milliseconds) and stays short enough to go
// unremarked at a login; the window keeps painting meanwhile.
inline constexpr std::chrono::milliseconds kKeyringWait{2000};

// The entry key of an account ID.
Text KeyringKey(TextView id);

class PasswordKeeper {
 public:
  PasswordKeeper() = default;
  explicit PasswordKeeper(platform::Keyring* keyring) : keyring_(keyring) {}

  // The keyring to use from now on (null: the file only); the run starts over with it.
  void UseKeyring(platform::Keyring* keyring);

  // True while a keyring is set and has not failed this run.
  bool InUse() const { return keyring_ != nullptr && !givenUp_; }

  // The password the keyring holds for `id`; nothing when it holds none or does not answer.
  std::optional<Text> Recall(TextView id);

  // Puts `password` in the keyring as the entry of `id` (an empty one removes that entry), then,
  // when the ID changed from `previousId`, removes the previous ID's entry: the keyring holds the
  // last saved account only, as the file did. True when the keyring now holds the password, so
  // the file may keep "Pwd" empty; false sends the password to the file.
  bool Keep(TextView previousId, TextView id, TextView password);

 private:
  void GiveUp(const std::string& why);

  platform::Keyring* keyring_ = nullptr;
  bool givenUp_ = false;
};

}  // namespace launcher
