// The commands of qel. Each takes the command line after its name, prints its output on standard
// output and its problems on standard error, and returns an exit code (app/qel/Options.h). A
// command is one entry of the table in main.cpp and a function in a file of its own.
#pragma once

#include <string>
#include <vector>

namespace qel {

// qel [--frames N] [--data DIR] [--host-config FILE]: starts the engine with the start scene's
// foundation and platform components on the simulated host, runs N frames and quits.
int RunHeadless(const std::vector<std::string>& args);

// qel run PACKAGE [--data DIR] [--host-config FILE] [--frames N]: launches a content package
// end to end (app/qel/RunMode.cpp).
int RunPackage(const std::vector<std::string>& args);

}  // namespace qel
