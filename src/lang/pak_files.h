// Resource files by name (module mMain): a loose file in the current directory wins, otherwise
// the entry of that name in the ".pak" archives (ZIP files) of the current directory. The index
// of archive entries is built once, on the first name that is not on disk, and kept by its
// owner (the application's context) for the run.
#pragma once

#include <cstdint>
#include <map>

#include "base/types.h"

namespace launcher {

struct PakIndex {
  std::map<Text, Text> archiveOf;  // lower-cased entry name -> archive path
  bool built = false;
};

// Logs "LoadFile: " + name and fills `buffer` with the file's bytes: true when bytes were
// obtained (an empty loose file gives true with no bytes), false otherwise, in which case the
// buffer holds nothing meaningful, and a second line says why (not found anywhere, or which
// archive could not deliver it and why). Never raises. Archive entries are looked up by their
// lower-cased name; the archive is asked for the name exactly as given.
bool LoadFile(PakIndex& index, TextView name, Bytes& buffer);

// Logs "HookPakFile", then adds the entries of every file in `folder` whose name ends in
// `extension` (four characters, lower case; the name is lower-cased for the test) to the index,
// reporting "Opening <folder>/<name> ..." through the status line for each; an archive that
// cannot be read is logged with the reason. Marks the index built.
void HookPakFile(PakIndex& index, TextView folder, TextView extension);

// The enumeration callback: a file entry's lower-cased name now maps to `archive` (the archive
// enumerated last wins) in the PakIndex that `user` points to. Returns 1 to go on.
// Why an archive could not be read: the ZIP library the support library loads cannot be
// loaded (by the run-time name the build uses, or the one given), naming the package to
// install; otherwise `otherwise`.
Text PakReadProblem(TextView otherwise);
Text PakReadProblem(TextView otherwise, TextView zipLibrary);

std::int32_t EnumPakCallback(const char16_t* archive, const void* entry, std::intptr_t user);

}  // namespace launcher
