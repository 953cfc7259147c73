// What the server answers to one well-formed request: the checks of a login and of a
// registration, in the order a player is best served by (an outdated client hears so first).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "account_store.h"
#include "wire_format.h"

namespace launcher::account_server {

struct HandlerConfig {
  std::string gameServerAddress = "127.0.0.1";
  std::uint16_t gameServerPort = 5800;
  // Accepted game versions, compared without surrounding blanks and line ends (the launcher
  // sends its whole version.txt); empty accepts every version.
  std::vector<std::string> acceptedVersions;
  // The Argon2id cost of new and rewritten hashes; stored hashes below it are rewritten at
  // their next successful login.
  HashCost hashCost = kMinimumHashCost;
  // True while registrations must wait (the database's disk is nearly full): they are
  // answered "server busy" before any hash. Empty: never.
  std::function<bool()> registrationsPaused;
};

inline constexpr std::size_t kMaxIdBytes = 16;
inline constexpr std::size_t kMaxNicknameBytes = 12;
inline constexpr std::size_t kMaxEmailBytes = 100;

// The reply and what the log line says about it.
struct HandledRequest {
  Bytes reply;
  std::string kind;    // "login" or "registration"
  std::string id;      // as sent
  int resultCode = 0;
  std::string result;  // the code's meaning, with the detail of a refusal
};

class RequestHandler {
 public:
  RequestHandler(HandlerConfig config, AccountStore& store);

  // Never raises: a failing database answers "server busy".
  HandledRequest Handle(const LoginRequest& request);
  HandledRequest Handle(const RegistrationRequest& request);

  // The answer a request gets without the database or a hash (an empty field, a refused
  // version, an ID the server never registers, a bad nickname or e-mail), or nothing when it
  // needs both. Cheap enough for the network thread.
  std::optional<HandledRequest> Precheck(const LoginRequest& request) const;
  std::optional<HandledRequest> Precheck(const RegistrationRequest& request) const;

  // "Server busy" at once, for a request the server will not spend a hash on; `note` is why.
  static HandledRequest Busy(const LoginRequest& request, std::string note);
  static HandledRequest Busy(const RegistrationRequest& request, std::string note);

  // The detail text of a version refusal (ASCII, a sentence with its full stop).
  std::string VersionDetail() const;

 private:
  bool VersionAccepted(const std::string& version) const;

  HandlerConfig config_;
  AccountStore& store_;
  // A hash of a random digest at the configured cost: a login for an unknown ID is checked
  // against it, so it takes as long as a wrong password and timing does not tell which IDs
  // exist.
  StoredPassword unknownIdHash_;
};

// True when every byte is an ASCII letter, digit, "." or "_" (the launcher's own ID rule).
bool IsPlainId(const std::string& id);

// Creates the account as the launcher would register it from ID and password (UTF-8), or gives
// an existing account that password. Returns what was done, for the log; raises
// std::invalid_argument for an ID or password the launcher could not send.
std::string AddOrUpdateAccount(AccountStore& store, const std::string& id,
                               const std::string& utf8Password,
                               const HashCost& cost = kMinimumHashCost);

}  // namespace launcher::account_server
