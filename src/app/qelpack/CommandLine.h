// What every qelpack command uses: its two kinds of failure and the parsing of its arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelpack {

using Bytes = std::vector<uint8_t>;

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// A bad command line: Run prints it with the command's usage line and exits kExitUsage.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A failing operation: Run prints it and exits kExitFailure.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// --help among a command's options: Run prints the command's usage on standard output.
struct HelpRequested {};

struct OptionSpec {
  std::string name;  // with the leading "--"
  bool takesValue;
};

// A command line split into options and positional arguments.
struct Parsed {
  std::map<std::string, std::string> options;
  std::vector<std::string> positionals;

  std::optional<std::string> Option(const std::string& name) const;
  bool Flag(const std::string& name) const { return options.count(name) != 0; }
};

// Options are "--name value" or "--name" (flags), anywhere on the line; "--" ends them. Throws
// HelpRequested for --help, UsageError for an unknown option, one given twice or without its value, and for fewer than
// minPositionals or more than maxPositionals positional arguments.
Parsed ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
                 size_t minPositionals, size_t maxPositionals);
inline Parsed ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
                        size_t positionals) {
  return ParseArgs(args, specs, positionals, positionals);
}

}  // namespace qelpack
