#include "platform/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "util/utf.h"

namespace launcher::platform {

namespace {

bool IsUsableName(TextView name) {
  return !name.empty() && name.find(u'=') == TextView::npos && name.find(u'\0') == TextView::npos;
}

// Whether the variable exists, and its value.
bool Lookup(TextView name, Text& value) {
  if (!IsUsableName(name)) return false;
  const char* raw = std::getenv(ToUtf8(name).c_str());
  if (raw == nullptr) return false;
  value = FromUtf8(raw);
  return true;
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
