/*
 * Maps the system error codes that file functions report onto the launcher's file error numbers
 * and words, and raises the result. RaiseFileError chains both lookups: the code is mapped first,
 * and the description is then chosen by the mapped number, not by the system code.
 */
#include "base/file_error.h"

#include <string>

#include "base/error.h"
#include "base/number_text.h"
#include "base/utf.h"

namespace launcher {

std::int32_t FileErrorCode(std::int32_t systemCode) {
  // Several system codes share one number: 5, 32 and 33 all become 70, "Permission denied".
  switch (systemCode) {
    case 2:
      return kFileErrNotFound;
    case 3:
      return kFileErrPathNotFound;
    case 4:
      return kFileErrTooManyFiles;
    case 5:
    case 32:
    case 33:
      return kFileErrPermissionDenied;
    case 14:
      return kFileErrOutOfMemory;
    case 29:
    case 30:
      return kFileErrDeviceIo;
    case 38:
      return kFileErrPastEnd;
    case 39:
    case 112:
      return kFileErrDiskFull;
    case 80:
    case 183:
      return kFileErrAlreadyExists;
    case 87:
      // 87 has no file error of its own and maps to the launcher-wide invalid-argument number 5.
      return kErrInvalidArgument;
    case 123:
      return kFileErrBadFileName;
    default:
      // Unlisted codes pass through unchanged, so FileErrorDescription still finds words for 31,
      // 206, 223 and 1921, and gives "System error N" for any other.
      return systemCode;
  }
}

Text FileErrorDescription(std::int32_t fileCode) {
  switch (fileCode) {
    case kErrInvalidArgument:
      return u"Invalid procedure call or argument";
    case kFileErrOutOfMemory:
      return u"Out of memory";
    case kFileErrBadFileName:
      return u"Bad file name or number";
    case kFileErrNotFound:
      return u"File not found";
    case kFileErrDeviceIo:
      return u"Device I/O error";
    case kFileErrAlreadyExists:
      return u"File already exists";
    case kFileErrDiskFull:
      return u"Disk full";
    case kFileErrPastEnd:
      return u"Input past end of file";
    case kFileErrTooManyFiles:
      return u"Too many files";
    case kFileErrPermissionDenied:
      return u"Permission denied";
    case kFileErrPathNotFound:
      return u"Path not found";
    // System codes that keep their own number.
    case 31:
      return u"Device not functioning";
    case 206:
      return u"File name too long";
    case 223:
      return u"File too large";
    case 1921:
      return u"Too many levels of symbolic links";
    default:
      return u"System error " + DecimalText(fileCode);
  }
}

void RaiseFileError(std::int32_t systemCode, TextView source) {
  const std::int32_t code = FileErrorCode(systemCode);
  throw LauncherError(code, FileErrorDescription(code), Text(source));
}

}  // namespace launcher
