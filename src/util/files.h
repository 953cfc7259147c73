// The launcher's own file operations (module mFSO). Paths are launcher text in which "\" and "/"
// both separate folders. Two failure conventions live side by side, each operation keeping its
// own: RemoveFile, CreatePath and CreateEmptyFile raise a file error (file_error.h), while
// ReadFileBytes and WriteFileBytes return the system error code (0 for success).
#pragma once

#include <cstdint>

#include "base/types.h"

namespace launcher {

// True when the path names something that exists and is not a folder; anything that cannot be
// examined counts as missing.
bool FileExists(TextView path);

// Deletes the file; a missing file raises 53.
void RemoveFile(TextView path);

// Creates the folder and every missing folder above it. Existing folders are fine; the first
// other failure raises its file error, and the folders made before it stay. `permissions`
// applies to the folders it makes (less the umask); existing ones keep theirs.
void CreatePath(TextView path, unsigned permissions = 0777);

// Creates the file, replacing an existing one only with `overwrite` (otherwise an existing file
// raises 58). With `withBom` it starts with the UTF-16LE byte-order mark FF FE.
void CreateEmptyFile(TextView path, bool overwrite, bool withBom);

// Reads the whole file into `buffer` and returns 0, or returns the system error code. A file
// that cannot be opened, and a file of 2 GiB or more, leave the buffer as it was.
std::int32_t ReadFileBytes(TextView path, Bytes& buffer);

// Makes `buffer` the whole new content of the file and returns 0, or returns the system error
// code. The file is replaced atomically, so a failure leaves the old content as it was.
std::int32_t WriteFileBytes(TextView path, const Bytes& buffer);

}  // namespace launcher
