/*
 * Turns decoded login and registration requests into replies plus log records. Each Handle first
 * runs its Precheck, which refuses malformed or wrong-version requests without touching the store.
 * A login then looks up the account, answers a disabled one with the host's reason, verifies the
 * digest, upgrades a weak hash and records a fresh session token. A registration checks the disk
 * pause and whether the ID is taken before hashing and creating the account. An exception during
 * either becomes a server-busy answer. AddOrUpdateAccount applies the same ID rules to accounts
 * the host adds.
 */
#include "request_handler.h"

#include <algorithm>
#include <stdexcept>

#include "host_command.h"
#include "result_codes.h"

namespace launcher::account_server {

namespace {

std::string TrimBlanks(const std::string& s) {
  // Only space, tab, CR and LF are trimmed; an all-blank string gives "", because begin then does
  // not precede end.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  auto begin = std::find_if_not(s.begin(), s.end(), blank);
  auto end = std::find_if_not(s.rbegin(), s.rend(), blank).base();
  return begin < end ? std::string(begin, end) : std::string();
}

// A recovery address needs a local part, one "@" and a domain with a dot; no blanks or control
// bytes. The launcher sends it unchecked, so this is the only check it gets.
bool EmailAcceptable(const std::string& email) {
  // An empty address passes.
  if (email.empty()) return true;
  if (email.size() > kMaxEmailBytes) return false;
  // Space, control bytes and DEL are refused; bytes of 0x80 and above pass, so non-ASCII UTF-8 is
  // allowed.
  if (std::any_of(email.begin(), email.end(),
                  [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; })) {
    return false;
  }
  const auto at = email.find('@');
  if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) {
    return false;
  }
  const std::string domain = email.substr(at + 1);
  const auto dot = domain.find('.');
  // Only the first dot of the domain is tested, and it must be neither first nor last: "b.c"
  // passes, ".bc" and "bc." fail, and "b.c." passes.
  return dot != std::string::npos && dot != 0 && dot + 1 < domain.size();
}

// The record of one handled request: its reply and what the log line says of it.
template <typename Result>
HandledRequest Handled(const char* kind, const std::string& id, Result result, Bytes reply,
                       std::string note) {
  HandledRequest out;
  out.reply = std::move(reply);
  out.kind = kind;
  out.id = id;
  // The log gets the numeric code and the result's name, with any note appended in parentheses,
  // such as " (number 42)".
  out.resultCode = static_cast<int>(result);
  out.result = ResultName(result);
  if (!note.empty()) out.result += " (" + note + ")";
  return out;
}

HandledRequest Login(const LoginRequest& request, LoginResult result, Bytes reply,
                     std::string note = {}) {
  return Handled("login", request.id, result, std::move(reply), std::move(note));
}

HandledRequest Registration(const RegistrationRequest& request, RegistrationResult result,
                            Bytes reply, std::string note = {}) {
  return Handled("registration", request.id, result, std::move(reply), std::move(note));
}

HandledRequest Answer(const RegistrationRequest& request, RegistrationResult result,
                      std::string note = {}) {
  // A plain registration answer carries only the result byte.
  return Registration(request, result, BuildRegistrationReply(static_cast<std::uint8_t>(result)),
                      std::move(note));
}

}  // namespace

bool IsPlainId(const std::string& id) {
  // An empty ID passes here, because all_of over nothing is true; callers check emptiness
  // themselves.
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '.' || c == '_';
  });
}

RequestHandler::RequestHandler(HandlerConfig config, AccountStore& store)
    : config_(std::move(config)), store_(store) {
  // Trimmed once here, so VersionAccepted compares a trimmed version with trimmed entries.
  for (std::string& v : config_.acceptedVersions) v = TrimBlanks(v);
  // The digest is two tokens, 64 hex digits, the same length as a real digest, hashed at the
  // configured cost. Checking an unknown ID against it therefore does the same Argon2id work.
  unknownIdHash_ = HashDigest(NewSessionToken() + NewSessionToken(), config_.hashCost);
}

HandledRequest RequestHandler::Busy(const LoginRequest& request, std::string note) {
  return Login(request, LoginResult::kServerBusy,
               BuildLoginRefused(static_cast<std::uint8_t>(LoginResult::kServerBusy)),
               std::move(note));
}

HandledRequest RequestHandler::Busy(const RegistrationRequest& request, std::string note) {
  return Answer(request, RegistrationResult::kServerBusy, std::move(note));
}

bool RequestHandler::VersionAccepted(const std::string& version) const {
  // An empty list accepts every version.
  if (config_.acceptedVersions.empty()) return true;
  const std::string sent = TrimBlanks(version);
  return std::find(config_.acceptedVersions.begin(), config_.acceptedVersions.end(), sent) !=
         config_.acceptedVersions.end();
}

std::string RequestHandler::VersionDetail() const {
  const auto& versions = config_.acceptedVersions;
  // Example: {"1.2", "1.3"} gives "This server accepts the versions 1.2, 1.3."
  std::string detail = versions.size() == 1 ? "This server accepts version "
                                            : "This server accepts the versions ";
  for (std::size_t i = 0; i < versions.size(); ++i) {
    if (i > 0) detail += ", ";
    detail += versions[i];
  }
  detail += ".";
  // The detail is one short field: keep it whole sentences' worth of bytes.
  if (detail.size() > 255) detail = "This server accepts other versions.";
  return detail;
}

std::optional<HandledRequest> RequestHandler::Precheck(const LoginRequest& request) const {
  auto refuse = [&](LoginResult r) {
    return Login(request, r, BuildLoginRefused(static_cast<std::uint8_t>(r)));
  };
  // Missing fields are refused before the version is looked at.
  if (request.id.empty() || request.digest.empty()) return refuse(LoginResult::kIncomplete);
  if (!VersionAccepted(request.version)) {
    const std::string detail = VersionDetail();
    return Login(request, LoginResult::kVersionRefused,
                 BuildLoginRefusedWithDetail(static_cast<std::uint8_t>(LoginResult::kVersionRefused),
                                             detail),
                 detail);
  }
  // An ID the server would never have registered cannot name an account (and says nothing
  // about the IDs that exist, so it needs no hash to hide behind).
  if (request.id.size() > kMaxIdBytes || !IsPlainId(request.id)) {
    // IDs that are too long or contain other characters are refused without a store look-up.
    return refuse(LoginResult::kNoSuchAccount);
  }
  return std::nullopt;
}

HandledRequest RequestHandler::Handle(const LoginRequest& request) {
  if (auto answer = Precheck(request)) return std::move(*answer);
  auto refuse = [&](LoginResult r, std::string note = {}) {
    return Login(request, r, BuildLoginRefused(static_cast<std::uint8_t>(r)), std::move(note));
  };
  try {
    const auto account = store_.Find(request.id);
    if (!account) {
      // An unknown ID costs the hash a wrong password costs: timing does not tell which exist.
      DigestMatches(request.digest, unknownIdHash_);
      return refuse(LoginResult::kNoSuchAccount);
    }
    // A disabled account hears the host's reason, and costs no hash.
    if (account->disabledReason) {
      // Checked before the password, so any guess at a disabled account hears the reason. The log
      // note keeps the UTF-8 reason, while the reply carries its GB18030 form.
      return Login(request, LoginResult::kSuspended,
                   BuildLoginRefusedWithDetail(static_cast<std::uint8_t>(LoginResult::kSuspended),
                                               SuspendedDetail(*account->disabledReason)),
                   "disabled: " + *account->disabledReason);
    }
    if (!DigestMatches(request.digest, account->password)) {
      return refuse(LoginResult::kWrongPassword);
    }
    std::string note = "number " + std::to_string(account->number);
    // A rehash happens only after the digest matched, so the digest hashed here is the right one.
    if (NeedsRehash(account->password, config_.hashCost)) {
      const StoredPassword stronger = HashDigest(request.digest, config_.hashCost);
      // Another instance may have rewritten it first, or the password changed meanwhile.
      if (store_.UpgradePassword(account->number, account->password.hash, stronger)) {
        note += ", password hash rewritten as Argon2id";
      }
    }
    // Tokens are unique across every instance on the database: a draw another account holds
    // (as good as never, at 128 random bits) is drawn again.
    std::string token = NewSessionToken();
    // Up to four tokens are tried (attempts 0 to 3). The fourth failure throws, and the login is
    // answered as busy.
    for (int attempt = 0; !store_.RecordLogin(account->number, token); ++attempt) {
      if (attempt == 3) throw StoreError("no unique session token");
      token = NewSessionToken();
    }
    return Login(request, LoginResult::kAccepted,
                 BuildLoginAccepted(account->number, config_.gameServerPort,
                                    config_.gameServerAddress, token),
                 note);
  } catch (const std::exception& e) {
    // Store failures and hash failures alike are answered busy, with the message kept in the log
    // note.
    return refuse(LoginResult::kServerBusy, e.what());
  }
}

std::optional<HandledRequest> RequestHandler::Precheck(const RegistrationRequest& request) const {
  // Unlike login, the version is checked before the ID.
  if (!VersionAccepted(request.version)) {
    const std::string detail = VersionDetail();
    return Registration(
        request, RegistrationResult::kVersionRefused,
        BuildRegistrationReplyWithDetail(
            static_cast<std::uint8_t>(RegistrationResult::kVersionRefused), detail),
        detail);
  }
  if (request.id.empty()) return Answer(request, RegistrationResult::kIdRefused, "empty");
  if (request.id.size() > kMaxIdBytes) {
    return Answer(request, RegistrationResult::kIdRefused, "too long");
  }
  if (!IsPlainId(request.id)) {
    return Answer(request, RegistrationResult::kIdRefused, "characters");
  }
  // Nickname limits count bytes, not characters.
  if (request.nickname.empty() || request.nickname.size() > kMaxNicknameBytes) {
    return Answer(request, RegistrationResult::kNicknameRefused,
                  request.nickname.empty() ? "empty" : "too long");
  }
  if (!EmailAcceptable(request.email)) return Answer(request, RegistrationResult::kEmailRefused);
  return std::nullopt;
}

HandledRequest RequestHandler::Handle(const RegistrationRequest& request) {
  if (auto answer = Precheck(request)) return std::move(*answer);
  // Checked after the prechecks, so malformed requests still get their exact refusal, and only
  // when a callback is set.
  if (config_.registrationsPaused && config_.registrationsPaused()) {
    return Answer(request, RegistrationResult::kServerBusy, "too little free disk space");
  }
  try {
    // A taken ID is answered before the hash: refusing it costs one look-up, not a hash.
    if (store_.Find(request.id)) return Answer(request, RegistrationResult::kIdTaken);
    NewAccount account{request.id, request.nickname, request.gender, request.email,
                       HashDigest(request.digest, config_.hashCost)};
    const auto number = store_.Create(account);
    // An empty result means Create refused the ID, as when another registration took it after the
    // look-up.
    if (!number) return Answer(request, RegistrationResult::kIdTaken);
    return Answer(request, RegistrationResult::kRegistered, "number " + std::to_string(*number));
  } catch (const std::exception& e) {
    return Answer(request, RegistrationResult::kServerBusy, e.what());
  }
}

std::string AddOrUpdateAccount(AccountStore& store, const std::string& id,
                               const std::string& utf8Password, const HashCost& cost) {
  if (id.empty() || id.size() > kMaxIdBytes || !IsPlainId(id)) {
    throw std::invalid_argument("the ID must be 1 to 16 letters, digits, \".\" or \"_\"");
  }
  std::string gb;
  try {
    gb = ToGb18030(utf8Password);
  } catch (const std::exception&) {
    throw std::invalid_argument("the password is not valid UTF-8");
  }
  // The length is counted in GB18030 bytes, the launcher's limit, not in UTF-8 bytes.
  if (gb.empty() || gb.size() > 16) {
    throw std::invalid_argument("the password must be 1 to 16 GB18030 bytes");
  }
  // The digest is the one the launcher sends for this password, so launcher logins match it.
  const StoredPassword password = HashDigest(LauncherDigestOf(utf8Password), cost);
  // An existing account only has its password replaced.
  if (store.SetPassword(id, password)) return "password of account " + id + " replaced";
  // A new account's nickname is its ID cut to kMaxNicknameBytes, with male gender and no email.
  NewAccount account{id, id.substr(0, kMaxNicknameBytes), kGenderMale, "", password};
  const auto number = store.Create(account);
  // SetPassword found no account, yet Create refused the ID, so the account was added in between.
  if (!number) throw StoreError("account " + id + " appeared while being added");
  return "account " + id + " created with number " + std::to_string(*number);
}

}  // namespace launcher::account_server
