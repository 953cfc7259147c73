// A keyring in memory for tests: entries by key, every call recorded, and a switch that makes
// it answer as a keyring that is not there (or does not answer in time) would.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/keyring.h"

namespace launcher::testing {

class MemoryKeyring final : public platform::Keyring {
 public:
  struct Call {
    std::string op;  // "read", "write", "remove"
    Text key;
  };

  std::map<Text, Text> entries;
  bool answers = true;  // false: every call is Unavailable
  std::vector<Call> calls;

  platform::KeyringAnswer Read(TextView key) override {
    calls.push_back({"read", Text(key)});
    if (!answers) return Down();
    const auto found = entries.find(Text(key));
    if (found == entries.end()) return {platform::KeyringStatus::NotFound, {}, {}};
    return {platform::KeyringStatus::Done, found->second, {}};
  }
  platform::KeyringAnswer Write(TextView key, TextView secret) override {
    calls.push_back({"write", Text(key)});
    if (!answers) return Down();
    entries[Text(key)] = Text(secret);
    return {platform::KeyringStatus::Done, {}, {}};
  }
  platform::KeyringAnswer Remove(TextView key) override {
    calls.push_back({"remove", Text(key)});
    if (!answers) return Down();
    const bool found = entries.erase(Text(key)) != 0;
    return {found ? platform::KeyringStatus::Done : platform::KeyringStatus::NotFound, {}, {}};
  }

 private:
  static platform::KeyringAnswer Down() {
    return {platform::KeyringStatus::Unavailable, {}, "no answer within 2000 ms (a locked keyring?)"};
  }
};

}  // namespace launcher::testing
