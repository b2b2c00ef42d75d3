#pragma once

namespace tarnwick {

// Opens the main window and runs the event loop until Quit; programName titles
// the message boxes. Returns the program's exit status.
int runProgram(int argc, char **argv, const char *programName);

} // namespace tarnwick
