// File errors: the numbers the launcher raises for failed file operations, mapped from the
// system error codes the file functions report. Every part that raises a file error goes
// through here so that the same failure always carries the same number and words.
#pragma once

#include <cstdint>

#include "base/types.h"

namespace launcher {

// File error numbers.
inline constexpr std::int32_t kFileErrBadFileName = 52;
inline constexpr std::int32_t kFileErrNotFound = 53;
inline constexpr std::int32_t kFileErrDeviceIo = 57;
inline constexpr std::int32_t kFileErrAlreadyExists = 58;
inline constexpr std::int32_t kFileErrDiskFull = 61;
inline constexpr std::int32_t kFileErrPastEnd = 62;
inline constexpr std::int32_t kFileErrTooManyFiles = 67;
inline constexpr std::int32_t kFileErrPermissionDenied = 70;
inline constexpr std::int32_t kFileErrPathNotFound = 76;
inline constexpr std::int32_t kFileErrOutOfMemory = 7;

// The file error number for a system error code; codes without a file error of their own keep
// their number.
std::int32_t FileErrorCode(std::int32_t systemCode);

// Plain words for a file error number (as FileErrorCode gives it).
Text FileErrorDescription(std::int32_t fileCode);

// Raises LauncherError with the mapped number, its description and the given source
// (for example u"mFSO.CreatePath").
[[noreturn]] void RaiseFileError(std::int32_t systemCode, TextView source);

}  // namespace launcher
