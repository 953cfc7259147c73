// A program whose folder holds no support library: every call reports error 48, and a library
// put in place later is loaded by the next call (the failure is not remembered).
#include <gtest/gtest.h>

#include <filesystem>

#include "base/error.h"
#include "platform/paths.h"
#include "support/kvlapi.h"

namespace launcher {
namespace {

TEST(KvlLoaderWithoutLibrary, ReportsError48UntilTheLibraryAppears) {
  const auto folder = std::filesystem::path(NativePath(ExecutablePath())).parent_path();
  const auto copy = folder / "libkvlapi.so";
  std::filesystem::remove(copy);
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      KvlApiVersion();
      FAIL() << "no library, yet a version";
    } catch (const LauncherError& e) {
      EXPECT_EQ(e.Number(), 48);
      EXPECT_EQ(e.Description(), u"Error in loading DLL");
      EXPECT_EQ(e.Source(), u"mAPI");
    }
  }
  std::filesystem::copy_file(KVLAPI_FILE, copy);
  EXPECT_EQ(KvlApiVersion(), 470);
  std::filesystem::remove(copy);
}

}  // namespace
}  // namespace launcher
