// Compiled-Lua packs: named chunks of Lua 5.4 bytecode, signed with Ed25519, optionally wrapped
// whole as a protected buffer (docs/formats.md, "Compiled-Lua packs").
//
// Module names: a source file's path relative to the source folder, without ".lua", with "/"
// replaced by "." ("ui/login/View.lua" -> "ui.login.View"), i.e. the name given to require.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/Signing.h"

namespace native {

struct LuaChunk {
  std::string name;      // module name
  std::string bytecode;  // lua_dump output, starts with "\x1bLua" and version byte 0x54
};

inline constexpr uint8_t kPackMagic[4] = {'Q', 'L', 'U', 'A'};
inline constexpr uint16_t kPackVersion = 2;
inline constexpr uint16_t kPackFlagSigned = 1;
inline constexpr size_t kPackHeaderSize = 16;
inline constexpr size_t kPackSignatureSize = 64;
inline constexpr size_t kPackMaxSize = size_t{128} << 20;  // unwrapped pack bytes
inline constexpr uint32_t kPackMaxChunks = 65536;
inline constexpr size_t kPackMaxNameSize = 255;

// Result codes of ReadLuaPack (0 = success). A protected pack that cannot be unwrapped gives the
// protected-buffer code instead (kProtect*, -10..-16). All avoid -2, -100 and the
// library's own codes (-20..-29).
inline constexpr int kPackOk = 0;
inline constexpr int kPackUnsigned = -30;      // no signature and unsigned packs are refused
inline constexpr int kPackNoPublicKey = -31;   // signed, but no public key is set to verify it
inline constexpr int kPackBadSignature = -32;  // signature does not verify under the set key
inline constexpr int kPackMalformed = -33;     // bad magic, sizes, names, duplicates, trailing bytes
inline constexpr int kPackTooLarge = -34;      // over kPackMaxSize or kPackMaxChunks
inline constexpr int kPackBadVersion = -35;    // unknown version or flags
inline constexpr int kPackBadChunk = -36;      // a chunk that is not Lua 5.4 bytecode
inline constexpr int kPackWrongName = -37;     // made to be added under another name

const char* PackResultText(int code);

// The fields of a pack's header: the fixed part (offsets 0 to 15) and the pack's name.
struct LuaPackHeader {
  uint16_t version = 0;
  uint16_t flags = 0;
  uint32_t chunkCount = 0;
  uint16_t nameSize = 0;
  uint16_t reserved = 0;
  std::string packName;  // the name the pack was made to be added under ("s1.txt")
  bool isSigned() const { return (flags & kPackFlagSigned) != 0; }
};

// The header checks that come before trust (size, magic, version, flags, reserved, the pack's
// name), without a key: kPackOk or the failure ReadLuaPack would give for them. out is filled
// as far as the bytes hold it, also when the result is a failure.
int ReadLuaPackHeader(const uint8_t* data, size_t n, LuaPackHeader& out);

// Verifies the pack against PackSettings before taking any chunk; on success out holds the
// chunks in pack order, on failure out is empty. packName is the name the pack is added under:
// a pack made for another name is refused (kPackWrongName), and the signature covers the name,
// so one signed pack cannot stand in for another. xxteaKey opens a protected pack ("" is
// valid); an unprotected pack is read as it is.
int ReadLuaPack(const uint8_t* data, size_t n, std::string_view packName, std::string_view xxteaKey,
                std::vector<LuaChunk>& out);

class LuaPackWriter {
 public:
  // False (nothing added) for an empty or over-long name, a NUL in the name, a duplicate name,
  // or bytecode that is not Lua 5.4 bytecode.
  bool AddChunk(std::string name, std::string bytecode);
  size_t ChunkCount() const { return chunks_.size(); }

  // The pack to be added under packName ("s1.txt"; the rules of a chunk name), signed when a key
  // is given, wrapped as a protected buffer under xxteaKey when one is given. Empty on failure
  // (a bad pack name, signing failed, pack over the limits).
  std::vector<uint8_t> Write(std::string_view packName, const std::optional<Ed25519PrivateKey>& signingKey,
                             std::optional<std::string_view> xxteaKey = std::nullopt) const;

 private:
  std::vector<LuaChunk> chunks_;
};

// Compiles Lua source to bytecode with the linked Lua 5.4 (luaL_loadbuffer in text mode, then
// lua_dump, debug information kept for tracebacks). chunkName is the name errors show ("@x.lua").
// False with the compiler's message in error.
bool CompileLuaChunk(std::string_view source, const std::string& chunkName, std::string& bytecode,
                     std::string& error);

// The module name of a source path relative to the source folder ("a/b.lua" -> "a.b");
// none when the path does not end in ".lua" or gives an empty name.
std::optional<std::string> ModuleNameForPath(std::string_view relativePath);

}  // namespace native
