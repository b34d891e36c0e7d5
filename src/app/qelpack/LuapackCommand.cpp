// qelpack luapack: a folder of Lua sources compiled into a compiled-Lua pack (docs/formats.md,
// "Compiled-Lua packs").
#include <algorithm>
#include <filesystem>
#include <optional>

#include "app/qelpack/Commands.h"
#include "native/Signing.h"

namespace qelpack {
namespace {

namespace fs = std::filesystem;

// Every regular .lua file under the folder, by relative path ("/"-separated), sorted.
std::vector<std::pair<std::string, fs::path>> LuaSources(const std::string& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) throw Failure(folder + " is not a folder");
  std::vector<std::pair<std::string, fs::path>> sources;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // The extension is compared exactly, so "a.LUA" is passed over, and so is a file named just
    // ".lua", which has no extension in std::filesystem's terms.
    if (!it->is_regular_file() || it->path().extension() != ".lua") continue;
    sources.emplace_back(it->path().lexically_relative(folder).generic_string(), it->path());
  }
  if (ec) throw Failure("cannot list " + folder + ": " + ec.message());
  // Pairs compare by relative path first, so chunks are added in an order that does not depend on
  // how the file system lists the folder.
  std::sort(sources.begin(), sources.end());
  return sources;
}

}  // namespace

// Options, output path and signing key are checked before any source is compiled, and the pack is
// written only once it is complete, so a source that fails to compile leaves an existing output as
// it was.
int CmdLuapack(const Args& args, std::ostream& out) {
  const Parsed p =
      ParseArgs(args, {{"--key-file", true}, {"--xxtea", true}, {"--unsigned", false}, {"--name", true}}, 2);
  const auto keyFile = p.Option("--key-file");
  const bool isUnsigned = p.Flag("--unsigned");
  // The two values are equal when both options are given or neither is, and both cases are
  // refused. An unsigned pack therefore has to be asked for and cannot result from a forgotten
  // key.
  if (keyFile.has_value() == isUnsigned) throw UsageError("give exactly one of --key-file and --unsigned");
  const std::string& outputPath = p.positionals[1];
  // An early check only, to refuse a folder or device before the compiling; WriteOutputFile
  // resolves the path again when it writes.
  CheckOutputPath(outputPath);
  std::optional<native::Ed25519PrivateKey> signingKey;
  if (keyFile) {
    std::string error;
    signingKey = native::ReadKeyFile(*keyFile, native::KeyHalf::kPrivate, error);
    if (!signingKey) throw Failure(error);
  }
  const auto xxteaKey = p.Option("--xxtea");
  // The name the client adds the pack under; the signature covers it.
  const std::string packName = p.Option("--name").value_or(fs::path(outputPath).filename().string());

  native::LuaPackWriter writer;
  for (const auto& [relative, path] : LuaSources(p.positionals[0])) {
    const auto name = native::ModuleNameForPath(relative);
    if (!name) throw Failure("no module name for " + relative);
    const Bytes source = ReadInputFile(path.string(), kMaxLuaSourceInput);
    // Lua takes a chunk name that begins with "@" as a file name, so errors point to a place such
    // as "ui/main.lua:12". The relative path keeps the location of the source folder out of it.
    std::string bytecode, error;
    if (!native::CompileLuaChunk({reinterpret_cast<const char*>(source.data()), source.size()}, "@" + relative,
                                 bytecode, error))
      throw Failure("cannot compile " + relative + ": " + error);
    if (!writer.AddChunk(*name, std::move(bytecode)))
      throw Failure("module " + *name + " (" + relative + ") is given twice or has a bad name");
  }
  if (writer.ChunkCount() == 0) throw Failure("no .lua files under " + p.positionals[0]);
  // signingKey is passed in both forms and is empty for --unsigned; only the presence of --xxtea
  // picks the form with a protection key.
  const Bytes pack = xxteaKey ? writer.Write(packName, signingKey, std::string_view(*xxteaKey))
                              : writer.Write(packName, signingKey);
  // An empty result is the only sign of failure Write gives here, so the message has to list the
  // possible causes.
  if (pack.empty())
    throw Failure("cannot write the pack (a bad pack name '" + packName + "', signing failed, or over the limit of " +
                  SizeText(native::kPackMaxSize) + " or " + std::to_string(native::kPackMaxChunks) + " chunks)");
  WriteOutputFile(outputPath, pack);
  out << "wrote " << outputPath << " (pack " << packName << ", " << writer.ChunkCount() << " chunks, "
      << (signingKey ? "signed" : "unsigned")
      << (xxteaKey ? ", protected" : "") << ")\n";
  return kExitOk;
}

}  // namespace qelpack
