// The program's entry point. The main loop itself is Application::run.
#pragma once

#include <string>
#include <vector>

namespace kavin {

// Exit statuses of the program.
inline constexpr int ExitNormal = 0;
inline constexpr int ExitGaveUp = 1;
inline constexpr int ExitNoSettings = 254;
inline constexpr int ExitNoApplication = 255;

// Runs KAVIN. `arguments` are the command line in the Kamenický code page, argument 0
// first; exactly one argument after it names a text file to be read aloud instead. The
// caller's drive and directory are the same afterwards. Returns the exit status.
//
// When the machine asks the program to end in the middle of the run (the window closed,
// a signal), the exception it throws passes through here like a confirmed quit: the
// application and the settings are destroyed in order on the way out.
int programMain(const std::vector<std::string>& arguments);

}  // namespace kavin
