/*
 * Pairs items_, kept in insertion order, with index_, which maps each key to its item's position.
 */
#include "config/text_dictionary.h"

namespace launcher {

void TextDictionary::Set(const Text& key, Text value) {
  // try_emplace stores the position only when the key is new.
  const auto [at, added] = index_.try_emplace(key, items_.size());
  if (added) {
    items_.emplace_back(key, std::move(value));
  } else {
    items_[at->second].second = std::move(value);
  }
}

const Text* TextDictionary::Find(const Text& key) const {
  const auto at = index_.find(key);
  return at == index_.end() ? nullptr : &items_[at->second].second;
}

}  // namespace launcher
