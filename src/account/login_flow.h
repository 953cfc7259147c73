// The window-free half of the login: checking what the player typed, and starting the game
// client once the server has accepted the account (version.ini, environment, command line).
#pragma once

#include <cstdint>
#include <optional>

#include "account/reply_decoder.h"
#include "base/types.h"
#include "net/variant.h"
#include "platform/event_loop.h"
#include "platform/local_clock.h"
#include "util/shell.h"

namespace launcher {

// The longest ID and password the server takes, in GB18030 bytes.
inline constexpr std::size_t kMaxIdBytes = 16;
inline constexpr std::size_t kMaxPasswordBytes = 16;

// The environment the client inherits, and the fixed last piece of its command line.
inline constexpr TextView kCompatLayerName = u"__COMPAT_LAYER";
inline constexpr TextView kCompatLayerValue = u"WIN7RTM 16BITCOLOR";
inline constexpr TextView kClientFixedPiece = u"90817263549081726354908172635490 6629 855896";

// True when every character is an ASCII letter, an ASCII digit, "." or "_" (the empty text
// too): IDs never need quoting on the server or in the client.
bool IsPlainIdText(TextView text);

// The text ID of the first problem with the typed ID and password, in the order the player is
// told: a character outside the plain set (0x1F000002), an ID over 16 bytes (0x1F000001), a
// password over 16 bytes (0x1F000007). None: the request may be built.
std::optional<std::int32_t> LoginInputProblem(TextView id, TextView password);

// The port box's text as the socket's Connect takes its port: a text that reads wholly as a
// decimal number (blanks around it, a sign, a fraction allowed) is passed as that number, as the
// port variant always converted a numeric text; any other text stays text, which Connect
// refuses (40018) so that the wait runs into its time-out.
Variant ConnectPortArgument(TextView port);

// "LaunchNumber|LaunchText|seconds|" followed by the fixed piece; nothing is quoted.
Text ClientCommandLine(std::int32_t launchNumber, TextView launchText, std::int64_t seconds);

// Writes IP1 and PORT1 of section SERVER in one rewrite, leaving every other line of the file
// as it is. Failures are logged ("version.ini not written: " + number + description), never
// raised: the client still starts with the file it has, which stays as it was.
void WriteGameServer(TextView versionIniPath, TextView address, std::int32_t port);

// What starting the client uses of the application's services.
struct ClientStartServices {
  ShellService& shell;
  platform::WaitClock& clock;       // its pending events run once before the start
  platform::UtcNowSource utcNow;   // null: the system clock
};

// After an acceptance: writes the game server into version.ini, lets pending events run once,
// sets __COMPAT_LAYER for the child, and starts `clientExe` (as set, relative to the current
// directory) with the command line for the present local clock time. Returns the shell's
// result; a failure (32 or less: a missing client, say) leaves a line in the log. `notes`, when
// given, receives what the shell said about the start (the game log, the started program).
std::int32_t StartGameClient(TextView versionIniPath, const LoginFields& fields,
                             TextView clientExe, const ClientStartServices& services,
                             ShellNotes* notes = nullptr);

}  // namespace launcher
