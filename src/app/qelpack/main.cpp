// qelpack: writes the files whose format is ours (see docs/formats.md and `qelpack help`).
#include <iostream>

#include "app/qelpack/QelpackCommands.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return qelpack::Run(args, std::cout, std::cerr);
}
