// The settings save under test of save_kill_test: saves through SaveSettings into a given
// folder, as the launcher does when its window closes. The folder stands for both the launcher's
// own folder (the proxy file "enbconvertor.ini", which must already exist) and %APPDATA% (the
// user file "KVL/launcher-user.ini"; the KVL folder must already exist).
//
//   save_loop_child <folder> A|B    saves state A or B once and exits 0
//   save_loop_child <folder> loop   prints "R" once, then saves B, A, B, A ... until killed
//
// The "R" lets the test time its kill from the first save rather than from a start-up whose
// length varies (several times longer under the sanitizers). Nothing is printed in the loop:
// output would only widen the gaps between writes.
#include <cstring>
#include <exception>
#include <iostream>

#include "base/utf.h"
#include "config/settings.h"
#include "save_kill_states.h"
#include "util/app_info.h"

int main(int argc, char** argv) {
  using namespace launcher;
  if (argc != 3) {
    std::cerr << "usage: save_loop_child <folder> A|B|loop\n";
    return 2;
  }
  const Text folder = FromUtf8(argv[1]) + u"/";
  SetEnv(u"APPDATA", folder);
  const ConfigControls a = SaveKillStateA();
  const ConfigControls b = SaveKillStateB();
  try {
    if (std::strcmp(argv[2], "A") == 0) {
      SaveSettings(folder, a);
    } else if (std::strcmp(argv[2], "B") == 0) {
      SaveSettings(folder, b);
    } else {
      std::cout << 'R' << std::flush;
      for (;;) {
        SaveSettings(folder, b);
        SaveSettings(folder, a);
      }
    }
  } catch (const std::exception& e) {
    std::cerr << "save failed: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
