#include "app/qelpack/QelpackCommands.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

#include "native/LuaPack.h"
#include "native/ProtectedBuffer.h"
#include "native/Signing.h"

namespace qelpack {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Inputs larger than this are refused instead of read into memory.
constexpr uintmax_t kMaxInputSize = uintmax_t{1} << 30;

// A command line split into options and positional arguments. Options are "--name value" or
// "--name" (flags); "--" ends the options.
struct Parsed {
  std::map<std::string, std::string> options;
  std::vector<std::string> positionals;
};

struct OptionSpec {
  std::string name;  // with the leading "--"
  bool takesValue;
};

// Thrown for a bad command line; Run turns it into the usage exit code.
struct UsageError {
  std::string message;
};
// Thrown for a failing operation; Run turns it into the failure exit code.
struct Failure {
  std::string message;
};

Parsed ParseArgs(const std::vector<std::string>& args, const std::vector<OptionSpec>& specs,
                 size_t positionalCount) {
  Parsed parsed;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      parsed.positionals.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const auto spec = std::find_if(specs.begin(), specs.end(), [&](const OptionSpec& s) { return s.name == arg; });
    if (spec == specs.end()) throw UsageError{"unknown option " + arg};
    if (parsed.options.count(arg)) throw UsageError{"option " + arg + " given twice"};
    if (!spec->takesValue) {
      parsed.options[arg] = "";
      continue;
    }
    if (i + 1 >= args.size()) throw UsageError{"option " + arg + " needs a value"};
    parsed.options[arg] = args[++i];
  }
  if (parsed.positionals.size() != positionalCount)
    throw UsageError{"expected " + std::to_string(positionalCount) + " arguments, got " +
                     std::to_string(parsed.positionals.size())};
  return parsed;
}

std::optional<std::string> Option(const Parsed& p, const std::string& name) {
  const auto it = p.options.find(name);
  if (it == p.options.end()) return std::nullopt;
  return it->second;
}

Bytes ReadFile(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  if (ec) throw Failure{"cannot read " + path + ": " + ec.message()};
  if (size > kMaxInputSize) throw Failure{path + " is too large"};
  std::ifstream in(path, std::ios::binary);
  Bytes bytes(size_t(size), 0);
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
    throw Failure{"cannot read " + path};
  return bytes;
}

// Written beside the target and renamed over it, so a failed run never leaves half a file.
void WriteFile(const std::string& path, const Bytes& bytes) {
  const std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out || !out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size())) ||
        !out.flush())
      throw Failure{"cannot write " + path};
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    fs::remove(temp, ec);
    throw Failure{"cannot write " + path + ": " + ec.message()};
  }
}

int CmdProtect(const std::vector<std::string>& args, std::ostream& out) {
  const Parsed p = ParseArgs(args, {{"--key", true}}, 2);
  const std::string key = Option(p, "--key").value_or("");
  const Bytes plain = ReadFile(p.positionals[0]);
  if (plain.size() > native::kDefaultMaxPlainSize)
    throw Failure{p.positionals[0] + " is larger than a protected buffer may hold"};
  const Bytes data = native::ProtectBuffer(plain.data(), plain.size(), key);
  if (data.empty()) throw Failure{"cannot protect " + p.positionals[0]};
  WriteFile(p.positionals[1], data);
  out << "wrote " << p.positionals[1] << " (" << plain.size() << " plain bytes, " << data.size() << " bytes)\n";
  return kExitOk;
}

int CmdUnprotect(const std::vector<std::string>& args, std::ostream& out) {
  const Parsed p = ParseArgs(args, {{"--key", true}}, 2);
  const std::string key = Option(p, "--key").value_or("");
  const Bytes data = ReadFile(p.positionals[0]);
  Bytes plain;
  const int rc = native::UnprotectBuffer(data.data(), data.size(), key, plain);
  if (rc != native::kProtectOk)
    throw Failure{"cannot unprotect " + p.positionals[0] + ": " + native::ProtectResultText(rc) + " (" +
                  std::to_string(rc) + ")"};
  WriteFile(p.positionals[1], plain);
  out << "wrote " << p.positionals[1] << " (" << plain.size() << " bytes)\n";
  return kExitOk;
}

int CmdKeygen(const std::vector<std::string>& args, std::ostream& out) {
  const Parsed p = ParseArgs(args, {}, 2);
  const auto pair = native::GenerateEd25519KeyPair();
  if (!pair) throw Failure{"cannot generate a key pair"};
  std::string error;
  if (!native::WriteKeyFile(p.positionals[0], pair->privateKey, true, error) ||
      !native::WriteKeyFile(p.positionals[1], pair->publicKey, false, error))
    throw Failure{error};
  out << "wrote " << p.positionals[0] << " (private) and " << p.positionals[1] << " (public "
      << native::KeyToHex(pair->publicKey) << ")\n";
  return kExitOk;
}

// Every regular .lua file under the folder, by relative path ("/"-separated), sorted.
std::vector<std::pair<std::string, fs::path>> LuaSources(const std::string& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) throw Failure{folder + " is not a folder"};
  std::vector<std::pair<std::string, fs::path>> sources;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file() || it->path().extension() != ".lua") continue;
    sources.emplace_back(it->path().lexically_relative(folder).generic_string(), it->path());
  }
  if (ec) throw Failure{"cannot list " + folder + ": " + ec.message()};
  std::sort(sources.begin(), sources.end());
  return sources;
}

int CmdLuapack(const std::vector<std::string>& args, std::ostream& out) {
  const Parsed p = ParseArgs(args, {{"--key-file", true}, {"--xxtea", true}, {"--unsigned", false}}, 2);
  const auto keyFile = Option(p, "--key-file");
  const bool isUnsigned = Option(p, "--unsigned").has_value();
  if (keyFile.has_value() == isUnsigned) throw UsageError{"give exactly one of --key-file and --unsigned"};
  std::optional<native::Ed25519PrivateKey> signingKey;
  if (keyFile) {
    std::string error;
    signingKey = native::ReadKeyFile(*keyFile, error);
    if (!signingKey) throw Failure{error};
  }
  const auto xxteaKey = Option(p, "--xxtea");

  native::LuaPackWriter writer;
  for (const auto& [relative, path] : LuaSources(p.positionals[0])) {
    const auto name = native::ModuleNameForPath(relative);
    if (!name) throw Failure{"no module name for " + relative};
    const Bytes source = ReadFile(path.string());
    std::string bytecode, error;
    if (!native::CompileLuaChunk({reinterpret_cast<const char*>(source.data()), source.size()}, "@" + relative,
                                 bytecode, error))
      throw Failure{"cannot compile " + relative + ": " + error};
    if (!writer.AddChunk(*name, std::move(bytecode)))
      throw Failure{"module " + *name + " (" + relative + ") is given twice or has a bad name"};
  }
  if (writer.ChunkCount() == 0) throw Failure{"no .lua files under " + p.positionals[0]};
  const Bytes pack = xxteaKey ? writer.Write(signingKey, std::string_view(*xxteaKey)) : writer.Write(signingKey);
  if (pack.empty()) throw Failure{"cannot write the pack (signing failed or over the size limits)"};
  WriteFile(p.positionals[1], pack);
  out << "wrote " << p.positionals[1] << " (" << writer.ChunkCount() << " chunks, "
      << (signingKey ? "signed" : "unsigned") << (xxteaKey ? ", protected" : "") << ")\n";
  return kExitOk;
}

struct Command {
  const char* name;
  const char* arguments;
  const char* description;
  int (*run)(const std::vector<std::string>& args, std::ostream& out);
};

// New commands go here; the usage text is made from this table.
const Command kCommands[] = {
    {"protect", "[--key K] IN OUT", "protect a file: zlib, then XXTEA under K (default: the empty key)",
     CmdProtect},
    {"unprotect", "[--key K] IN OUT", "restore the plain bytes of a protected file", CmdUnprotect},
    {"keygen", "PRIVATE_OUT PUBLIC_OUT", "make an Ed25519 key pair (key files of 64 hex digits)", CmdKeygen},
    {"luapack", "(--key-file PRIVATE | --unsigned) [--xxtea K] SRC_DIR OUT",
     "compile every .lua under SRC_DIR into a compiled-Lua pack, signed with PRIVATE,\n"
     "      protected under K when --xxtea is given",
     CmdLuapack},
};

std::string Synopsis(const Command& c) { return std::string("qelpack ") + c.name + " " + c.arguments; }

}  // namespace

std::string UsageText() {
  std::ostringstream text;
  text << "usage: qelpack COMMAND [ARGS]\n\n";
  for (const Command& c : kCommands) text << "  " << Synopsis(c) << "\n      " << c.description << "\n";
  text << "  qelpack help\n      show this text\n";
  return text.str();
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << UsageText();
    return kExitUsage;
  }
  const std::string& name = args[0];
  if (name == "help" || name == "--help" || name == "-h") {
    out << UsageText();
    return kExitOk;
  }
  const auto command =
      std::find_if(std::begin(kCommands), std::end(kCommands), [&](const Command& c) { return name == c.name; });
  if (command == std::end(kCommands)) {
    err << "qelpack: unknown command " << name << "\n" << UsageText();
    return kExitUsage;
  }
  try {
    return command->run({args.begin() + 1, args.end()}, out);
  } catch (const UsageError& e) {
    err << "qelpack " << name << ": " << e.message << "\nusage: " << Synopsis(*command) << "\n";
    return kExitUsage;
  } catch (const Failure& e) {
    err << "qelpack " << name << ": " << e.message << "\n";
    return kExitFailure;
  } catch (const std::exception& e) {
    err << "qelpack " << name << ": " << e.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace qelpack
