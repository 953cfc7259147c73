#include "app/program_end.h"

#include <cstdlib>

namespace launcher {

void EndProgram(const ProgramEndHandler& handler) {
  if (handler) {
    handler();
    return;
  }
  // No destructors and no further handlers: the log and the settings are on disk already.
  std::_Exit(0);
}

}  // namespace launcher
