/*
 * Keeps one session log open by descriptor and opens it by path again only when needed. Start
 * replaces whatever is at the path with a fresh owner-only file. Append first checks whether that
 * descriptor is still current (file not unlinked, current directory unchanged) and otherwise calls
 * Reopen. OpenFolder and the dev/ino fields tie every open to the folder first seen in the current
 * directory, and the file is always opened through openat on that folder's descriptor with
 * O_NOFOLLOW, so a link at the file's own name is refused.
 */
#include "platform/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_system.h"
#include "platform/descriptor_io.h"

namespace launcher::platform {

namespace {

// O_CLOEXEC is always added so that started programs do not inherit the descriptor; EINTR is
// retried.
int OpenAtRetrying(int folder, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Closes the folder descriptor on every return path of Start and Reopen; a negative value is held
// but never closed.
class FolderDescriptor {
 public:
  explicit FolderDescriptor(int fd) : fd_(fd) {}
  ~FolderDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderDescriptor(const FolderDescriptor&) = delete;
  FolderDescriptor& operator=(const FolderDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

SessionLogFile::~SessionLogFile() { Close(); }

void SessionLogFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int SessionLogFile::OpenFolder(const std::string& folder) {
  struct stat cwd {};
  if (::stat(".", &cwd) != 0) return -1;
  // A new current directory resets the recorded folder, so the folder of that name in it is
  // accepted as the session's.
  if (!haveDirectory_ || cwd.st_dev != cwdDev_ || cwd.st_ino != cwdIno_) {
    haveDirectory_ = false;
    cwdDev_ = cwd.st_dev;
    cwdIno_ = cwd.st_ino;
  }
  int fd;
  do {
    fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return -1;
  }
  if (haveDirectory_ && (st.st_dev != folderDev_ || st.st_ino != folderIno_)) {
    // Another folder now stands where the session's was: not ours to write into.
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  haveDirectory_ = true;
  folderDev_ = st.st_dev;
  folderIno_ = st.st_ino;
  return fd;
}

std::int32_t SessionLogFile::Start(const std::string& folder, const std::string& name,
                                   const Bytes& start) {
  Close();
  // A new session accepts whatever folder is at the path now.
  haveDirectory_ = false;
  const FolderDescriptor dir(OpenFolder(folder));
  if (dir.Get() < 0) return SystemCodeForErrno(errno, FileAction::CreateFile, folder + "/" + name);
  const std::string path = folder + "/" + name;
  struct stat st {};
  // AT_SYMLINK_NOFOLLOW looks at a link itself, not at its target.
  if (::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // A read-only file refuses replacement, as everywhere in the launcher.
    if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) return kSysAccessDenied;
    // Whatever else stands there (an earlier log, a link, a second name of another file) is
    // replaced by a new file: the old one is never opened, so nothing behind it is touched.
    if (!S_ISDIR(st.st_mode) && ::unlinkat(dir.Get(), name.c_str(), 0) != 0) {
      return SystemCodeForErrno(errno, FileAction::Remove, path);
    }
  }
  // O_EXCL with O_NOFOLLOW lets this succeed only with a file this call creates; anything that
  // appeared at the name after the unlink, or a directory standing there, makes it fail.
  const int fd = OpenAtRetrying(dir.Get(), name.c_str(),
                                O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) return SystemCodeForErrno(errno, FileAction::CreateFile, path);
  fd_ = fd;
  const int error = WriteAllTo(fd_, start.data(), start.size());
  return error == 0 ? 0 : SystemCodeForErrno(error, FileAction::Write, path);
}

std::int32_t SessionLogFile::Reopen(const std::string& folder, const std::string& name,
                                    const Bytes& startOfNewFile, Bytes& prefix) {
  Close();
  const std::string path = folder + "/" + name;
  const FolderDescriptor dir(OpenFolder(folder));
  if (dir.Get() < 0) return SystemCodeForErrno(errno, FileAction::Write, path);
  // Not blocking: a pipe put in its place must not hold the program up.
  int fd = OpenAtRetrying(dir.Get(), name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK);
  if (fd >= 0) {
    struct stat st {};
    // A second name (nlink above 1) would put these lines into another file as well.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
      ::close(fd);
      return kSysAccessDenied;
    }
    ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
    fd_ = fd;
    // An existing file already holds its start, so prefix stays empty.
    return 0;
  }
  if (errno == ELOOP) return kSysAccessDenied;  // a link: written through by no one
  if (errno != ENOENT) return SystemCodeForErrno(errno, FileAction::Write, path);
  fd = OpenAtRetrying(dir.Get(), name.c_str(),
                      O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
  if (fd < 0) return SystemCodeForErrno(errno, FileAction::CreateFile, path);
  fd_ = fd;
  // Handed back for Append to write ahead of the first data.
  prefix = startOfNewFile;
  return 0;
}

std::int32_t SessionLogFile::Append(const std::string& folder, const std::string& name,
                                    const Bytes& data, const Bytes& startOfNewFile) {
  bool current = false;
  if (fd_ >= 0) {
    struct stat cwd {};
    struct stat st {};
    // A link count of 0 means the open file was deleted.
    current = ::stat(".", &cwd) == 0 && haveDirectory_ && cwd.st_dev == cwdDev_ &&
              cwd.st_ino == cwdIno_ && ::fstat(fd_, &st) == 0 && st.st_nlink > 0;
  }
  Bytes prefix;
  if (!current) {
    const std::int32_t code = Reopen(folder, name, startOfNewFile, prefix);
    if (code != 0) return code;
  }
  int error = 0;
  if (!prefix.empty()) {
    // Prefix and data go out in one write, so the new file's start and its first line appear
    // together.
    Bytes whole = prefix;
    whole.insert(whole.end(), data.begin(), data.end());
    error = WriteAllTo(fd_, whole.data(), whole.size());
  } else {
    error = WriteAllTo(fd_, data.data(), data.size());
  }
  return error == 0 ? 0 : SystemCodeForErrno(error, FileAction::Write, folder + "/" + name);
}

}  // namespace launcher::platform
