/*
 * Turns the command-line arguments into ServerOptions, or into the single error text that stops
 * the start, and supplies the help text. Each argument is either a flag without a value or must be
 * one of the options that take one, whose value follows "=" in the same argument or is the next
 * argument. Numbers go through Number, which takes the whole text as a decimal within given
 * bounds. Later options overwrite earlier ones, except those that append to lists; notices about
 * unwise use go to options.warnings instead of failing.
 */
#include "server_options.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "password_hash.h"

namespace launcher::account_server {

namespace {

// from_chars takes no leading blanks or "+", and a partly used text fails: "80" in 0..65535 gives
// 80, "80x" and "" give nothing, and "-1" parses but falls below the bound.
std::optional<long> Number(const std::string& text, long low, long high) {
  long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// The address goes to the launcher's version.ini and the player's command line unquoted.
bool PrintableWithoutBlanks(const std::string& text) {
  // Only bytes 0x21 to 0x7E pass; space, control bytes and every byte of a multi-byte UTF-8
  // character fail whether char is signed or not. Empty text passes, so callers check that apart.
  return std::all_of(text.begin(), text.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

}  // namespace

// Nothing here is parsed: the defaults it states must be kept in step by hand with the
// initializers of the option types, as with HandlerConfig's game port 5800.
std::string HelpText() {
  return R"(Usage: zelvix-account-server [options]

The LAN account server of the Zelvix launcher: players register and log in with the launcher;
an accepted login tells the launcher which game server to start the game against.

Options:
  --port N               TCP port to listen on (default 24680; 0 picks a free one)
  --listen ADDR          address to listen on; repeat for several (default 0.0.0.0 and ::,
                         both on the same port)
  --db PATH|POSTGRES     the account database: an SQLite file, created on first start
                         (default zelvix-accounts.db in the current directory), or a
                         PostgreSQL database as postgresql://user@host:port/name or as a
                         libpq connection string ("host=db1 dbname=accounts"); several
                         servers can share one PostgreSQL database
  --db-connections N     PostgreSQL connections this server keeps at most (default 4)
  --db-timeout SECONDS   how long a request waits for the database before it is answered
                         "server busy" (default 5)
  --hash-cost KIB:PASSES Argon2id cost of new password hashes: memory in KiB and passes
                         (default and least 19456:2); stored hashes below it are rewritten
                         at their next login
  --test-hash-cost       the least cost libsodium computes (8:1), for tests only: hashes
                         this weak must never protect real accounts
  --game-server ADDR     game server address sent with an accepted login (default 127.0.0.1)
  --game-port N          game server port sent with an accepted login (default 5800)
  --version V            accepted game version (the launcher's version.txt, line end ignored);
                         repeat for several; without it every version is accepted
  --add-account ID       create the account as the launcher registers it, or give an existing
                         account a new password, read as one line of standard input (asked
                         for twice, without echo, on a terminal); repeatable; then serve as
                         usual. The old form ID:PASSWORD still works but shows the password
                         to every local user in the process list
  --accounts-file FILE   the same for every "ID:PASSWORD" line of FILE, which must be readable
                         by its owner only (chmod 600)
  --min-free-space MIB   below this much free space on the SQLite database's disk,
                         registrations are answered "server busy" (default 64; 0: no floor)
  --idle-timeout SECONDS close a connection that sends no complete request for this long
                         (default 30)
  --max-clients N        simultaneous connections; more are closed at once (default 1000)
  --threads N            worker threads (default: one per processor, at least 2)

Limits against a hostile client (per server instance and client address):
  --max-clients-per-address N
                         simultaneous connections from one address; more are closed at
                         once (default 16)
  --exempt-loopback      let clients on this machine (127.0.0.0/8, ::1) past the limits per
                         address and the guessing brake (default: they are limited too)
  --exempt-address ADDR  let this address past the same limits: a TCP load balancer in front
                         of the server, which carries every player's connections; repeatable
  --write-timeout SECONDS
                         close a connection whose client does not take its reply for this
                         long (default 10)
  --hash-queue N         logins and registrations waiting for a password hash at most,
                         served in turn between addresses; more are answered "server busy"
                         (default 128)
  --registrations-per-hour N
                         new accounts from one address in any hour; more are answered
                         "server busy" (default 20; 0 closes registration)
  Guessing brake (fixed): each address may start 10 password hashes at once, then one every
  10 s; after 3 failed logins of one account from one address, that pair waits 2 s, doubling
  with each further failure up to 5 minutes; a successful login ends the wait. Refused
  requests are answered "server busy" without a hash, and logged once a minute per address;
  after any request answered without a hash, that connection is not read for 1 s.
  --help                 show this text

A PostgreSQL password belongs in PGPASSWORD (for the service: the environment file
/etc/default/zelvix-account-server, readable by root only) or in a password file
(PGPASSFILE, ~/.pgpass), not in --db, where every local user can read it.

Host commands on the same database: zelvix-account-server admin --help

Each request is logged on stderr: peer, request type, account ID and result.
SIGINT or SIGTERM stops the server.
)";
}

// Returns at the first bad argument, dropping everything parsed so far.
std::variant<ServerOptions, std::string> ParseServerOptions(const std::vector<std::string>& args) {
  ServerOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> inlineValue;
    // Only arguments starting with "--" are split, at the first "=": "--port=8080" gives "--port"
    // and "8080", while "--db=host=a dbname=b" keeps "host=a dbname=b" whole.
    if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    // Parsing goes on after --help, so an error in a later argument is still reported.
    if (name == "--help" || name == "-h") {
      options.help = true;
      continue;
    }
    if (name == "--test-hash-cost") {
      // This and --hash-cost set the same field, so whichever comes later on the command line
      // wins.
      options.handler.hashCost = kTestHashCost;
      continue;
    }
    if (name == "--exempt-loopback") {
      options.server.exemptLoopback = true;
      continue;
    }
    // An option with a value needs both an entry here and a branch below: without the entry it is
    // refused as unknown, and without the branch its value is read and dropped.
    static const std::vector<std::string> kWithValue = {
        "--port",    "--listen",      "--db",           "--game-server", "--game-port",
        "--version", "--add-account", "--idle-timeout", "--max-clients", "--threads",
        "--db-connections", "--db-timeout", "--hash-cost", "--accounts-file",
        "--min-free-space",
        // Limits against a hostile client.
        "--max-clients-per-address", "--write-timeout", "--hash-queue",
        "--registrations-per-hour", "--exempt-address"};
    if (std::find(kWithValue.begin(), kWithValue.end(), name) == kWithValue.end()) {
      // A stray value with no option before it, such as "8080", also ends up here.
      return "unknown option " + name + " (see --help)";
    }
    std::string value;
    if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      return "option " + name + " needs a value";
    }
    // For example "option --port: a port from 0 to 65535".
    const auto bad = [&](const std::string& why) { return "option " + name + ": " + why; };

    if (name == "--port") {
      // Port 0 is allowed here, as the help says it picks a free one; the game port below starts
      // at 1 because it is sent to clients.
      const auto n = Number(value, 0, 65535);
      if (!n) return bad("a port from 0 to 65535");
      options.server.port = static_cast<std::uint16_t>(*n);
    } else if (name == "--listen") {
      options.server.listenAddresses.push_back(value);
    } else if (name == "--db") {
      if (value.empty()) return bad("a file name or a PostgreSQL location");
      options.database = value;
      // The location is kept and used as given; only a warning is added.
      if (LocationHasPassword(value)) {
        options.warnings.push_back(
            "the PostgreSQL password in --db is visible to every local user in the process "
            "list; leave it out and set PGPASSWORD (for the service in "
            "/etc/default/zelvix-account-server, readable by root only) or use a password file "
            "(PGPASSFILE, ~/.pgpass)");
      }
    } else if (name == "--db-connections") {
      const auto n = Number(value, 1, 1000);
      if (!n) return bad("a count from 1 to 1000");
      options.store.connections = static_cast<unsigned>(*n);
    } else if (name == "--db-timeout") {
      const auto n = Number(value, 1, 3600);
      if (!n) return bad("seconds from 1 to 3600");
      options.store.timeout = std::chrono::seconds(*n);
    } else if (name == "--hash-cost") {
      const auto colon = value.find(':');
      // Without a colon, substr(0, npos) is the whole text and passes stays empty, so "19456"
      // alone is refused. Memory runs from the minimum up to 4L << 20 = 4194304 KiB and passes up
      // to 100: "65536:3" gives {65536, 3}.
      const auto memory = Number(value.substr(0, colon), kMinimumHashCost.memoryKib, 4L << 20);
      const auto passes = colon == std::string::npos
                              ? std::nullopt
                              : Number(value.substr(colon + 1), kMinimumHashCost.passes, 100);
      if (!memory || !passes) {
        return bad("KIB:PASSES, at least " + std::to_string(kMinimumHashCost.memoryKib) + ":" +
                   std::to_string(kMinimumHashCost.passes) + ", at most 4194304:100");
      }
      // Both bounds fit in uint32_t, so the casts keep the values.
      options.handler.hashCost = {static_cast<std::uint32_t>(*memory),
                                  static_cast<std::uint32_t>(*passes)};
    } else if (name == "--game-server") {
      // Empty text would pass PrintableWithoutBlanks, so it is refused first.
      if (value.empty() || value.size() > 255 || !PrintableWithoutBlanks(value)) {
        return bad("1 to 255 printable ASCII characters without blanks");
      }
      options.handler.gameServerAddress = value;
    } else if (name == "--game-port") {
      const auto n = Number(value, 1, 65535);
      if (!n) return bad("a port from 1 to 65535");
      options.handler.gameServerPort = static_cast<std::uint16_t>(*n);
    } else if (name == "--version") {
      // The launcher sends its version in GB18030; compare like with like.
      std::string gb;
      try {
        // The conversion throws on text that is not valid UTF-8; ASCII-only versions come out byte
        // for byte the same.
        gb = ToGb18030(value);
      } catch (const std::exception&) {
        return bad("not valid UTF-8");
      }
      // Blank-only text is refused because versions are compared without surrounding blanks, which
      // would leave nothing. The 200-byte limit applies to the converted bytes, which can differ
      // from the UTF-8 length.
      if (gb.find_first_not_of(" \t\r\n") == std::string::npos || gb.size() > 200) {
        return bad("a version text of 1 to 200 bytes");
      }
      options.handler.acceptedVersions.push_back(gb);
    } else if (name == "--add-account" || name == "--accounts-file" ||
               name == "--min-free-space") {
      // Secrets stay off the command line; the free-space floor of registrations.
      if (name == "--accounts-file") {
        if (value.empty()) return bad("a file of ID:PASSWORD lines");
        options.accountsFile = value;
      } else if (name == "--min-free-space") {
        const auto n = Number(value, 0, 1L << 30);
        if (!n) return bad("MiB from 0 to 1073741824");
        // MiB become bytes by shifting left 20; the top value 1 << 30 MiB gives 2^50 bytes, far
        // inside uint64_t. minFreeGiven records that the option was given, even as 0.
        options.minFreeBytes = static_cast<std::uint64_t>(*n) << 20;
        options.minFreeGiven = true;
      } else if (const auto colon = value.find(':'); colon == std::string::npos) {
        if (value.empty()) return bad("an account ID");
        options.addAccountsFromInput.push_back(value);
      } else {
        // The old form still takes effect, with a warning; an empty ID or password is not refused
        // here.
        options.addAccounts.emplace_back(value.substr(0, colon), value.substr(colon + 1));
        options.warnings.push_back(
            "--add-account " + value.substr(0, colon) +
            ":… shows the password to every local user in the process list; use "
            "--add-account " + value.substr(0, colon) +
            " (the password from standard input), --accounts-file, or admin reset-password");
      }
    } else if (name == "--idle-timeout") {
      const auto n = Number(value, 1, 86400);
      if (!n) return bad("seconds from 1 to 86400");
      options.server.idleTimeout = std::chrono::seconds(*n);
    } else if (name == "--max-clients") {
      const auto n = Number(value, 1, 1000000);
      if (!n) return bad("a count from 1 to 1000000");
      options.server.maxClients = static_cast<std::size_t>(*n);
    } else if (name == "--threads") {
      const auto n = Number(value, 1, 256);
      if (!n) return bad("a count from 1 to 256");
      options.server.threads = static_cast<unsigned>(*n);
    } else if (name == "--max-clients-per-address") {
      // Limits against a hostile client.
      const auto n = Number(value, 1, 1000000);
      if (!n) return bad("a count from 1 to 1000000");
      options.server.maxClientsPerAddress = static_cast<std::size_t>(*n);
    } else if (name == "--write-timeout") {
      const auto n = Number(value, 1, 3600);
      if (!n) return bad("seconds from 1 to 3600");
      options.server.writeTimeout = std::chrono::seconds(*n);
    } else if (name == "--hash-queue") {
      const auto n = Number(value, 1, 100000);
      if (!n) return bad("a count from 1 to 100000");
      options.server.hashQueue = static_cast<std::size_t>(*n);
    } else if (name == "--registrations-per-hour") {
      // 0 is allowed here alone among the counts and, as the help says, closes registration.
      const auto n = Number(value, 0, 100000);
      if (!n) return bad("a count from 0 to 100000");
      options.server.brake.registrationsPerHour = static_cast<std::size_t>(*n);
    } else if (name == "--exempt-address") {
      // The value is kept as typed once IsIpAddress accepts it.
      if (!IsIpAddress(value)) return bad("an IPv4 or IPv6 address, such as 192.168.1.5");
      options.server.exemptAddresses.push_back(value);
    }
  }
  // No option is required: with no arguments the defaults of ServerOptions come back unchanged.
  return options;
}

}  // namespace launcher::account_server
