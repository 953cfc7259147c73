/*
 * Maps launcher paths to native UTF-8 ones and identifies the running executable through
 * /proc/self/exe.
 */
#include "platform/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "base/utf.h"

namespace launcher {

namespace {
constexpr const char* kSelfExe = "/proc/self/exe";
}  // namespace

Text ExecutablePath() {
  // readlink does not say whether it truncated, so grow until the answer leaves room to spare.
  std::vector<char> buffer(1024);
  for (;;) {
    const ssize_t n = ::readlink(kSelfExe, buffer.data(), buffer.size());
    if (n < 0) return {};
    // A full buffer may hold a truncated path; the buffer doubles from 1 KiB up to 1 MiB, then the
    // answer is empty.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      return FromUtf8(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
    if (buffer.size() >= (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

std::string NativePath(TextView path) {
  const auto nul = path.find(u'\0');
  if (nul != TextView::npos) path = path.substr(0, nul);
  std::string native = ToUtf8(path);
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  return native;
}

bool IsRunningExecutable(const std::string& nativePath) {
  struct stat self {};
  struct stat other {};
  // stat follows /proc/self/exe to the executable's file, so comparing device and inode matches
  // any name of it.
  if (::stat(kSelfExe, &self) != 0 || ::stat(nativePath.c_str(), &other) != 0) return false;
  return self.st_dev == other.st_dev && self.st_ino == other.st_ino;
}

}  // namespace launcher
