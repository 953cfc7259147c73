/*
 * Owns one dynamic-loader handle and reports loader failures as Text kept in last_error_. Open and
 * Symbol call dlerror first to clear any old message, so the text read after a failed call belongs
 * to that call. Moves pass the handle over and leave the source null, so only one object ever
 * closes a given library.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

#include <utility>

#include "base/utf.h"
#include "platform/paths.h"

namespace launcher {

namespace {
Text DlError() {
  const char* message = dlerror();
  // dlerror returns null when no failure is pending, hence the fallback text.
  return message != nullptr ? FromUtf8(message) : Text(u"unknown loader error");
}
}  // namespace

SharedLibrary::~SharedLibrary() { Close(); }

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), last_error_(std::move(other.last_error_)) {}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept {
  if (this != &other) {
    // Releasing the handle this object holds first keeps a move-assign from leaking that library.
    Close();
    handle_ = std::exchange(other.handle_, nullptr);
    last_error_ = std::move(other.last_error_);
  }
  return *this;
}

bool SharedLibrary::Open(TextView path) {
  Close();
  last_error_.clear();
  const std::string native = NativePath(path);
  if (native.empty()) {
    last_error_ = u"empty library path";
    return false;
  }
  dlerror();  // clear a stale message
  handle_ = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) last_error_ = DlError();
  return handle_ != nullptr;
}

void* SharedLibrary::Symbol(const char* name) {
  if (handle_ == nullptr || name == nullptr) {
    last_error_ = u"no library loaded";
    return nullptr;
  }
  dlerror();
  // With a handle the search covers this library first, then its own dependencies only.
  void* address = dlsym(handle_, name);
  if (address == nullptr) last_error_ = DlError();
  return address;
}

void SharedLibrary::Close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

}  // namespace launcher
