// A fresh temporary folder per test, removed afterwards; tests that touch relative paths also
// make it the current directory for their duration.
#pragma once

#include <filesystem>
#include <string>

#include "base/types.h"

namespace launcher::testing {

class ScratchDir {
 public:
  explicit ScratchDir(bool enter = false);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // The folder as launcher text with a trailing "/", ready for appending relative names.
  Text TextPath() const;
  // Writes bytes to a file below the folder, creating parent folders.
  void Write(const std::string& relative, const Bytes& bytes) const;
  void Write(const std::string& relative, const std::string& bytes) const;
  Bytes Read(const std::string& relative) const;

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
  bool entered_;
};

// Bytes from a list of values: B({0xFF, 0xFE, 0x41, 0x00}).
inline Bytes B(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

}  // namespace launcher::testing
