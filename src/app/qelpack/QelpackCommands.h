// The commands of qelpack, the content tool, apart from main() so that tests can run them.
// Each command writes progress to out and problems to err and returns an exit code.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qelpack {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// args: the command line without the program name, e.g. {"protect", "--key", "k", "in", "out"}.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string UsageText();

}  // namespace qelpack
