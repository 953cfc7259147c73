// Raw file operations behind the launcher's file layer (mFSO) and its log. Each one reports a
// Windows system error code (0 for success), so the layer above keeps the Windows failure
// conventions: errno values are mapped by SystemCodeForErrno.
//
// Windows' read-only attribute has no direct POSIX counterpart; a regular file without any write
// permission bit plays its part, and, as on Windows, it refuses deletion, overwriting and
// replacement with code 5 even for the superuser.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/types.h"

namespace launcher::platform {

// The Windows system error codes these operations report.
inline constexpr std::int32_t kSysFileNotFound = 2;
inline constexpr std::int32_t kSysPathNotFound = 3;
inline constexpr std::int32_t kSysTooManyOpenFiles = 4;
inline constexpr std::int32_t kSysAccessDenied = 5;
inline constexpr std::int32_t kSysInvalidData = 13;
inline constexpr std::int32_t kSysOutOfMemory = 14;
inline constexpr std::int32_t kSysWriteFault = 29;
inline constexpr std::int32_t kSysReadFault = 30;
inline constexpr std::int32_t kSysGenFailure = 31;  // errno values without a closer match
inline constexpr std::int32_t kSysSharingViolation = 32;
inline constexpr std::int32_t kSysHandleEof = 38;
inline constexpr std::int32_t kSysFileExists = 80;
inline constexpr std::int32_t kSysInvalidParameter = 87;
inline constexpr std::int32_t kSysDiskFull = 112;
inline constexpr std::int32_t kSysAlreadyExists = 183;
inline constexpr std::int32_t kSysFilenameTooLong = 206;
inline constexpr std::int32_t kSysFileTooLarge = 223;
inline constexpr std::int32_t kSysCantResolveFilename = 1921;

// What was being done when errno was set; some errno values mean different things per action.
enum class FileAction { Read, Write, CreateFolder, CreateFile, Remove };

// ENOENT is 3 (path not found) when a folder above `path` is missing and 2 otherwise; EEXIST is
// 183 for folders and 80 for files; EIO is a read or a write fault by direction.
std::int32_t SystemCodeForErrno(int error, FileAction action, const std::string& path);

// True when the path names something that exists and is not a folder (links are followed).
bool IsExistingNonFolder(const std::string& path);

// Deletes a file; a folder gives 5 as on Windows.
std::int32_t DeleteFileAt(const std::string& path);

// Creates one folder; its parent must exist. An existing folder (or file) gives 183.
// `permissions` applies to the new folder (less the umask); an existing one keeps its own.
std::int32_t CreateFolder(const std::string& path, unsigned permissions = 0777);

// Creates a file holding `initial`. Without overwrite an existing file gives 80; with it the
// file is emptied first. `permissions` applies to a new file (less the umask). A file that is
// made afresh at every start and of no use after a system crash (the activity log) is not
// flushed to the disk before it is put in place (`durable` false); it still appears whole.
std::int32_t CreateFileWith(const std::string& path, bool overwrite, const Bytes& initial,
                            unsigned permissions = 0666, bool durable = true);

// Reads the whole file into `buffer`. A file of 2 GiB or more is not read (14, buffer as it
// was); an open failure leaves the buffer as it was too. A file that ends before its reported
// size gives 38 and the bytes that did arrive.
std::int32_t ReadWholeFile(const std::string& path, Bytes& buffer);
// UTF-16 units read straight from a file: allocated for the read without being cleared first,
// since the read fills them at once.
class UnitBuffer {
 public:
  using value_type = char16_t;
  char16_t* data() { return units_.get(); }
  const char16_t* data() const { return units_.get(); }
  std::size_t size() const { return size_; }
  // Growing leaves the new units unset; shrinking keeps the storage.
  void resize(std::size_t size) {
    if (size > capacity_) {
      units_.reset(new char16_t[size]);
      capacity_ = size;
    }
    size_ = size;
  }

 private:
  std::unique_ptr<char16_t[]> units_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The same into UTF-16 units as they stand in the file (bytes in the machine's order), so that a
// UTF-16LE file needs no copy; `bytes` is the byte count, an odd last byte sits alone in the
// last unit (its other byte zero).
std::int32_t ReadWholeFileUnits(const std::string& path, UnitBuffer& units, std::size_t& bytes);

// Replaces the file's content atomically: a temporary file in the same folder is written, synced
// and renamed over the target, keeping the target's permission bits. Any failure leaves the old
// file as it was and removes the temporary file.
std::int32_t WriteWholeFile(const std::string& path, const Bytes& content);

// Takes every permission from the group and others and the execute bits from the owner (a link
// is followed to its file): a file that holds a secret is its owner's only. A read-only file
// stays read-only. A missing file is not an error.
std::int32_t RestrictToOwner(const std::string& path);

// Appends `data` to the file without rewriting it. A missing file is created holding
// `startOfNewFile` followed by `data`.
std::int32_t AppendToFile(const std::string& path, const Bytes& data, const Bytes& startOfNewFile);

}  // namespace launcher::platform
