// An ordered dictionary of texts: keys compare exactly (case included), items keep the order
// in which their keys were first added, and setting an existing key replaces its value in
// place. CIniFile's section reader returns one.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/types.h"

namespace launcher {

class TextDictionary {
 public:
  using Item = std::pair<Text, Text>;

  // Replaces the value of an existing key where it stands, or adds the key at the end.
  void Set(const Text& key, Text value);

  bool Exists(const Text& key) const { return index_.count(key) != 0; }
  // The value of the key, or null when it is not there.
  const Text* Find(const Text& key) const;
  std::size_t Count() const { return items_.size(); }
  const std::vector<Item>& Items() const { return items_; }

 private:
  std::vector<Item> items_;
  std::unordered_map<Text, std::size_t> index_;
};

}  // namespace launcher
