// qelpack protect and unprotect: protected buffers (docs/formats.md, "Protected buffers").
#include "app/qelpack/Commands.h"

namespace qelpack {

// Works on the whole file in memory, and the output is written only after protection has
// succeeded. An empty result is the one sign of failure that is looked at here.
int CmdProtect(const Args& args, std::ostream& out) {
  const Parsed p = ParseArgs(args, {{"--key", true}}, 2);
  const std::string key = p.Option("--key").value_or("");
  const Bytes plain = ReadInputFile(p.positionals[0], kMaxPlainInput);
  const Bytes data = native::ProtectBuffer(plain.data(), plain.size(), key);
  if (data.empty()) throw Failure("cannot protect " + p.positionals[0]);
  WriteOutputFile(p.positionals[1], data);
  out << "wrote " << p.positionals[1] << " (" << plain.size() << " plain bytes, " << data.size() << " bytes)\n";
  return kExitOk;
}

// The reverse of CmdProtect; both must keep the same default key. On any result but kProtectOk
// nothing is written, and the message gives the code as text and as a number.
int CmdUnprotect(const Args& args, std::ostream& out) {
  const Parsed p = ParseArgs(args, {{"--key", true}}, 2);
  const std::string key = p.Option("--key").value_or("");
  const Bytes data = ReadInputFile(p.positionals[0], kMaxProtectedInput);
  Bytes plain;
  const int rc = native::UnprotectBuffer(data.data(), data.size(), key, plain);
  if (rc != native::kProtectOk)
    throw Failure("cannot unprotect " + p.positionals[0] + ": " + native::ProtectResultText(rc) + " (" +
                  std::to_string(rc) + ")");
  WriteOutputFile(p.positionals[1], plain);
  out << "wrote " << p.positionals[1] << " (" << plain.size() << " bytes)\n";
  return kExitOk;
}

}  // namespace qelpack
