// qelpack inspect: the header fields of a protected buffer or a compiled-Lua pack, read through
// the native library's own header readers; a protected buffer's content is looked into when it
// opens with the key (the empty key unless --key is given).
#include <fmt/format.h>

#include <cstring>

#include "app/qelpack/Commands.h"

namespace qelpack {
namespace {

bool LooksLikePack(const Bytes& b) {
  // The size is tested first because memcmp would otherwise read past the end of data shorter than
  // the magic.
  return b.size() >= sizeof native::kPackMagic && std::memcmp(b.data(), native::kPackMagic, sizeof native::kPackMagic) == 0;
}

// Prints the pack header; the header check's result.
int PrintPack(const Bytes& data, const std::string& indent, std::ostream& out) {
  native::LuaPackHeader h;
  const int rc = native::ReadLuaPackHeader(data.data(), data.size(), h);
  // The fields are printed before rc is reported, so a refused header can still be examined. Data
  // too short to hold a whole header shows only the error.
  if (data.size() >= native::kPackHeaderSize) {
    out << indent << "version " << h.version << "\n";
    out << indent << fmt::format("flags 0x{:04x}", h.flags) << (h.isSigned() ? " (signed)" : " (not signed)") << "\n";
    out << indent << "chunks " << h.chunkCount << "\n";
    // Older versions have no name field; a name is shown with its control bytes escaped.
    if (h.version == native::kPackVersion) {
      std::string name;
      // The unsigned type matters: as negative chars, bytes from 0x80 up would count as below 0x20
      // and be escaped, while here UTF-8 names pass through unchanged. A newline becomes the four
      // characters \x0a.
      for (const unsigned char c : h.packName)
        name += c < 0x20 || c == 0x7f ? fmt::format("\\x{:02x}", c) : std::string(1, char(c));
      out << indent << "pack name " << (name.empty() ? "(none)" : name) << "\n";
    }
    if (h.reserved != 0) out << indent << "reserved " << h.reserved << "\n";
    if (h.isSigned())
      out << indent << "signature " << native::kPackSignatureSize
          << " bytes at the end, not checked here (qelpack verify checks it)\n";
  }
  if (rc != native::kPackOk) out << indent << "bad header: " << native::PackResultText(rc) << "\n";
  return rc;
}

}  // namespace

// Tries the protected form first and the bare pack second. Content that does not open with the key
// is a finding, printed with a kExitOk result, whereas a bad header, of the file or of a pack
// inside it, throws Failure after its fields are out.
int CmdInspect(const Args& args, std::ostream& out) {
  const Parsed p = ParseArgs(args, {{"--key", true}}, 1);
  const std::string& path = p.positionals[0];
  const Bytes data = ReadInputFile(path, kMaxProtectedInput);

  if (native::LooksProtected(data.data(), data.size())) {
    native::ProtectedHeader h;
    const int rc = native::ReadProtectedHeader(data.data(), data.size(), h);
    out << path << ": protected buffer, " << data.size() << " bytes\n";
    if (data.size() >= native::kProtectHeaderSize) {
      // The cast makes the stream print a number even where the field has a character-sized type.
      out << "  version " << unsigned(h.version) << "\n";
      out << "  " << fmt::format("flags 0x{:02x}", h.flags) << "\n";
      out << "  plain size " << h.plainSize << " bytes\n";
      out << "  payload size " << h.payloadSize << " bytes\n";
      out << "  " << fmt::format("checksum 0x{:08x}", h.checksum) << " (CRC-32 of the plain bytes)\n";
    }
    // Opening the content is attempted only behind this check, so a bad header is not reported as
    // a wrong key.
    if (rc != native::kProtectOk) throw Failure(path + ": bad header: " + native::ProtectResultText(rc));

    // Kept as an optional so that the message below can tell a key from the command line from the
    // default.
    const auto key = p.Option("--key");
    Bytes plain;
    const int open = native::UnprotectBuffer(data.data(), data.size(), key.value_or(""), plain);
    if (open != native::kProtectOk) {
      out << "  content: not readable with " << (key ? "the given key" : "the empty key") << " ("
          << native::ProtectResultText(open) << ")\n";
    } else if (LooksLikePack(plain)) {
      out << "  content: compiled-Lua pack, " << plain.size() << " bytes\n";
      // The deeper indent sets the inner pack's fields apart from those of the buffer around it.
      // PrintPack has already written the exact cause when this throws.
      if (PrintPack(plain, "    ", out) != native::kPackOk) throw Failure(path + ": the pack inside has a bad header");
    } else {
      out << "  content: " << plain.size() << " plain bytes (not a compiled-Lua pack)\n";
    }
    return kExitOk;
  }
  // Reached only when the data does not look protected, so these are the file's own bytes and no
  // key is involved; a --key given for a bare pack has no effect.
  if (LooksLikePack(data)) {
    out << path << ": compiled-Lua pack, " << data.size() << " bytes\n";
    if (PrintPack(data, "  ", out) != native::kPackOk) throw Failure(path + ": bad pack header");
    return kExitOk;
  }
  throw Failure(path + " is neither a protected buffer nor a compiled-Lua pack");
}

}  // namespace qelpack
