/*
 * Reads the kernel release through uname, parses its leading numbers and packs them into a
 * GetVersion-style value; OwnVersion returns the build's version macros.
 */
#include "platform/system_info.h"

#include <sys/utsname.h>

#ifndef LAUNCHER_VERSION_MAJOR
#error "the build defines LAUNCHER_VERSION_MAJOR/MINOR/PATCH/TWEAK from the project version"
#endif

namespace launcher::platform {

namespace {
// The cap for each part; further digits leave a part at this value.
constexpr std::int32_t kPartLimit = 65535;
}  // namespace

ReleaseNumbers ParseKernelRelease(std::string_view release) {
  std::int32_t parts[3] = {0, 0, 0};
  std::size_t i = 0;
  for (int part = 0; part < 3; ++part) {
    if (part > 0) {
      if (i >= release.size() || release[i] != '.') break;
      ++i;
    }
    std::int32_t value = 0;
    bool digits = false;
    // Clamping at each digit keeps value*10+9 within int32, so a long digit run cannot overflow.
    while (i < release.size() && release[i] >= '0' && release[i] <= '9') {
      value = value * 10 + (release[i] - '0');
      if (value > kPartLimit) value = kPartLimit;
      digits = true;
      ++i;
    }
    // A part without digits ends parsing and keeps earlier parts: "6.x" gives 6, 0, 0.
    if (!digits) break;
    parts[part] = value;
  }
  return {parts[0], parts[1], parts[2]};
}

ReleaseNumbers KernelRelease() {
  struct utsname names {};
  if (::uname(&names) != 0) return {};
  return ParseKernelRelease(names.release);
}

std::uint32_t SystemVersionValue() {
  const ReleaseNumbers r = KernelRelease();
  // Kernel 5.15.3 gives 0x05 | 0x0F00 | 0x30000 = 0x00030F05; larger parts keep only their low
  // bits.
  return (static_cast<std::uint32_t>(r.major) & 0xFF) |
         ((static_cast<std::uint32_t>(r.minor) & 0xFF) << 8) |
         ((static_cast<std::uint32_t>(r.patch) & 0x7FFF) << 16);
}

OwnVersionNumbers OwnVersion() {
  // "+ 0" keeps an empty definition (a project version without that part) valid as 0.
  return {static_cast<std::uint16_t>(LAUNCHER_VERSION_MAJOR + 0),
          static_cast<std::uint16_t>(LAUNCHER_VERSION_MINOR + 0),
          static_cast<std::uint16_t>(LAUNCHER_VERSION_PATCH + 0),
          static_cast<std::uint16_t>(LAUNCHER_VERSION_TWEAK + 0)};
}

}  // namespace launcher::platform
