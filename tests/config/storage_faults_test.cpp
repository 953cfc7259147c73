// Saving onto a full disk and into a read-only game folder: the settings save and the game
// server write fail with their file error, every file keeps its old bytes, nothing is left
// beside them, and the next save once there is room again is exact. The folders live on a small
// tmpfs of their own (mounting needs root; elsewhere the cases are skipped).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "account/login_flow.h"
#include "base/error.h"
#include "base/file_error.h"
#include "base/utf.h"
#include "config/ini_file.h"
#include "config/settings.h"
#include "testkit/log_reader.h"
#include "testkit/scratch_dir.h"
#include "util/activity_log.h"

namespace launcher {
namespace {

using testing::ScratchDir;
namespace fs = std::filesystem;

// A small tmpfs over a folder for the life of the object.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& where) : where_(where) {
    fs::create_directories(where_);
    mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  bool MakeReadOnly() {
    return ::mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  bool MakeWritable() {
    return ::mount(nullptr, where_.c_str(), nullptr, MS_REMOUNT, nullptr) == 0;
  }
  // Writes a filler file until the disk is full.
  bool Fill() {
    const int fd = ::open((where_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const std::vector<char> block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
  }
  void Free() { fs::remove(where_ / "filler"); }

 private:
  fs::path where_;
  bool mounted_ = false;
  std::string why_;
};

ConfigControls Account(const Text& id, const Text& pwd, bool ipv6, bool d3d9) {
  ConfigControls c;
  c.ID = id;
  c.Pwd = pwd;
  c.IPv6 = ipv6;
  c.D3D9 = d3d9;
  return c;
}

class StorageFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!disk_.Mounted()) GTEST_SKIP() << "no tmpfs of our own here: " << disk_.Why();
    dir_.Write("Launcher/.keep", std::string());  // the activity log stays off the small disk
    OpenLog();
    appPath_ = FromUtf8((disk_root_ / "game/").string());
    ::setenv("APPDATA", (disk_root_ / "appdata").c_str(), 1);
    fs::create_directories(disk_root_ / "appdata/KVL");
    fs::create_directories(disk_root_ / "game");
    Write("game/enbconvertor.ini", "[PROXY]\r\nEnableProxyLibrary=0\r\nLogLevel=2\r\n");
    Write("game/version.ini",
          "[GAME]\r\nName=Zelvix\r\n[SERVER]\r\nIP1=10.0.0.1\r\nPORT1=5800\r\n");
    SaveSettings(appPath_, Account(u"alice", u"old-secret", false, false));
    before_ = Snapshot();
  }

  void Write(const std::string& relative, const std::string& text) const {
    dir_.Write("disk/" + relative, text);
  }
  // Every file on the small disk but the filler, with its bytes.
  std::vector<std::pair<std::string, Bytes>> Snapshot() const {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto& entry : fs::recursive_directory_iterator(disk_root_)) {
      if (!entry.is_regular_file() || entry.path().filename() == "filler") continue;
      const std::string relative = fs::relative(entry.path(), dir_.Path()).string();
      files.emplace_back(relative, dir_.Read(relative));
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  Text LogText() const { return testing::LogText(dir_); }
  Text VersionKey(const Text& key) const {
    CIniFile ini;
    ini.SetAutoCreate(false);
    ini.SetIniFileName(FromUtf8((disk_root_ / "game/version.ini").string()));
    return ini.GetIniKey(u"SERVER", key, u"<none>");
  }

  ScratchDir dir_{true};
  fs::path disk_root_ = dir_.Path() / "disk";
  SmallDisk disk_{disk_root_};
  std::vector<std::pair<std::string, Bytes>> before_;
  Text appPath_;
  LauncherSettings settings_;
};

TEST_F(StorageFaults, NothingIsLostWhenTheSaveCannotHappen) {
  struct Case {
    const char* name;
    bool readOnly;
    std::int32_t number;
  };
  const Case cases[] = {
      {"full disk", false, kFileErrDiskFull},
      {"read-only folder", true, kFileErrPermissionDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.readOnly ? disk_.MakeReadOnly() : disk_.Fill());

    try {
      SaveSettings(appPath_, Account(u"bob", u"new-secret", true, true));
      ADD_FAILURE() << "a save that did not happen was taken for done";
    } catch (const LauncherError& e) {
      EXPECT_EQ(e.Number(), c.number);
      EXPECT_EQ(e.Description(), FileErrorDescription(c.number));
    }
    const std::size_t logBefore = LogText().size();
    WriteGameServer(FromUtf8((disk_root_ / "game/version.ini").string()), u"10.0.0.2", 5900);
    EXPECT_NE(LogText().find(u"version.ini not written: " + FromUtf8(std::to_string(c.number)),
                             logBefore),
              Text::npos)
        << ToUtf8(LogText());
    EXPECT_EQ(Snapshot(), before_) << "every file keeps its bytes and nothing is left beside them";

    // With room again the same saves go through whole.
    if (c.readOnly) {
      ASSERT_TRUE(disk_.MakeWritable());
    } else {
      disk_.Free();
    }
    SaveSettings(appPath_, Account(u"bob", u"new-secret", true, true));
    WriteGameServer(FromUtf8((disk_root_ / "game/version.ini").string()), u"10.0.0.2", 5900);
    EXPECT_EQ(VersionKey(u"IP1"), u"10.0.0.2");
    EXPECT_EQ(VersionKey(u"PORT1"), u"5900");
    ConfigControls loaded;
    LoadSettings(appPath_, loaded, settings_);
    EXPECT_EQ(loaded.ID, u"bob");
    EXPECT_EQ(loaded.Pwd, u"new-secret");
    EXPECT_TRUE(loaded.IPv6);

    // Back to the first state for the next case.
    SaveSettings(appPath_, Account(u"alice", u"old-secret", false, false));
    Write("game/version.ini",
          "[GAME]\r\nName=Zelvix\r\n[SERVER]\r\nIP1=10.0.0.1\r\nPORT1=5800\r\n");
    ASSERT_EQ(Snapshot(), before_);
  }
}

}  // namespace
}  // namespace launcher
