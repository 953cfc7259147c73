#include "app/program_end.h"

#include <cstdlib>
#include <utility>

namespace launcher {

namespace {

ProgramEndHandler& Handler() {
  static ProgramEndHandler handler;
  return handler;
}

}  // namespace

void EndProgram() {
  if (Handler()) {
    Handler()();
    return;
  }
  // No destructors and no further handlers: the log and the settings are on disk already.
  std::_Exit(0);
}

ProgramEndHandler SetProgramEndHandler(ProgramEndHandler handler) {
  return std::exchange(Handler(), std::move(handler));
}

}  // namespace launcher
