// The commands of qelpack. A command is a function in a file of its own and one entry of the
// table in QelpackCommands.cpp; it reads and writes files through Files.h, prints its progress
// on `out` and throws UsageError or Failure (CommandLine.h).
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "app/qelpack/Files.h"
#include "native/LuaPack.h"
#include "native/ProtectedBuffer.h"

namespace qelpack {

using Args = std::vector<std::string>;

// Input limits: the largest file each kind can be (the format's plain-size cap, plus room for
// compression overhead, the XXTEA padding and the header).
inline constexpr uint64_t kMaxPlainInput = native::kDefaultMaxPlainSize;
inline constexpr uint64_t kMaxProtectedInput = native::kDefaultMaxPlainSize + kMiB;
inline constexpr uint64_t kMaxPackInput = native::kPackMaxSize + kMiB;
inline constexpr uint64_t kMaxLuaSourceInput = native::kPackMaxSize;

int CmdProtect(const Args& args, std::ostream& out);    // ProtectCommands.cpp
int CmdUnprotect(const Args& args, std::ostream& out);  // ProtectCommands.cpp
int CmdKeygen(const Args& args, std::ostream& out);     // KeygenCommand.cpp
int CmdLuapack(const Args& args, std::ostream& out);    // LuapackCommand.cpp
int CmdVerify(const Args& args, std::ostream& out);     // VerifyCommand.cpp
int CmdInspect(const Args& args, std::ostream& out);    // HeadersCommand.cpp
int CmdResList(const Args& args, std::ostream& out);    // ListCommands.cpp
int CmdPkgList(const Args& args, std::ostream& out);    // ListCommands.cpp
int CmdUIPackage(const Args& args, std::ostream& out);  // UIPackageCommand.cpp
int CmdBundle(const Args& args, std::ostream& out);     // BundleCommands.cpp
int CmdManifest(const Args& args, std::ostream& out);   // BundleCommands.cpp
int CmdServe(const Args& args, std::ostream& out);      // ServeCommand.cpp
int CmdNavmesh(const Args& args, std::ostream& out);    // NavmeshCommand.cpp

}  // namespace qelpack
