// Passwords that never pass through a command line: a line of standard input (asked for without
// echo on a terminal) or a file of "ID:PASSWORD" lines that only its owner may read.
#pragma once

#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace launcher::account_server {

// A bad secret source: the text says what is wrong and what to do.
class SecretError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One line of `in` without its line end; nothing at the end of the input. When `in` is the
// process's standard input and that is a terminal, `prompt` goes to stderr and the typed line
// is not echoed.
std::optional<std::string> ReadSecretLine(std::istream& in, const std::string& prompt);

// A new password for account `id`: one line of `in`. Typed on a terminal it is asked for twice
// (a typing error would lock the player out); raises SecretError when the two differ. Nothing at
// the end of the input.
std::optional<std::string> ReadNewPassword(std::istream& in, const std::string& id);

// The "ID:PASSWORD" lines of `path` (blank lines and lines starting with "#" skipped). Raises
// SecretError when the file is not a regular file, can be read by its group or other users, or
// holds a line without ":".
std::vector<std::pair<std::string, std::string>> ReadAccountsFile(const std::string& path);

}  // namespace launcher::account_server
