/*
 * Holds the launcher's folder in one function-local static that SetAppPath replaces and AppPath
 * reads.
 */
#include "util/app_path.h"

namespace launcher {

namespace {
Text& Stored() {
  static Text path;
  return path;
}
}  // namespace

const Text& AppPath() { return Stored(); }
void SetAppPath(Text path) { Stored() = std::move(path); }

}  // namespace launcher
