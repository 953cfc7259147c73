/*
 * Reads passwords from standard input or from a file only its owner can read. ReadSecretLine turns
 * terminal echo off around one getline and restores it afterwards, and ReadNewPassword builds on
 * it, asking a second time only on an interactive terminal. ReadAccountsFile opens the file once,
 * checks its type and mode on that descriptor, reads it whole and only then parses it, so each
 * failure raises SecretError before any account is returned.
 */
#include "secret_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

namespace launcher::account_server {

namespace {

// Keeps the permission bits together with setuid, setgid and sticky as four octal digits: mode
// 0100644 of a regular file gives "0644".
std::string OctalMode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

}  // namespace

std::optional<std::string> ReadSecretLine(std::istream& in, const std::string& prompt) {
  // Only the real std::cin on a terminal gets a prompt and loses echo; a pipe, a file or any other
  // stream is read plainly.
  const bool terminal = &in == &std::cin && ::isatty(STDIN_FILENO);
  termios saved{};
  if (terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
    std::fputs(prompt.c_str(), stderr);
    std::fflush(stderr);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::string line;
  const bool got = static_cast<bool>(std::getline(in, line));
  // Restored whether or not the read succeeded; the Enter the user typed was not echoed, so a
  // newline is written to stderr in its place.
  if (terminal) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    std::fputs("\n", stderr);
  }
  if (!got) return std::nullopt;
  // A CRLF line end leaves '\r' after getline; without this, input edited on Windows would add a
  // byte to the password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::optional<std::string> ReadNewPassword(std::istream& in, const std::string& id) {
  auto first = ReadSecretLine(in, "New password for " + id + ": ");
  // Redirected or piped input gives one line with no confirmation, and an end of input on the
  // first read returns at once.
  if (!first || &in != &std::cin || !::isatty(STDIN_FILENO)) return first;
  const auto again = ReadSecretLine(in, "The same again: ");
  // A missing second line counts as a mismatch, so nothing is returned.
  if (!again || *again != *first) {
    throw SecretError("the two passwords typed for " + id + " differ; nothing was changed, "
                      "try again");
  }
  return first;
}

std::vector<std::pair<std::string, std::string>> ReadAccountsFile(const std::string& path) {
  const std::string name = "--accounts-file " + path;
  // Checked on the open file, so that a file swapped after the check is not the one read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    throw SecretError(name + ": " + std::strerror(errno) +
                      (errno == EACCES ? " (run as the file's owner)" : ""));
  }
  struct stat info{};
  std::string text;
  // If either check fails nothing is read, but the descriptor is still closed before the error is
  // raised.
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const bool private_ = (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
  int readError = 0;
  if (regular && private_) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      // A read interrupted by a signal is retried, not taken for the end of the file.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) readError = errno;
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  // A file read only in part would add only some of its accounts.
  if (readError != 0) throw SecretError(name + ": " + std::strerror(readError));
  if (!regular) throw SecretError(name + ": not a regular file");
  if (!private_) {
    throw SecretError(name + " can be read by other users (mode " + OctalMode(info.st_mode) +
                      "); make it private first: chmod 600 " + path);
  }
  std::istringstream file(text);
  std::vector<std::pair<std::string, std::string>> accounts;
  std::string line;
  // Skipped lines are counted too, so the number in an error matches the line an editor shows.
  for (int number = 1; std::getline(file, line); ++number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) {
      throw SecretError("--accounts-file " + path + " line " + std::to_string(number) +
                        ": ID:PASSWORD expected");
    }
    // Only the first colon splits: "ab:c:d" gives ID "ab" and password "c:d"; an empty ID or
    // password is not refused here.
    accounts.emplace_back(line.substr(0, colon), line.substr(colon + 1));
  }
  return accounts;
}

}  // namespace launcher::account_server
