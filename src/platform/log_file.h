// A log file written through one descriptor kept open for the session, so that nothing swapped
// in at its path while the program runs (a link to a file elsewhere, another folder) can take
// its lines. The path is looked at again only when the file is gone (deleted), when the
// process's current directory has changed, or when no descriptor could be had before; even
// then a link, anything but a regular file, and a file with a second name are not written to.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "base/types.h"

namespace launcher::platform {

class SessionLogFile {
 public:
  SessionLogFile() = default;
  ~SessionLogFile();
  SessionLogFile(const SessionLogFile&) = delete;
  SessionLogFile& operator=(const SessionLogFile&) = delete;

  // Replaces whatever is at `folder` + "/" + `name` (below the current directory) by a new file
  // holding `start`, readable and writable by its owner only, and keeps it open. The folder is
  // never created. 0 or a Windows system error code.
  std::int32_t Start(const std::string& folder, const std::string& name, const Bytes& start);

  // Appends `data` to the session's file. When that file was deleted (or none was had yet), a
  // new one is made at the path holding `startOfNewFile` first, owner only. 0 or a Windows
  // system error code; kSysAccessDenied when the path names something not to be written.
  std::int32_t Append(const std::string& folder, const std::string& name, const Bytes& data,
                      const Bytes& startOfNewFile);

  // Closes the descriptor; the next Append looks at the path again.
  void Close();

 private:
  // The folder's descriptor (a link to a folder is followed, as the game folder may hold one),
  // refusing a folder other than the session's once the session has one in this directory.
  int OpenFolder(const std::string& folder);
  std::int32_t Reopen(const std::string& folder, const std::string& name,
                      const Bytes& startOfNewFile, Bytes& prefix);

  int fd_ = -1;
  bool haveDirectory_ = false;  // the current directory and folder below are recorded
  dev_t cwdDev_ = 0;
  ino_t cwdIno_ = 0;
  dev_t folderDev_ = 0;
  ino_t folderIno_ = 0;
};

}  // namespace launcher::platform
