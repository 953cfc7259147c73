// Whether this process has a file whose path holds `name` mapped: a library loaded on first use
// shows here only once it has been loaded.
#pragma once

#include <fstream>
#include <string>

namespace launcher::testing {

inline bool Mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

}  // namespace launcher::testing
