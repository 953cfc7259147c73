// Ending the program at once: closing the main window and the load checks that refuse to run
// stop the process without returning into any handler or wait that is still on the stack.
#pragma once

#include <functional>

namespace launcher {

// Replaces how the program ends (a test's, which records the end and returns).
using ProgramEndHandler = std::function<void()>;

// Ends the process now (exit code 0), or, when a handler is given, calls it and returns; the
// caller then simply stops what it was doing.
void EndProgram(const ProgramEndHandler& handler);

}  // namespace launcher
