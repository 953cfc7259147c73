/*
 * Builds the error so that what() carries all three parts as UTF-8, while the accessors keep the
 * UTF-16 texts.
 */
#include "base/error.h"

#include <string>

#include "base/utf.h"

namespace launcher {

namespace {
std::string WhatText(std::int32_t number, const Text& description, const Text& source) {
  // Error 53, "File not found", "mFSO.CreatePath" gives "mFSO.CreatePath: File not found (53)".
  return ToUtf8(source) + ": " + ToUtf8(description) + " (" + std::to_string(number) + ")";
}
}  // namespace

LauncherError::LauncherError(std::int32_t number, Text description, Text source)
    : std::runtime_error(WhatText(number, description, source)),
      number_(number),
      description_(std::move(description)),
      source_(std::move(source)) {}

}  // namespace launcher
