#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/descriptor_io.h"

namespace launcher::platform {

namespace {

constexpr off_t kReadLimit = off_t{1} << 31;  // files of 2 GiB or more are not read

std::string ParentOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsReadOnlyFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Closes and reports a failure of the close itself (delayed write errors show up there).
int CloseReporting(int fd) {
  if (::close(fd) != 0 && errno != EINTR) return errno;
  return 0;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return CloseReporting(fd);
  }

 private:
  int fd_;
};

std::string TemporaryNameBeside(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  std::string folder = ParentOf(target);
  if (folder != "/") folder += '/';
  // Independent of the target's name length so a long name cannot push it past NAME_MAX.
  return folder + ".launcher-write-" + std::to_string(::getpid()) + "-" +
         std::to_string(counter.fetch_add(1)) + ".tmp";
}

// The file a write should replace: the target of a link, so the link itself survives.
std::string ResolveLink(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

}  // namespace

std::int32_t SystemCodeForErrno(int error, FileAction action, const std::string& path) {
  switch (error) {
    case 0:
      return 0;
    case ENOENT:
      // Creating fails with ENOENT only when a folder above is missing; otherwise the last
      // element decides between "file" and "path" not found.
      if (action == FileAction::CreateFolder || action == FileAction::CreateFile || path.empty()) {
        return kSysPathNotFound;
      }
      return IsFolder(ParentOf(path)) ? kSysFileNotFound : kSysPathNotFound;
    case ENOTDIR:
      return kSysPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kSysAccessDenied;
    case ETXTBSY:
    case EBUSY:
      return kSysSharingViolation;
    case EEXIST:
      return action == FileAction::CreateFolder ? kSysAlreadyExists : kSysFileExists;
    case ENOSPC:
    case EDQUOT:
      return kSysDiskFull;
    case EMFILE:
    case ENFILE:
      return kSysTooManyOpenFiles;
    case ENOMEM:
      return kSysOutOfMemory;
    case EIO:
      return action == FileAction::Read ? kSysReadFault : kSysWriteFault;
    case ENAMETOOLONG:
      return kSysFilenameTooLong;
    case EINVAL:
      return kSysInvalidParameter;
    case ELOOP:
      return kSysCantResolveFilename;
    case EFBIG:
      return kSysFileTooLarge;
    default:
      return kSysGenFailure;
  }
}

bool IsExistingNonFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::int32_t DeleteFileAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return SystemCodeForErrno(errno, FileAction::Remove, path);
  if (S_ISDIR(st.st_mode) || IsReadOnlyFile(st)) return kSysAccessDenied;
  if (::unlink(path.c_str()) != 0) return SystemCodeForErrno(errno, FileAction::Remove, path);
  return 0;
}

std::int32_t CreateFolder(const std::string& path, unsigned permissions) {
  if (::mkdir(path.c_str(), static_cast<mode_t>(permissions)) != 0) {
    return SystemCodeForErrno(errno, FileAction::CreateFolder, path);
  }
  return 0;
}

namespace {

// Creates the file directly: open, then write what it starts with. Used for empty files, and
// where the file system cannot link a prepared file into place.
std::int32_t CreateFileInPlace(const std::string& path, bool overwrite, const Bytes& initial,
                               unsigned permissions) {
  const int flags = O_WRONLY | O_CREAT | (overwrite ? O_TRUNC : O_EXCL);
  Descriptor fd(OpenRetrying(path.c_str(), flags, static_cast<mode_t>(permissions)));
  if (fd.Get() < 0) return SystemCodeForErrno(errno, FileAction::CreateFile, path);
  int error = WriteAllTo(fd.Get(), initial.data(), initial.size());
  const int closeError = fd.Close();
  if (error == 0) error = closeError;
  if (error != 0) {
    // A file made here exclusively is taken away again rather than left half-written.
    if (!overwrite) ::unlink(path.c_str());
    return SystemCodeForErrno(error, FileAction::Write, path);
  }
  return 0;
}

}  // namespace

std::int32_t CreateFileWith(const std::string& path, bool overwrite, const Bytes& initial,
                            unsigned permissions, bool durable) {
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (overwrite && exists && IsReadOnlyFile(st)) return kSysAccessDenied;
  if (initial.empty()) return CreateFileInPlace(path, overwrite, initial, permissions);
  if (!overwrite && exists) return SystemCodeForErrno(EEXIST, FileAction::CreateFile, path);

  // The file appears with its first bytes or not at all: a process killed between creating it
  // and writing its byte-order mark would leave an empty file that later reads as another
  // encoding. The content is prepared beside it and linked (exclusive) or renamed into place.
  const std::string temporary = TemporaryNameBeside(path);
  Descriptor fd(OpenRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL,
                             static_cast<mode_t>(permissions)));
  if (fd.Get() < 0) return SystemCodeForErrno(errno, FileAction::CreateFile, path);
  int error = 0;
  if (overwrite && exists && ::fchmod(fd.Get(), st.st_mode & 07777) != 0) error = errno;
  if (error == 0) error = WriteAllTo(fd.Get(), initial.data(), initial.size());
  if (error == 0 && durable && ::fsync(fd.Get()) != 0) error = errno;
  const int closeError = fd.Close();
  if (error == 0) error = closeError;
  if (error == 0) {
    const int placed = overwrite ? ::rename(temporary.c_str(), path.c_str())
                                 : ::link(temporary.c_str(), path.c_str());
    if (placed != 0) error = errno;
  }
  if (!overwrite || error != 0) ::unlink(temporary.c_str());
  if (error == EPERM || error == ENOTSUP || error == EXDEV) {
    // No hard links here (some shared or removable file systems): create it directly.
    return CreateFileInPlace(path, overwrite, initial, permissions);
  }
  if (error != 0) {
    return SystemCodeForErrno(error, error == EEXIST ? FileAction::CreateFile : FileAction::Write,
                              path);
  }
  return 0;
}

namespace {

// The whole file in `buffer`, sized in its elements (a last element only partly read when the
// byte count is not a multiple of its size); `bytes` is the number of bytes that arrived.
template <typename Buffer>
std::int32_t ReadWholeFileInto(const std::string& path, Buffer& buffer, std::size_t& bytes) {
  constexpr std::size_t kUnit = sizeof(typename Buffer::value_type);
  Descriptor fd(OpenRetrying(path.c_str(), O_RDONLY));
  if (fd.Get() < 0) return SystemCodeForErrno(errno, FileAction::Read, path);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return SystemCodeForErrno(errno, FileAction::Read, path);
  if (S_ISDIR(st.st_mode)) return kSysAccessDenied;
  if (st.st_size >= kReadLimit) return kSysOutOfMemory;

  const auto size = static_cast<std::size_t>(st.st_size);
  Buffer data;
  try {
    data.resize((size + kUnit - 1) / kUnit);
  } catch (const std::bad_alloc&) {
    return kSysOutOfMemory;
  }
  auto* start = reinterpret_cast<char*>(data.data());
  std::size_t got = 0;
  std::int32_t result = 0;
  while (got < size) {
    const ssize_t n = ::read(fd.Get(), start + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      result = SystemCodeForErrno(errno, FileAction::Read, path);
      break;
    }
    if (n == 0) {  // the file became shorter after its size was taken
      result = kSysHandleEof;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  data.resize((got + kUnit - 1) / kUnit);
  buffer = std::move(data);
  bytes = got;
  return result;
}

}  // namespace

std::int32_t ReadWholeFile(const std::string& path, Bytes& buffer) {
  std::size_t bytes = 0;
  return ReadWholeFileInto(path, buffer, bytes);
}

std::int32_t ReadWholeFileUnits(const std::string& path, UnitBuffer& units, std::size_t& bytes) {
  std::size_t got = SIZE_MAX;  // stays so when the file was not read: both left as they were
  const std::int32_t result = ReadWholeFileInto(path, units, got);
  if (got == SIZE_MAX) return result;
  if (got % 2 != 0) units.data()[units.size() - 1] &= 0xFF;
  bytes = got;
  return result;
}

std::int32_t WriteWholeFile(const std::string& path, const Bytes& content) {
  if (path.empty()) return kSysPathNotFound;
  const std::string target = ResolveLink(path);
  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode) || IsReadOnlyFile(st)) return kSysAccessDenied;
    if (::access(target.c_str(), W_OK) != 0) {
      return SystemCodeForErrno(errno, FileAction::Write, target);
    }
  } else if (errno != ENOENT) {
    return SystemCodeForErrno(errno, FileAction::CreateFile, target);
  }

  std::string temporary;
  int raw = -1;
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    temporary = TemporaryNameBeside(target);
    // A new file gets the usual permissions less the umask; a replacement gets the old ones.
    raw = OpenRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, exists ? 0600 : 0666);
    if (raw < 0 && errno != EEXIST) break;
  }
  if (raw < 0) return SystemCodeForErrno(errno, FileAction::CreateFile, target);
  Descriptor fd(raw);

  int error = 0;
  if (exists) {
    // Ownership first: a change of owner clears set-id bits that the mode then restores.
    if (::fchown(fd.Get(), st.st_uid, st.st_gid) != 0) {
      // Only the superuser may give a file away; the writer then owns the new file.
    }
    if (::fchmod(fd.Get(), st.st_mode & 07777) != 0) error = errno;
  }
  if (error == 0) error = WriteAllTo(fd.Get(), content.data(), content.size());
  if (error == 0 && ::fsync(fd.Get()) != 0) error = errno;
  const int closeError = fd.Close();
  if (error == 0) error = closeError;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return SystemCodeForErrno(error, FileAction::Write, target);
  }
  // The rename is durable once the folder is synced; a folder that cannot be synced changes
  // nothing about the content written.
  Descriptor folder(OpenRetrying(ParentOf(target).c_str(), O_RDONLY | O_DIRECTORY));
  if (folder.Get() >= 0) ::fsync(folder.Get());
  return 0;
}

std::int32_t RestrictToOwner(const std::string& path) {
  const std::string target = ResolveLink(path);
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0) {
    return errno == ENOENT ? 0 : SystemCodeForErrno(errno, FileAction::Write, target);
  }
  if (!S_ISREG(st.st_mode) || (st.st_mode & 07177) == 0) return 0;
  if (::chmod(target.c_str(), st.st_mode & 0600) != 0) {
    return SystemCodeForErrno(errno, FileAction::Write, target);
  }
  return 0;
}

std::int32_t AppendToFile(const std::string& path, const Bytes& data, const Bytes& startOfNewFile) {
  // Two rounds: another writer may create the file between our two opens.
  for (int round = 0; round < 2; ++round) {
    Descriptor existing(OpenRetrying(path.c_str(), O_WRONLY | O_APPEND));
    if (existing.Get() >= 0) {
      const int error = WriteAllTo(existing.Get(), data.data(), data.size());
      const int closeError = existing.Close();
      return SystemCodeForErrno(error != 0 ? error : closeError, FileAction::Write, path);
    }
    if (errno != ENOENT) return SystemCodeForErrno(errno, FileAction::Write, path);

    Descriptor created(OpenRetrying(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL, 0666));
    if (created.Get() >= 0) {
      Bytes whole;
      whole.reserve(startOfNewFile.size() + data.size());
      whole.insert(whole.end(), startOfNewFile.begin(), startOfNewFile.end());
      whole.insert(whole.end(), data.begin(), data.end());
      const int error = WriteAllTo(created.Get(), whole.data(), whole.size());
      const int closeError = created.Close();
      return SystemCodeForErrno(error != 0 ? error : closeError, FileAction::Write, path);
    }
    if (errno != EEXIST) return SystemCodeForErrno(errno, FileAction::CreateFile, path);
  }
  return kSysSharingViolation;
}

}  // namespace launcher::platform
