// Loading a shared library by path and finding its operations (the stand-in for LoadLibraryW and
// GetProcAddress). The library is loaded with all its references bound at once and its names kept
// out of the process-wide scope, so a library exporting names that libc or libcrypto also export
// (inet_ntop, SHA256) does not disturb them, nor they it.
#pragma once

#include <string>

#include "base/types.h"

namespace launcher {

class SharedLibrary {
 public:
  SharedLibrary() = default;
  ~SharedLibrary();
  SharedLibrary(SharedLibrary&& other) noexcept;
  SharedLibrary& operator=(SharedLibrary&& other) noexcept;
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Loads the library; a path without "/" is searched for the system's way. A library already
  // held is released first. False on failure, with the loader's message in LastError().
  bool Open(TextView path);
  bool IsOpen() const { return handle_ != nullptr; }
  // The address of an exported operation, null when the library has none of that name.
  void* Symbol(const char* name);
  // Releases the library; addresses found through it become invalid.
  void Close();
  // The loader's message of the last failure, empty when there was none.
  const Text& LastError() const { return last_error_; }

 private:
  void* handle_ = nullptr;
  Text last_error_;
};

}  // namespace launcher
