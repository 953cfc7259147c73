// The desktop's keyring (the Secret Service of GNOME and others, or KWallet) as a small service:
// one secret per key under the program's service name. The system one goes through QtKeychain;
// tests put an in-memory one in its place.
//
// The keyring may not answer at all (no session bus, a headless machine), or answer only after
// its user unlocks it: a call never waits longer than the keyring's bound, and the window keeps
// painting meanwhile (its input waits). Such a call reports Unavailable with the reason.
#pragma once

#include <chrono>
#include <string>

#include "base/types.h"

namespace launcher::platform {

enum class KeyringStatus {
  Done,         // read, written or removed
  NotFound,     // no entry under that key
  Unavailable,  // no keyring answered in time, or it refused; `why` says which
};

struct KeyringAnswer {
  KeyringStatus status = KeyringStatus::Unavailable;
  Text secret;      // what Read found
  std::string why;  // for Unavailable: the keyring's own words, or the wait that ran out
};

class Keyring {
 public:
  virtual ~Keyring() = default;
  virtual KeyringAnswer Read(TextView key) = 0;
  virtual KeyringAnswer Write(TextView key, TextView secret) = 0;
  // Removing a key without an entry answers NotFound.
  virtual KeyringAnswer Remove(TextView key) = 0;
};

// The system keyring through QtKeychain, entries under `service`. Each call runs the event loop
// (user input excluded) until the keyring answers or `wait` has passed. Without a running Qt
// application there is no loop to wait in, and every call is Unavailable.
class SystemKeyring final : public Keyring {
 public:
  SystemKeyring(TextView service, std::chrono::milliseconds wait);
  KeyringAnswer Read(TextView key) override;
  KeyringAnswer Write(TextView key, TextView secret) override;
  KeyringAnswer Remove(TextView key) override;

 private:
  Text service_;
  std::chrono::milliseconds wait_;
};

}  // namespace launcher::platform
