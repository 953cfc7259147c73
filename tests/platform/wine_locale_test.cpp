// The locale Wine lacks for the launcher's code page: what is made, where, and why not. The
// decision runs on a double of the system; the compile's build-aside-and-rename runs for real
// with a stand-in localedef, two launchers at once.
#include "platform/wine_locale.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/locale_system.h"
#include "testkit/scratch_dir.h"

namespace launcher::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

class FakeLocales final : public LocaleSystem {
 public:
  std::map<std::string, std::string> variables;
  std::set<std::string> installed;
  std::set<std::string> files;  // every path that exists
  bool compiler = true;
  std::uint64_t freeBytes = 1u << 30;
  std::string compileFailure;
  std::vector<std::string> compiled;  // "input charmap -> folder/name"

  std::string Variable(const char* name) const override {
    const auto found = variables.find(name);
    return found == variables.end() ? std::string() : found->second;
  }
  bool Installed(const std::string& name) const override { return installed.count(name) != 0; }
  std::string SourcesFolder() const override { return "/src"; }
  bool FileExists(const std::string& path) const override { return files.count(path) != 0; }
  bool HasCompiler() const override { return compiler; }
  std::uint64_t FreeBytes(const std::string&) const override { return freeBytes; }
  std::string Compile(const LocaleToMake& locale, const std::string& folder) override {
    if (!compileFailure.empty()) return compileFailure;
    compiled.push_back(locale.input + " " + locale.charmap + " -> " + folder + "/" + locale.name);
    files.insert(folder + "/" + locale.name + "/LC_CTYPE");
    return {};
  }
};

// The sources of glibc's usual layout for the locales the cases use.
void AddSources(FakeLocales& system) {
  for (const char* input : {"zh_CN", "en_US", "ja_JP", "sr_RS@latin"})
    system.files.insert(std::string("/src/locales/") + input);
  for (const char* map : {"UTF-8.gz", "EUC-JP.gz", "GB18030"})
    system.files.insert(std::string("/src/charmaps/") + map);
}

constexpr const char* kCache = "/home/p/.cache/zelvix-launcher/locales";

struct Case {
  const char* name;
  std::map<std::string, std::string> variables;
  std::set<std::string> installed;
  void (*change)(FakeLocales&);  // may be null
  std::string locpath;
  LocaleProblem problem;
  std::string locale;
  std::string detail;
  std::vector<std::string> compiled;
};

const Case kCases[] = {
    {"missing locale is made in the cache",
     {{"LANG", "zh_CN.UTF-8"}}, {}, nullptr, kCache, LocaleProblem::None, "zh_CN.UTF-8", "",
     {"zh_CN UTF-8 -> /home/p/.cache/zelvix-launcher/locales/zh_CN.UTF-8"}},
    {"XDG_CACHE_HOME is the cache",
     {{"LANG", "zh_CN.UTF-8"}, {"XDG_CACHE_HOME", "/xdg"}}, {}, nullptr,
     "/xdg/zelvix-launcher/locales", LocaleProblem::None, "zh_CN.UTF-8", "",
     {"zh_CN UTF-8 -> /xdg/zelvix-launcher/locales/zh_CN.UTF-8"}},
    {"relative XDG_CACHE_HOME ignored",
     {{"LANG", "zh_CN.UTF-8"}, {"XDG_CACHE_HOME", "rel"}}, {}, nullptr, kCache,
     LocaleProblem::None, "zh_CN.UTF-8", "",
     {"zh_CN UTF-8 -> /home/p/.cache/zelvix-launcher/locales/zh_CN.UTF-8"}},
    {"player's LOCPATH respected",
     {{"LANG", "zh_CN.UTF-8"}, {"LOCPATH", "/mine"}}, {}, nullptr, "", LocaleProblem::None, "", "",
     {}},
    {"everything installed", {{"LANG", "zh_CN.UTF-8"}}, {"zh_CN.UTF-8"}, nullptr, "",
     LocaleProblem::None, "", "", {}},
    {"made once, then taken from the cache",
     {{"LANG", "zh_CN.UTF-8"}}, {},
     [](FakeLocales& s) { s.files.insert(std::string(kCache) + "/zh_CN.UTF-8/LC_CTYPE"); },
     kCache, LocaleProblem::None, "zh_CN.UTF-8", "", {}},
    // LOCPATH hides the system's archive from Wine: the installed locale is made too.
    {"every named locale is made",
     {{"LANG", "zh_CN.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}, {"LC_TIME", "C.UTF-8"}},
     {"en_US.UTF-8"}, nullptr, kCache, LocaleProblem::None, "zh_CN.UTF-8", "",
     {"zh_CN UTF-8 -> /home/p/.cache/zelvix-launcher/locales/zh_CN.UTF-8",
      "en_US UTF-8 -> /home/p/.cache/zelvix-launcher/locales/en_US.UTF-8"}},
    {"LC_ALL decides alone",
     {{"LC_ALL", "ja_JP.eucJP"}, {"LANG", "zh_CN.UTF-8"}}, {}, nullptr, kCache,
     LocaleProblem::None, "ja_JP.eucJP", "",
     {"ja_JP EUC-JP -> /home/p/.cache/zelvix-launcher/locales/ja_JP.eucJP"}},
    {"modifier and utf8 spelling",
     {{"LANG", "sr_RS.utf8@latin"}}, {}, nullptr, kCache, LocaleProblem::None,
     "sr_RS.utf8@latin", "",
     {"sr_RS@latin UTF-8 -> /home/p/.cache/zelvix-launcher/locales/sr_RS.utf8@latin"}},
    {"charmap without .gz", {{"LANG", "zh_CN.gb18030"}}, {}, nullptr, kCache,
     LocaleProblem::None, "zh_CN.gb18030", "",
     {"zh_CN GB18030 -> /home/p/.cache/zelvix-launcher/locales/zh_CN.gb18030"}},
    {"C locales need nothing", {{"LANG", "C.UTF-8"}, {"LC_CTYPE", "POSIX"}}, {}, nullptr, "",
     LocaleProblem::None, "", "", {}},
    {"no locale source", {{"LANG", "fr_FR.UTF-8"}}, {}, nullptr, "", LocaleProblem::NoSources,
     "fr_FR.UTF-8", "/src", {}},
    {"no character map", {{"LANG", "zh_CN.GBK"}}, {}, nullptr, "", LocaleProblem::NoSources,
     "zh_CN.GBK", "/src", {}},
    {"no character set in the name", {{"LANG", "zh_CN"}}, {}, nullptr, "",
     LocaleProblem::NoSources, "zh_CN", "/src", {}},
    {"a path is no locale name", {{"LANG", "../../etc/zh_CN.UTF-8"}}, {}, nullptr, "",
     LocaleProblem::NoSources, "../../etc/zh_CN.UTF-8", "/src", {}},
    {"no localedef", {{"LANG", "zh_CN.UTF-8"}}, {}, [](FakeLocales& s) { s.compiler = false; },
     "", LocaleProblem::NoCompiler, "zh_CN.UTF-8", "", {}},
    {"no space", {{"LANG", "zh_CN.UTF-8"}}, {},
     [](FakeLocales& s) { s.freeBytes = kLocaleRoomBytes - 1; }, "", LocaleProblem::NoSpace,
     "zh_CN.UTF-8", kCache, {}},
    {"room for one, two needed",
     {{"LANG", "zh_CN.UTF-8"}, {"LC_MESSAGES", "en_US.UTF-8"}}, {},
     [](FakeLocales& s) { s.freeBytes = kLocaleRoomBytes; }, "", LocaleProblem::NoSpace,
     "zh_CN.UTF-8", kCache, {}},
    {"compile fails", {{"LANG", "zh_CN.UTF-8"}}, {},
     [](FakeLocales& s) { s.compileFailure = "write error: No space left on device"; }, "",
     LocaleProblem::CompileFailed, "zh_CN.UTF-8", "write error: No space left on device", {}},
    {"no home folder", {{"LANG", "zh_CN.UTF-8"}, {"HOME", ""}}, {}, nullptr, "",
     LocaleProblem::CompileFailed, "zh_CN.UTF-8", "no home folder to keep the locale in", {}},
};

class WineLocaleDecision : public ::testing::TestWithParam<Case> {};

TEST_P(WineLocaleDecision, MakesWhatWineLacks) {
  const Case& c = GetParam();
  FakeLocales system;
  system.variables = {{"HOME", "/home/p"}};
  for (const auto& [name, value] : c.variables) system.variables[name] = value;
  system.installed = c.installed;
  AddSources(system);
  if (c.change != nullptr) c.change(system);

  const WineLocaleOutcome outcome = PrepareWineLocale(system);
  EXPECT_EQ(outcome.locpath, c.locpath);
  EXPECT_EQ(outcome.problem, c.problem);
  if (c.problem != LocaleProblem::None || !c.locpath.empty()) {
    EXPECT_EQ(outcome.locale, c.locale);
  }
  EXPECT_EQ(outcome.detail, c.detail);
  EXPECT_EQ(system.compiled, c.compiled);
}

INSTANTIATE_TEST_SUITE_P(Cases, WineLocaleDecision, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           std::string name = param.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// ---- the compile on the real system, with a stand-in localedef --------------------------------

// Writes the locale's first file, waits, then its last one: a reader of the target folder would
// see it half made if it were written in place.
void WriteStandIn(const ScratchDir& dir, const std::string& name, const std::string& body) {
  dir.Write(name, "#!/bin/sh\n" + body);
  fs::permissions(dir.Path() / name, fs::perms::owner_all);
}

std::vector<std::string> Leftovers(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.front() == '.') names.push_back(name);
  }
  return names;
}

TEST(LocaleCompile, TwoLaunchersAtOnceNeverShowAHalfMadeLocale) {
  ScratchDir dir;
  WriteStandIn(dir, "localedef",
               "mkdir -p \"$5\" && echo \"$2 $4\" > \"$5/LC_CTYPE\" && sleep 0.4 && "
               "echo done > \"$5/LC_IDENTIFICATION\"\n");
  const std::string folder = (dir.Path() / "cache/zelvix-launcher/locales").string();
  const fs::path target = fs::path(folder) / "zh_CN.UTF-8";
  SystemLocales first((dir.Path() / "localedef").string());
  SystemLocales second((dir.Path() / "localedef").string());
  ASSERT_TRUE(first.HasCompiler());

  std::atomic<bool> done{false};
  std::atomic<int> halfSeen{0};
  std::thread watcher([&] {
    while (!done) {
      if (fs::exists(target) && !fs::exists(target / "LC_IDENTIFICATION")) ++halfSeen;
      std::this_thread::yield();
    }
  });
  std::string results[2];
  std::thread a([&] { results[0] = first.Compile({"zh_CN.UTF-8", "zh_CN", "UTF-8"}, folder); });
  std::thread b([&] { results[1] = second.Compile({"zh_CN.UTF-8", "zh_CN", "UTF-8"}, folder); });
  a.join();
  b.join();
  done = true;
  watcher.join();

  EXPECT_EQ(results[0], "");
  EXPECT_EQ(results[1], "");
  EXPECT_EQ(halfSeen, 0);
  EXPECT_TRUE(fs::exists(target / "LC_IDENTIFICATION"));
  EXPECT_EQ(dir.Read("cache/zelvix-launcher/locales/zh_CN.UTF-8/LC_CTYPE"),
            Bytes({'z', 'h', '_', 'C', 'N', ' ', 'U', 'T', 'F', '-', '8', '\n'}));
  EXPECT_EQ(Leftovers(folder), std::vector<std::string>{});
  // The folders made for the cache are the player's alone.
  for (const fs::path& made : {fs::path(folder), fs::path(folder).parent_path()}) {
    struct stat info {};
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
  }
}

TEST(LocaleCompile, FailuresSayWhyAndLeaveNothing) {
  ScratchDir dir;
  WriteStandIn(dir, "fails",
               "mkdir -p \"$5\"; echo partial > \"$5/LC_CTYPE\"\n"
               "echo 'noise' >&2; echo '[error] no output file produced' >&2; exit 4\n");
  WriteStandIn(dir, "writes-nothing", "exit 0\n");
  const std::string folder = (dir.Path() / "locales").string();
  struct Row {
    const char* program;
    std::string expected;
  } rows[] = {
      {"fails", "[error] no output file produced"},
      {"writes-nothing", "localedef ended with status 0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.program);
    SystemLocales system((dir.Path() / row.program).string());
    EXPECT_EQ(system.Compile({"zh_CN.UTF-8", "zh_CN", "UTF-8"}, folder), row.expected);
    EXPECT_FALSE(fs::exists(fs::path(folder) / "zh_CN.UTF-8"));
    EXPECT_EQ(Leftovers(folder), std::vector<std::string>{});
  }
  // A cache folder that cannot be made (a file in its place) is said too.
  dir.Write("file", std::string("x"));
  SystemLocales system((dir.Path() / "fails").string());
  const std::string why = system.Compile({"zh_CN.UTF-8", "zh_CN", "UTF-8"},
                                         (dir.Path() / "file/locales").string());
  EXPECT_NE(why.find("cannot create"), std::string::npos) << why;
  EXPECT_FALSE(SystemLocales((dir.Path() / "missing").string()).HasCompiler());
}

TEST(LocaleCompile, CopiesOfLaunchersThatNoLongerRunAreRemoved) {
  ScratchDir dir;
  WriteStandIn(dir, "localedef", "mkdir -p \"$5\" && echo x > \"$5/LC_CTYPE\"\n");
  const fs::path folder = dir.Path() / "locales";
  // A process number no process can have (above any pid_max), and process 1, which runs.
  const std::vector<std::string> abandoned = {".zh_CN.UTF-8.part-99999999-0"};
  const std::vector<std::string> kept = {".zh_CN.UTF-8.part-1-0", ".en_US.UTF-8.part-99999999-0",
                                         ".zh_CN.UTF-8.part-x-0"};
  for (const auto& names : {abandoned, kept}) {
    for (const std::string& name : names) dir.Write("locales/" + name + "/LC_CTYPE", "half");
  }
  SystemLocales system((dir.Path() / "localedef").string());
  ASSERT_EQ(system.Compile({"zh_CN.UTF-8", "zh_CN", "UTF-8"}, folder.string()), "");
  std::vector<std::string> left = Leftovers(folder);
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  EXPECT_TRUE(fs::exists(folder / "zh_CN.UTF-8/LC_CTYPE"));
}

}  // namespace
}  // namespace launcher::platform
