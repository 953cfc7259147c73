// Ending the program at once: closing the main window and the load checks that refuse to run
// stop the process without returning into any handler or wait that is still on the stack.
#pragma once

#include <functional>

namespace launcher {

// Ends the process now (exit code 0). Under a test handler it returns after the handler, and
// the caller simply stops what it was doing.
void EndProgram();

// Replaces how the program ends (null restores the process end); returns the previous handler.
using ProgramEndHandler = std::function<void()>;
ProgramEndHandler SetProgramEndHandler(ProgramEndHandler handler);

}  // namespace launcher
