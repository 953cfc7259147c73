/*
 * Checks the typed login fields, shapes the port for the connect call and, after an accepted
 * login, starts the game client. StartGameClient writes the game server into version.ini, builds
 * the client's command line from the login fields and the local clock, and runs the client through
 * the shell. It logs the outcome but never the parameters.
 */
#include "account/login_flow.h"

#include <string>

#include "account/wire_text.h"
#include "base/error.h"
#include "base/file_error.h"
#include "base/number_text.h"
#include "config/ini_file.h"
#include "lang/text_ids.h"
#include "platform/event_loop.h"
#include "platform/local_clock.h"
#include "util/activity_log.h"
#include "util/app_info.h"
#include "util/shell.h"

namespace launcher {

// An empty text passes; any character outside A–Z, a–z, 0–9, dot and underscore fails.
bool IsPlainIdText(TextView text) {
  for (const char16_t c : text) {
    const bool plain = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                       (c >= u'0' && c <= u'9') || c == u'.' || c == u'_';
    if (!plain) return false;
  }
  return true;
}

std::optional<std::int32_t> LoginInputProblem(TextView id, TextView password) {
  // The checks run in this order, so an ID with a bad character is told that problem even when it
  // is also too long. Lengths count wire bytes, not characters.
  if (!IsPlainIdText(id)) return text_id::kIdBadCharacter;
  if (ToWireBytes(id).size() > kMaxIdBytes) return text_id::kIdTooLong;
  if (ToWireBytes(password).size() > kMaxPasswordBytes) return text_id::kPasswordTooLong;
  return std::nullopt;
}

Variant ConnectPortArgument(TextView port) {
  std::size_t first = 0, last = port.size();
  while (first < last && (port[first] == u' ' || port[first] == u'\t')) ++first;
  while (last > first && (port[last - 1] == u' ' || port[last - 1] == u'\t')) --last;
  const TextView number = port.substr(first, last - first);
  std::size_t i = 0, digits = 0;
  if (i < number.size() && (number[i] == u'+' || number[i] == u'-')) ++i;
  for (; i < number.size() && number[i] >= u'0' && number[i] <= u'9'; ++i) ++digits;
  if (i < number.size() && number[i] == u'.') {
    for (++i; i < number.size() && number[i] >= u'0' && number[i] <= u'9'; ++i) ++digits;
  }
  // Only a whole number with an optional sign and fraction becomes a number: " 8080 " gives 8080,
  // while "80a" or "." goes on as the text typed, untrimmed.
  if (digits == 0 || i != number.size()) return Variant(Text(port));
  return Variant::Double(LeadingNumber(number));
}

Text ClientCommandLine(std::int32_t launchNumber, TextView launchText, std::int64_t seconds) {
  // The fields are joined by "|": number 5, text x and 120 seconds give "5|x|120|", followed by
  // the fixed piece.
  Text line = DecimalText(launchNumber);
  line += u'|';
  line += launchText;
  line += u'|';
  line += DecimalText(seconds);
  line += u'|';
  line += kClientFixedPiece;
  return line;
}

void WriteGameServer(TextView versionIniPath, TextView address, std::int32_t port) {
  try {
    CIniFile ini;
    ini.SetIniFileName(versionIniPath);
    // Address and port go in one write: the client never finds one server's address with
    // another's port, whatever happens to the launcher or the disk in between.
    const Text portText = DecimalText(port);
    const platform::ProfileKeyValue server[] = {{u"IP1", address}, {u"PORT1", portText}};
    const std::int32_t code = ini.WriteIniKeys(u"SERVER", server);
    if (code != 0) RaiseFileError(code, u"WriteGameServer");
  } catch (const LauncherError& e) {
    // A failed write is only logged, so StartGameClient goes on and the client reads whatever
    // version.ini held before.
    WriteLog(u"version.ini not written: " + DecimalText(e.Number()) + u" " + e.Description());
  }
}

std::int32_t StartGameClient(TextView versionIniPath, const LoginFields& fields,
                             TextView clientExe, const ClientStartServices& services,
                             ShellNotes* startNotes) {
  WriteGameServer(versionIniPath, fields.gameServerAddress, fields.gameServerPort);
  services.clock.ProcessPendingEvents();
  const std::int64_t seconds = platform::LocalClockSeconds(services.utcNow);
  SetEnv(kCompatLayerName, kCompatLayerValue);
  const Text parameters = ClientCommandLine(fields.launchNumber, fields.launchText, seconds);
  // The parameters carry the session token: they stay out of the log.
  ShellNotes notes;
  const std::int32_t result =
      ShellRun(services.shell, nullptr, u"", clientExe, parameters, u"", SW_SHOWNORMAL, &notes);
  if (!notes.warning.empty()) WriteLog(u"StartClient: " + notes.warning);
  if (!notes.logProblem.empty()) WriteLog(u"StartClient: " + notes.logProblem);
  // A result of 32 or less counts as a failed start, and only then is the shell's failure text
  // logged.
  if (result <= 32) {
    WriteLog(u"StartClient: " + Text(clientExe) + u" could not be started (" + DecimalText(result) +
             u")" + (notes.failure.empty() ? Text() : u": " + notes.failure));
  } else {
    WriteLog(u"StartClient: " + Text(clientExe) +
             (notes.gameLog.empty() ? Text() : u", its output in " + notes.gameLog));
  }
  // The notes go to the caller only after they are logged, since they are moved out here.
  if (startNotes != nullptr) *startNotes = std::move(notes);
  return result;
}

}  // namespace launcher
