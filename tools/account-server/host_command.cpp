/*
 * Handles the host's "admin" command line. ParseHostCommand separates words from options, lets the
 * server's own option parser check the options, and checks each command's word count, yielding a
 * HostCommand or an error text. RunHostCommand dispatches that command to one store operation,
 * writing results to `out` and complaints to `err`, and returns exit status 0, 1 or 2.
 * NormalizedReason prepares a disable reason before it is stored, and SuspendedDetail turns a
 * stored reason into the bytes the launcher receives. Text read back from the database passes
 * through Printable before it reaches the terminal.
 */
#include "host_command.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <ctime>
#include <iomanip>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "request_handler.h"
#include "secret_input.h"
#include "server_options.h"

namespace launcher::account_server {

namespace {

// The detail field holds 255 bytes; the reason keeps room for whatever the launcher adds.
constexpr std::size_t kMaxReasonBytes = 200;

// Options that take a value, given either as "--db=x" or as the next argument.
const std::vector<std::string> kValueOptions = {"--db", "--db-connections", "--db-timeout",
                                                "--hash-cost"};
// Options that stand alone without a value.
const std::vector<std::string> kFlagOptions = {"--test-hash-cost", "--help", "-h"};

bool Contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// Text from the database for a terminal: bytes that are no UTF-8 (a launcher's GB18030
// nickname) are converted, and control characters (a nickname could carry terminal escape
// sequences) shown as "?".
std::string Printable(const std::string& bytes, bool fromGb18030) {
  std::string text = bytes;
  if (fromGb18030 && !bytes.empty()) {
    UErrorCode status = U_ZERO_ERROR;
    // The buffer allows four bytes of UTF-8 per input byte. On any conversion error, a full buffer
    // included, the raw bytes are kept.
    std::string out(bytes.size() * 4 + 4, '\0');
    const int32_t n = ucnv_convert("UTF-8", "GB18030", out.data(), static_cast<int32_t>(out.size()),
                                   bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    // n is the converted length; without success the text stays as it came.
    if (U_SUCCESS(status)) text.assign(out.data(), static_cast<std::size_t>(n));
  }
  // Only bytes below 0x20 and DEL are replaced. Bytes from 0x80 up pass, so multi-byte UTF-8
  // survives, while the escape byte 0x1B that starts terminal sequences is caught.
  for (char& c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return text;
}

std::string Time(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  // gmtime_r gives UTC, as the column headers say, and writes into the local tm rather than shared
  // state.
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
  return text;
}

std::string Padded(const std::string& text, std::size_t width) {
  // A text as wide as the column or wider still gets one space, so columns never run together:
  // Padded("1234567890", 8) gives "1234567890 ".
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

int List(AccountStore& store, std::ostream& out) {
  const auto accounts = store.List();
  out << Padded("NUMBER", 8) << Padded("ID", 18) << Padded("CREATED (UTC)", 18)
      << Padded("LAST LOGIN (UTC)", 18) << Padded("STATE", 10) << "NICKNAME\n";
  std::size_t disabled = 0;
  for (const AccountSummary& a : accounts) {
    // Only the nickname is converted from GB18030; the ID and the reason are shown byte for byte.
    out << Padded(std::to_string(a.number), 8) << Padded(Printable(a.id, false), 18)
        << Padded(Time(a.createdAt), 18)
        << Padded(a.lastLoginAt ? Time(*a.lastLoginAt) : "never", 18)
        << Padded(a.disabledReason ? "disabled" : "enabled", 10) << Printable(a.nickname, true)
        << "\n";
    if (a.disabledReason) {
      ++disabled;
      // The reason goes on its own indented line under the row, not into a column.
      out << "        reason: " << Printable(*a.disabledReason, false) << "\n";
    }
  }
  out << accounts.size() << (accounts.size() == 1 ? " account" : " accounts") << ", " << disabled
      << " disabled\n";
  return 0;
}

int NoSuchAccount(const std::string& id, std::ostream& err) {
  err << "zelvix-account-server admin: there is no account " << Printable(id, false)
      << " in this database (admin list shows them; --add-account creates one)\n";
  return 1;
}

// "reset-password" of an existing account, or "add" of a new one.
int SetPassword(const HostCommand& command, AccountStore& store, std::istream& in,
                std::ostream& out, std::ostream& err) {
  // ParseHostCommand accepts add and reset-password only with exactly one word, so words[0] is
  // there.
  const std::string& id = command.words[0];
  const bool adding = command.action == "add";
  // The account is looked up before any password is read, so an unknown ID (reset) or a taken one
  // (add) is reported before the host types anything.
  const auto account = store.Find(id);
  if (!account && !adding) return NoSuchAccount(id, err);
  // The ID's form is checked only when adding; reset-password needs nothing but an existing
  // account under the ID.
  if (adding && (id.empty() || id.size() > kMaxIdBytes || !IsPlainId(id))) {
    err << "zelvix-account-server admin: the ID must be 1 to 16 letters, digits, \".\" or \"_\"\n";
    return 1;
  }
  if (account && adding) {
    err << "zelvix-account-server admin: account " << id
        << " exists already; admin reset-password " << id << " gives it a new password\n";
    return 1;
  }
  std::optional<std::string> password;
  try {
    // A failed read raises SecretError; nothing comes back when standard input held no password.
    password = ReadNewPassword(in, id);
  } catch (const SecretError& e) {
    err << "zelvix-account-server admin: " << e.what() << "\n";
    return 1;
  }
  if (!password) {
    err << "zelvix-account-server admin: no password on standard input; type it when asked, "
           "or send it in (admin reset-password "
        << id << " < file-with-the-password)\n";
    return 1;
  }
  try {
    // An invalid_argument from AddOrUpdateAccount, such as a password it refuses, ends the command
    // with status 1.
    out << AddOrUpdateAccount(store, id, *password, command.hashCost);
  } catch (const std::invalid_argument& e) {
    err << "zelvix-account-server admin: " << e.what() << "; nothing was changed\n";
    return 1;
  }
  // `account` was read before the change, so its reason shows the account is still disabled, which
  // a new password does not alter.
  if (account && account->disabledReason) {
    out << " (the account stays disabled: admin enable " << id << " lets it log in)";
  }
  out << "\n";
  return 0;
}

int Disable(const HostCommand& command, AccountStore& store, std::ostream& out,
            std::ostream& err) {
  const std::string& id = command.words[0];
  std::string joined;
  // The words after the ID are joined with single spaces: "disable bob Cheating again" gives
  // "Cheating again", which NormalizedReason then ends with ".".
  for (std::size_t i = 1; i < command.words.size(); ++i) {
    joined += (i > 1 ? " " : "") + command.words[i];
  }
  std::string reason;
  try {
    // The reason is checked before the account is looked up, so a bad reason is reported even for
    // an unknown ID.
    reason = NormalizedReason(joined);
  } catch (const std::invalid_argument& e) {
    err << "zelvix-account-server admin: " << e.what() << "\n";
    return 1;
  }
  if (!store.SetDisabled(id, reason)) return NoSuchAccount(id, err);
  out << "account " << id << " disabled; its logins are refused with: " << reason << "\n";
  return 0;
}

int Enable(const HostCommand& command, AccountStore& store, std::ostream& out,
           std::ostream& err) {
  const std::string& id = command.words[0];
  const auto account = store.Find(id);
  if (!account) return NoSuchAccount(id, err);
  // SetDisabled can still find no account if it vanished after Find; both cases give the same
  // message.
  if (!store.SetDisabled(id, std::nullopt)) return NoSuchAccount(id, err);
  // The wording rests on the state read before the change.
  out << "account " << id << (account->disabledReason ? " enabled" : " was not disabled") << "\n";
  return 0;
}

}  // namespace

std::string HostCommandHelp() {
  return R"(Usage: zelvix-account-server admin COMMAND [--db PATH|POSTGRES] [options]

The host's commands on the account database, while the server runs or not:
  list                       every account: number, ID, creation and last login time,
                             whether it is disabled (and why), nickname
  add ID                     create the account as the launcher registers it (nickname: the
                             ID), with a password read as reset-password reads it
  reset-password ID          give the account a new password, read from standard input (asked
                             for twice, without echo, on a terminal); hashed as a registration is
  disable ID REASON          refuse the account's logins: the launcher shows "This account has
                             been suspended:" and REASON (one sentence, at most 200 bytes; a
                             full stop is added when missing); its last session token is
                             forgotten
  enable ID                  let a disabled account log in again

Options (as the server's):
  --db PATH|POSTGRES     the server's database, which must exist (default zelvix-accounts.db
                         in the current directory; the service's is
                         /var/lib/zelvix-account-server/accounts.sqlite)
  --db-timeout SECONDS   how long to wait for the database (default 5)
  --hash-cost KIB:PASSES Argon2id cost of a new password (default and least 19456:2)
  --help                 show this text

Exit status: 0 done, 1 refused (no such account, a bad password or reason, a database that
cannot be used), 2 a wrong command line.
)";
}

std::variant<HostCommand, std::string> ParseHostCommand(const std::vector<std::string>& args) {
  std::vector<std::string> options;
  std::vector<std::string> words;
  bool onlyWords = false;  // after "--": a reason may start with "-"
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!onlyWords && a == "--") {
      onlyWords = true;
      continue;
    }
    // Anything not starting with "-", and "-" alone, is a word, so the ID and the reason words may
    // stand between options.
    if (onlyWords || a.rfind("-", 0) != 0 || a == "-") {
      words.push_back(a);
      continue;
    }
    // The name is the part before "=", so "--db=accounts.db" is looked up as "--db".
    const std::string name = a.substr(0, a.find('='));
    if (Contains(kFlagOptions, name)) {
      options.push_back(a);
    } else if (Contains(kValueOptions, name)) {
      options.push_back(a);
      // Without "=", the next argument is taken as the value. An option at the very end goes
      // alone, and ParseServerOptions judges it.
      if (a.find('=') == std::string::npos && i + 1 < args.size()) options.push_back(args[++i]);
    } else {
      return "option " + name + " does not apply to admin (see admin --help)";
    }
  }
  // The server's parser checks the values and supplies the defaults, so admin reads each shared
  // option as the server does.
  auto parsed = ParseServerOptions(options);
  if (auto* error = std::get_if<std::string>(&parsed)) return *error;
  const ServerOptions& server = std::get<ServerOptions>(parsed);
  HostCommand command;
  command.database = server.database;
  command.store = server.store;
  // Admin works only on an existing database, never a new empty one, and needs one connection at
  // most.
  command.store.createMissing = false;
  command.store.connections = 1;
  command.hashCost = server.handler.hashCost;
  command.warnings = server.warnings;
  command.help = server.help;
  // --help needs no command, so it returns before any word is checked.
  if (command.help) return command;
  if (words.empty()) return "admin needs a command: list, add, reset-password, disable or enable";
  command.action = words[0];
  command.words.assign(words.begin() + 1, words.end());
  // least and most bound the words after the action; disable needs the ID and at least one reason
  // word.
  struct Shape {
    const char* action;
    std::size_t least, most;
    const char* usage;
  } shapes[] = {
      {"list", 0, 0, "admin list"},
      {"reset-password", 1, 1, "admin reset-password ID (the password comes from standard input)"},
      {"add", 1, 1, "admin add ID (the password comes from standard input)"},
      {"disable", 2, SIZE_MAX, "admin disable ID REASON"},
      {"enable", 1, 1, "admin enable ID"},
  };
  for (const Shape& s : shapes) {
    if (command.action != s.action) continue;
    if (command.words.size() < s.least || command.words.size() > s.most) {
      return std::string("usage: ") + s.usage;
    }
    // An ID never holds ":": this is a password typed where every local user can read it.
    if ((command.action == "reset-password" || command.action == "add") &&
        command.words[0].find(':') != std::string::npos) {
      return std::string("usage: ") + s.usage + "; never put the password on the command line";
    }
    return command;
  }
  // An action matching no shape is refused here, before any database work.
  return "unknown admin command " + command.action +
         " (list, add, reset-password, disable, enable)";
}

int RunHostCommand(const HostCommand& command, AccountStore& store, std::istream& in,
                   std::ostream& out, std::ostream& err) {
  if (command.action == "list") return List(store, out);
  if (command.action == "reset-password" || command.action == "add") {
    return SetPassword(command, store, in, out, err);
  }
  if (command.action == "disable") return Disable(command, store, out, err);
  if (command.action == "enable") return Enable(command, store, out, err);
  // Any other action, an empty one included, is treated as a wrong command line: status 2.
  err << "zelvix-account-server admin: unknown command " << command.action << "\n";
  return 2;
}

std::string NormalizedReason(const std::string& utf8Reason) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const auto begin = std::find_if_not(utf8Reason.begin(), utf8Reason.end(), blank);
  // For an all-blank text, the reverse search ends at the front, so end lies before begin. The
  // check below turns that into an empty reason.
  const auto end = std::find_if_not(utf8Reason.rbegin(), utf8Reason.rend(), blank).base();
  std::string reason = begin < end ? std::string(begin, end) : std::string();
  if (reason.empty()) {
    throw std::invalid_argument(
        "give the reason the player is shown, for example: admin disable ID \"Cheating in the "
        "final. Talk to the host.\"");
  }
  // Tabs inside the reason count as control characters too, so the reason stays one plain line.
  if (std::any_of(reason.begin(), reason.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
      })) {
    throw std::invalid_argument("the reason must be one line without control characters");
  }
  std::string gb;
  try {
    // The conversion also validates the UTF-8, and gb is kept to measure the length the launcher
    // will receive.
    gb = ToGb18030(reason);
  } catch (const std::exception&) {
    throw std::invalid_argument("the reason is not valid UTF-8");
  }
  static const char* const kSentenceEnds[] = {".", "!", "?", "\xE3\x80\x82", "\xEF\xBC\x81",
                                              "\xEF\xBC\x9F"};  // . ! ? 。 ！ ？
  // The end marks are compared on the UTF-8 text, so a full-width stop or mark counts as an ending
  // too.
  const bool ended = std::any_of(std::begin(kSentenceEnds), std::end(kSentenceEnds),
                                 [&](const char* e) {
                                   const std::string mark(e);
                                   return reason.size() >= mark.size() &&
                                          reason.compare(reason.size() - mark.size(), mark.size(),
                                                         mark) == 0;
                                 });
  // The stop goes into both forms, so the length check below includes it.
  if (!ended) {
    reason += ".";
    gb += ".";
  }
  // Measured in GB18030, the encoding the launcher gets: 70 common CJK characters take 210 bytes
  // of UTF-8 but 140 here (141 with an added "."), within the limit.
  if (gb.size() > kMaxReasonBytes) {
    throw std::invalid_argument("the reason is " + std::to_string(gb.size()) +
                                " bytes in the launcher's code page; shorten it to at most " +
                                std::to_string(kMaxReasonBytes));
  }
  return reason;
}

std::string SuspendedDetail(const std::string& utf8Reason) {
  try {
    std::string gb = ToGb18030(utf8Reason);
    // An empty result, or one over 255 bytes, would not fit the detail field, so it falls back
    // like a failed conversion.
    if (!gb.empty() && gb.size() <= 255) return gb;
  } catch (const std::exception&) {
    // A reason written into the database by other means: say the essential.
  }
  return "The host has disabled this account.";
}

}  // namespace launcher::account_server
