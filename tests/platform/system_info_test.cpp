// The kernel release standing in for the system version.
#include "platform/system_info.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

namespace launcher::platform {
namespace {

TEST(ParseKernelRelease, TakesTheLeadingNumbers) {
  struct Case {
    const char* release;
    std::int32_t major, minor, patch;
  };
  const Case cases[] = {
      {"6.1.0-28-amd64", 6, 1, 0},
      {"5.15.153.1-microsoft-standard-WSL2", 5, 15, 153},
      {"6.8.0", 6, 8, 0},
      {"5.15", 5, 15, 0},
      {"4", 4, 0, 0},
      {"6.x.2", 6, 0, 0},
      {"", 0, 0, 0},
      {"rc1", 0, 0, 0},
      {"99999999999.70000.3", 65535, 65535, 3},
  };
  for (const auto& c : cases) {
    const ReleaseNumbers r = ParseKernelRelease(c.release);
    EXPECT_EQ(r.major, c.major) << c.release;
    EXPECT_EQ(r.minor, c.minor) << c.release;
    EXPECT_EQ(r.patch, c.patch) << c.release;
  }
}

TEST(SystemVersionValue, IsTheNtFamilyLayoutOfTheRunningKernel) {
  utsname names{};
  ASSERT_EQ(::uname(&names), 0);
  const ReleaseNumbers r = ParseKernelRelease(names.release);
  const std::uint32_t value = SystemVersionValue();
  EXPECT_EQ(value & 0x80000000u, 0u);
  EXPECT_EQ(value & 0xFF, static_cast<std::uint32_t>(r.major & 0xFF));
  EXPECT_EQ((value >> 8) & 0xFF, static_cast<std::uint32_t>(r.minor & 0xFF));
}

}  // namespace
}  // namespace launcher::platform
