// Writing a whole buffer to a descriptor, going on after short writes and interruptions.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace launcher::platform {

// 0, or the errno value of the write that failed. Calls nothing but write(2), so the game log's
// copier may use it in a fork of a process with threads.
inline int WriteAllTo(int fd, const void* data, std::size_t size) noexcept {
  const char* next = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, next, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    next += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace launcher::platform
