/*
 * Sorts a command's argument strings into options and positionals in one pass from left to right,
 * matching each option against the caller's specs. Positionals are counted only after that pass,
 * so a mistake in an option is reported before a wrong count.
 */
#include "app/qelpack/CommandLine.h"

#include <algorithm>

namespace qelpack {

std::optional<std::string> Parsed::Option(const std::string& name) const {
  const auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

Parsed ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
                 size_t minPositionals, size_t maxPositionals) {
  Parsed parsed;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty string, a lone "-" and "-x" are all positional here, since only a leading "--"
    // marks an option.
    if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      parsed.positionals.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help") throw HelpRequested{};
    const auto spec = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return s.name == arg; });
    if (spec == specs.end()) throw UsageError("unknown option " + arg);
    if (parsed.options.count(arg)) throw UsageError("option " + arg + " given twice");
    if (!spec->takesValue) {
      parsed.options[arg] = "";
      continue;
    }
    if (i + 1 >= args.size()) throw UsageError("option " + arg + " needs a value");
    // The next argument is taken as it stands, even when it begins with "--": for an option --key
    // that takes a value, "--key --help" stores "--help" and prints no help.
    parsed.options[arg] = args[++i];
  }
  const size_t n = parsed.positionals.size();
  if (n < minPositionals || n > maxPositionals) {
    const std::string wanted = minPositionals == maxPositionals
                                   ? std::to_string(minPositionals)
                                   : std::to_string(minPositionals) + " to " + std::to_string(maxPositionals);
    throw UsageError("expected " + wanted + " arguments, got " + std::to_string(n));
  }
  return parsed;
}

}  // namespace qelpack
