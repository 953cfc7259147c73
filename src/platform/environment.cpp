#include "platform/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/utf.h"
#include "platform/text_case.h"

extern char** environ;

namespace launcher::platform {

namespace {

bool IsUsableName(TextView name) {
  return !name.empty() && name.find(u'=') == TextView::npos && name.find(u'\0') == TextView::npos;
}

// The entry of `environ` whose name equals `name` without regard to case, as Windows compares
// environment names; an entry spelled exactly so comes first (Linux may hold "home" beside
// "HOME", Windows never does). Null when there is none.
const char* FindEntry(TextView name) {
  const std::string exact = ToUtf8(name);
  if (const char* raw = std::getenv(exact.c_str())) return raw;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* eq = std::strchr(*entry, '=');
    if (eq == nullptr) continue;
    if (EqualsIgnoreCase(FromUtf8(std::string_view(*entry, eq - *entry)), name)) return eq + 1;
  }
  return nullptr;
}

// Whether the variable exists, and its value.
bool Lookup(TextView name, Text& value) {
  if (!IsUsableName(name)) return false;
  const char* raw = FindEntry(name);
  if (raw == nullptr) return false;
  value = FromUtf8(raw);
  return true;
}

// Names in the environment that equal `name` without regard to case but are spelled otherwise.
std::vector<std::string> OtherSpellings(TextView name) {
  const std::string exact = ToUtf8(name);
  std::vector<std::string> found;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const char* eq = std::strchr(*entry, '=');
    if (eq == nullptr) continue;
    const std::string entryName(*entry, eq - *entry);
    if (entryName != exact && EqualsIgnoreCase(FromUtf8(entryName), name)) {
      found.push_back(entryName);
    }
  }
  return found;
}

std::string NonEmptyVariable(const char* name) {
  const char* raw = std::getenv(name);
  return raw != nullptr ? std::string(raw) : std::string();
}

std::string HomeFolder() {
  std::string home = NonEmptyVariable("HOME");
  if (!home.empty()) return home;
  std::vector<char> storage(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, storage.data(), storage.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr) {
    home = found->pw_dir;
  }
  return home;
}

}  // namespace

Text GetEnvironmentText(TextView name) {
  Text value;
  Lookup(name, value);
  return value;
}

void SetEnvironmentText(TextView name, TextView value) {
  if (!IsUsableName(name)) return;
  const auto nul = value.find(u'\0');
  if (nul != TextView::npos) value = value.substr(0, nul);
  // One variable per name, whatever its case: a child must not inherit the old value under
  // another spelling beside the new one.
  for (const std::string& other : OtherSpellings(name)) ::unsetenv(other.c_str());
  ::setenv(ToUtf8(name).c_str(), ToUtf8(value).c_str(), 1);
}

Text ExpandEnvironmentText(TextView text) {
  Text out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != u'%') {
      out.push_back(text[i++]);
      continue;
    }
    const auto close = text.find(u'%', i + 1);
    if (close == TextView::npos) {
      out.append(text.substr(i));
      break;
    }
    Text value;
    if (close > i + 1 && Lookup(text.substr(i + 1, close - i - 1), value)) {
      out += value;
      i = close + 1;
    } else {
      // Keep the "%" and the name; the closing "%" is looked at again as a possible opener.
      out.append(text.substr(i, close - i));
      i = close;
    }
  }
  return out;
}

void EnsureAppDataDefault() {
  if (!NonEmptyVariable("APPDATA").empty()) return;
  std::string folder = NonEmptyVariable("XDG_CONFIG_HOME");
  // The XDG rules ignore a relative value.
  if (folder.empty() || folder.front() != '/') {
    const std::string home = HomeFolder();
    if (home.empty()) return;
    folder = home + (home.back() == '/' ? "" : "/") + ".config";
  }
  ::setenv("APPDATA", folder.c_str(), 1);
}

}  // namespace launcher::platform
