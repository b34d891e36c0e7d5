/*
 * Picks the qelpack command named by the first argument, runs it and turns its outcome into an
 * exit code. One table drives the lookup, the full usage text and the short synopsis shown with
 * help and command-line errors, so these cannot drift apart. Commands receive the remaining
 * arguments, return a code when they succeed and throw when they do not. Run is the place where
 * those exceptions become messages: help goes to out, problems go to err.
 */
#include "app/qelpack/QelpackCommands.h"

#include <algorithm>
#include <sstream>

#include "app/qelpack/Commands.h"

namespace qelpack {
namespace {

// One row of the table. The strings are literals and the function is a plain pointer, so rows need
// no set-up or release.
struct Command {
  // Matched exactly against the first argument; short forms are not accepted. As the search stops
  // at the first match, a second row of the same name would never run.
  const char* name;
  const char* arguments;
  // Follows six spaces of indentation where it is printed. A text of several lines must therefore
  // put the same six spaces after each line break of its own to stay aligned.
  const char* description;
  // Gets the arguments after the command's name and returns the exit code. It need not print its
  // own errors: it throws UsageError for a bad command line and Failure for an operation that did
  // not work, and Run reports them.
  int (*run)(const Args& args, std::ostream& out);
};

// New commands go here (and in Commands.h); the usage text is made from this table.
const Command kCommands[] = {
    {"protect", "[--key K] IN OUT", "protect a file: zlib, then XXTEA under K (default: the empty key)", CmdProtect},
    {"unprotect", "[--key K] IN OUT", "restore the plain bytes of a protected file", CmdUnprotect},
    {"keygen", "[--force] PRIVATE_OUT PUBLIC_OUT",
     "make an Ed25519 key pair in two key files; existing files are replaced only with --force", CmdKeygen},
    {"luapack", "(--key-file PRIVATE | --unsigned) [--xxtea K] [--name NAME] SRC_DIR OUT",
     "compile every .lua under SRC_DIR into a compiled-Lua pack, signed with PRIVATE,\n"
     "      protected under K when --xxtea is given; the client must add it under NAME\n"
     "      (default: OUT's file name), which the signature covers",
     CmdLuapack},
    {"verify", "--key-file PUBLIC [--xxtea K] [--name NAME] PACK",
     "check a pack's signature with PUBLIC as the client does for the name NAME\n"
     "      (default: PACK's file name), and list its chunks",
     CmdVerify},
    {"inspect", "[--key K] FILE",
     "show the header of a protected buffer or a pack, and what a protected buffer holds\n"
     "      when it opens with K (default: the empty key)",
     CmdInspect},
    {"reslist", "[--language L] SRC_DIR PATHS OUT_DIR",
     "lay out the files of SRC_DIR named in PATHS (one logical path a line; empty lines end\n"
     "      the launch section and the section read at launch) as the resource book reads\n"
     "      them: under their MD5 names in OUT_DIR, with the resource list of language L\n"
     "      (default cn) protected under the empty key, installed and published",
     CmdResList},
    {"pkglist", "[--language L] PACKAGE_DIR",
     "write the package list of every file under PACKAGE_DIR (ttttt_L.txt with --language,\n"
     "      else ttttt.txt), naming the resources of its resource list for L (default cn)",
     CmdPkgList},
    {"uipackage", "SRC_DIR OUT_DIR",
     "check the UI package described by SRC_DIR/package.json and the files it names, and write\n"
     "      OUT_DIR/<name>_gvx.bytes and OUT_DIR/<name>_<file> for each of them",
     CmdUIPackage},
    {"bundle", "DESCRIPTION OUT", "make a bundle from a JSON description; its files are named relative to it", CmdBundle},
    {"manifest", "[--key K] DEPENDENCIES OUT",
     "make the bundle-dependency manifest from a JSON list of bundles and their dependencies,\n"
     "      protected under K (default: the build's manifest key)",
     CmdManifest},
    {"navmesh",
     "[--cell-size S] [--cell-height H] [--agent-height H] [--agent-radius R] [--agent-climb C]\n"
     "      [--max-slope DEGREES] [--tile-size CELLS] OBJ OUT",
     "make a navmesh file from the faces of a plain OBJ file (y is up; \"usemtl AREA\" gives the\n"
     "      area of the faces after it: None, Walk, Water, Door1..Door12, DoorEnd, WalkSlope,\n"
     "      WalkUneven, WalkQuick or a number 0..63; Walk by default); defaults 0.3, 0.2, 2, 0.6,\n"
     "      0.9, 45 and one tile (a tile size in cells makes a grid of tiles)",
     CmdNavmesh},
    {"serve", "[--port N] DIR",
     "serve the files under DIR read-only on http://127.0.0.1:N/ (default 8080; 0 picks a free\n"
     "      port): a loopback content host, until interrupted; no listing, nothing outside DIR",
     CmdServe},
};

// The one-line form shared by the full usage text and by Run's help and error output.
std::string Synopsis(const Command& c) { return std::string("qelpack ") + c.name + " " + c.arguments; }

}  // namespace

// Joins two parts: the commands, taken from the table, and a fixed guide to making a package. The
// guide repeats command names and options by hand, so a change to a command's arguments has to be
// carried over to it.
std::string UsageText() {
  std::ostringstream text;
  text << "usage: qelpack COMMAND [ARGS]\n\n";
  for (const Command& c : kCommands) text << "  " << Synopsis(c) << "\n      " << c.description << "\n";
  // help has no row in the table, because Run answers it before the lookup, so its entry is added
  // here.
  text << "  qelpack help\n      show this text\n\n"
       << "Making a package, the folder that qel run PACKAGE launches (docs/formats.md, \"Packages\"):\n"
       << "  1. qelpack keygen KEYS/pack.key PACKAGE/luapack.pub\n"
       << "       the key pair: the packs are signed with the private half, the client checks them\n"
       << "       with the public half shipped in the package\n"
       << "  2. qelpack luapack --key-file KEYS/pack.key SRC/NAME PACKAGE/StreamingAssets/NAME.txt\n"
       << "       for each launch pack NAME of s0, s1, u1, u3: the Lua sources of a folder, with the\n"
       << "       entry module Agent in s0 and Main in s1 (Main.lua, Agent.lua at the folder's top)\n"
       << "  3. qelpack bundle DESCRIPTION STAGE/d3/NAME.ab\n"
       << "       for each bundle: textures, texts, materials and scene-object templates\n"
       << "  4. qelpack reslist STAGE PATHS PACKAGE/StreamingAssets\n"
       << "       the resources named in PATHS (bundles, raw files), under their MD5 names, with\n"
       << "       the resource list\n"
       << "  5. qelpack pkglist --language cn PACKAGE/StreamingAssets\n"
       << "       the package list of everything in the package root\n"
       << "  6. PACKAGE/Resources/Localization/strings.txt\n"
       << "       the launch string table: {\"100004\": {\"cn\": TEXT, \"en\": TEXT}, ...}\n"
       << "  7. qelpack uipackage LOADING PACKAGE/Resources/ui/gavix\n"
       << "       the loading screen: the UI package \"Loading\" (demo/loading is one), without which\n"
       << "       the launch shows nothing and its alerts cannot be answered; its default backgrounds\n"
       << "       go to PACKAGE/Resources/ui/single/loading/loading_bg_base.png (and _land.png)\n"
       << "  Newer content for a content host: steps 2 to 4 into another folder (its reslist prints\n"
       << "  the list's MD5 and size, which the game asks for: the demo's scripts read them from a\n"
       << "  version.json beside them, {\"listMd5\": MD5, \"listSize\": SIZE}); qelpack serve FOLDER\n"
       << "  serves it. demo/make_package.cmake makes the demo package this way.\n\n"
       << "Outputs are written whole or not at all; an existing output that is not a regular file is\n"
       << "never replaced. Exit status: 0 done, 1 the operation failed, 2 a bad command line.\n";
  return text.str();
}

// Exceptions derived from std::exception do not leave this function, which lets a caller in the
// same process go by the return value alone.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Having no command counts as a mistake, so the text goes to err with the usage code; asking for
  // help prints the same text to out and succeeds.
  if (args.empty()) {
    err << UsageText();
    return kExitUsage;
  }
  const std::string& name = args[0];
  // Tested before the table, so a command called help could never be reached. These words count
  // only in first place; help after a command's name arrives as HelpRequested below.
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
    // With the name alone, the range is empty and the command itself decides whether that is
    // enough.
    return command->run({args.begin() + 1, args.end()}, out);
  } catch (const HelpRequested&) {
    // Thrown to leave the command early, not an error: the result is success, and only this
    // command's entry is shown.
    out << "usage: " << Synopsis(*command) << "\n      " << command->description << "\n";
    return kExitOk;
  } catch (const UsageError& e) {
    // A wrong command line gets the synopsis with the message; a failed operation below does not,
    // since its arguments were well formed.
    err << "qelpack " << name << ": " << e.what() << "\nusage: " << Synopsis(*command) << "\n";
    return kExitUsage;
  } catch (const Failure& e) {
    err << "qelpack " << name << ": " << e.what() << "\n";
    return kExitFailure;
  } catch (const std::exception& e) {
    // Takes what the commands do not throw on purpose, such as a failed allocation, and reports it
    // like a Failure. It has to stay the last handler, since handlers are tried in order and this
    // one accepts everything derived from std::exception.
    err << "qelpack " << name << ": " << e.what() << "\n";
    return kExitFailure;
  }
}

}  // namespace qelpack
