// Facts about the system and about this build that Windows would take from version resources:
// the kernel release stands in for the version of the system library, and the launcher's own
// version is compiled in from the project version.
#pragma once

#include <cstdint>
#include <string_view>

namespace launcher::platform {

struct ReleaseNumbers {
  std::int32_t major = 0;
  std::int32_t minor = 0;
  std::int32_t patch = 0;
};

// The leading "major.minor.patch" of a kernel release text: "6.1.0-28-amd64" gives 6, 1, 0,
// "5.15" gives 5, 15, 0. Parts that are missing or not numbers are 0; each part is capped at
// 65535, the range of a version-resource part.
ReleaseNumbers ParseKernelRelease(std::string_view release);

// The running kernel's release (uname); 0.0.0 when it cannot be read.
ReleaseNumbers KernelRelease();

// The system's 32-bit version value in the layout of GetVersion: major in the low byte, minor in
// the next, the build in the high word with its top bit clear, which marks the NT family.
std::uint32_t SystemVersionValue();

// The launcher's own four-part version (the project version of the build).
struct OwnVersionNumbers {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t patch = 0;
  std::uint16_t tweak = 0;
};
OwnVersionNumbers OwnVersion();

}  // namespace launcher::platform
