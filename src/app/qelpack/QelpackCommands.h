// qelpack, the content tool, apart from main() so that tests can run it in process. Run writes
// progress to out and problems to err and returns an exit code.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "app/qelpack/CommandLine.h"

namespace qelpack {

// args: the command line without the program name, e.g. {"protect", "--key", "k", "in", "out"}.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string UsageText();

}  // namespace qelpack
