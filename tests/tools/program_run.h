// The server program run to its end through the shell, for tests of its command line and of
// the host's commands: arguments, standard input, exit code, standard output and error.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/server_harness.h"

namespace launcher::testing {

struct CommandRun {
  int code = -1;
  std::string out, err;
};

// `text` as one word for the shell.
inline std::string ShellWord(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs the program in `dir` with `args` (one word each), `input` as standard input, and
// `prelude` (shell commands such as a ulimit) run first in the same shell.
inline CommandRun RunServerCommand(const std::filesystem::path& dir,
                                   const std::vector<std::string>& args,
                                   const std::string& input = {}, const std::string& prelude = {}) {
  const std::string d = dir.string();
  {
    std::FILE* in = std::fopen((dir / "stdin").c_str(), "wb");
    EXPECT_NE(in, nullptr);
    if (in) {
      std::fwrite(input.data(), 1, input.size(), in);
      std::fclose(in);
    }
  }
  std::string command = "cd " + ShellWord(d) + " && " + (prelude.empty() ? "" : prelude + " && ") +
                        ShellWord(kServerProgram);
  for (const std::string& a : args) command += " " + ShellWord(a);
  command += " <" + ShellWord(d + "/stdin") + " >" + ShellWord(d + "/stdout") + " 2>" +
             ShellWord(d + "/stderr") + "; echo $? >" + ShellWord(d + "/code");
  EXPECT_EQ(std::system(("/bin/bash -c " + ShellWord(command)).c_str()), 0);
  CommandRun run;
  run.code = std::atoi(ReadWholeFile(dir / "code").c_str());
  run.out = ReadWholeFile(dir / "stdout");
  run.err = ReadWholeFile(dir / "stderr");
  return run;
}

}  // namespace launcher::testing
