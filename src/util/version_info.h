// Version records of files and of the system. Linux files carry no version resources: the
// launcher's own record is the version compiled into this build, the system's version is the
// kernel release, and any other file reads as the empty record.
#pragma once

#include <cstdint>

#include "base/types.h"

namespace launcher {

// The first ten fields of a version record: the fixed file and product versions.
struct FixedVersionRecord {
  Text FileVersionText;     // "1.4.0.83"
  Text ProductVersionText;  // same form
  std::int32_t FileMajor = 0;
  std::int32_t FileMinor = 0;
  std::int32_t FileBuild = 0;
  std::int32_t FileRevision = 0;
  std::int32_t ProductMajor = 0;
  std::int32_t ProductMinor = 0;
  std::int32_t ProductBuild = 0;
  std::int32_t ProductRevision = 0;
};

// The full record: the fixed versions (first, in the same order) and the resource's string values
// of the same names.
struct VersionRecord : FixedVersionRecord {
  Text Comments;
  Text CompanyName;
  Text FileDescription;
  Text FileVersion;
  Text InternalName;
  Text LegalCopyright;
  Text LegalTrademarks;
  Text OriginalFilename;
  Text PrivateBuild;
  Text ProductName;
  Text ProductVersion;
  Text SpecialBuild;
};

// The fixed part of a record from the four 32-bit values of a fixed version block (file version
// most significant half first, then the product version): each value gives two parts, its high
// 16 bits first, read unsigned; the texts are the four parts joined by ".".
FixedVersionRecord FixedVersionFromValues(std::uint32_t fileMs, std::uint32_t fileLs,
                                          std::uint32_t productMs, std::uint32_t productLs);

// The file's version record; the empty record for a file without one. Never fails.
VersionRecord ReadVersionInfo(TextView path);
FixedVersionRecord ReadFixedVersion(TextView path);

// The system version as "major.minor.build" ("6.1.0" for kernel release 6.1.0-28-amd64);
// "0.0.0" when it cannot be read.
Text GetWindowsVersion();

// "windos" when the top bit of the system's 32-bit version value is set, else "winnt".
Text WindowsKindOf(std::uint32_t versionValue);
Text GetWindowsKind();

}  // namespace launcher
