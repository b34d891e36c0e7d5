/*
 * Reads and writes packs of Lua bytecode. Reading works from the outside in: ReadLuaPack unwraps a
 * protected buffer if there is one, CheckHeaderAndTrust settles header, signature and name, and
 * only then does ReadEntries walk the chunks, handing them over after the last check has passed.
 * LuaPackWriter builds the same layout, signs it and wraps it last, so the signature covers the
 * plain bytes. CompileLuaChunk and ModuleNameForPath produce bytecode and names in the form
 * AddChunk takes.
 */
#include "native/LuaPack.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <set>

#include "native/PackSettings.h"
#include "native/ProtectedBuffer.h"

namespace native {
namespace {

// Header offsets; integers little-endian.
constexpr size_t kOffVersion = 4;     // uint16
constexpr size_t kOffFlags = 6;       // uint16
constexpr size_t kOffChunkCount = 8;  // uint32
constexpr size_t kOffNameSize = 12;   // uint16, the pack's name follows the fixed header
constexpr size_t kOffReserved = 14;   // uint16, 0
constexpr size_t kEntryHeadSize = 6;  // uint16 name size, uint32 bytecode size

// Lua 5.4 binary chunk header: signature, version 5.4, official format, conversion check bytes.
constexpr uint8_t kLua54Header[] = {0x1b, 'L', 'u', 'a', 0x54, 0x00, 0x19, 0x93, '\r', '\n', 0x1a, '\n'};

uint16_t LoadLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void AppendLE16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void AppendLE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Bytes below 0x20 are refused, NUL among them. Without the cast, the bytes of non-ASCII UTF-8
// characters would be negative where char is signed, and so refused as well.
bool IsValidName(std::string_view name) {
  if (name.empty() || name.size() > kPackMaxNameSize) return false;
  return std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

bool IsLua54Bytecode(std::string_view code) {
  return code.size() > sizeof kLua54Header && std::memcmp(code.data(), kLua54Header, sizeof kLua54Header) == 0;
}

// Header checks, the trust decision and the pack's name; on success the chunk entries run from
// bodyStart to bodyEnd.
int CheckHeaderAndTrust(const uint8_t* data, size_t n, std::string_view packName, size_t& bodyStart, size_t& bodyEnd,
                        uint32_t& chunkCount) {
  LuaPackHeader header;
  if (const int rc = ReadLuaPackHeader(data, n, header); rc != kPackOk) return rc;
  chunkCount = header.chunkCount;
  bodyStart = kPackHeaderSize + header.nameSize;

  const bool isSigned = header.isSigned();
  bodyEnd = n;
  if (isSigned) {
    // The header check only ensured that the name fits. Without this test the subtraction below
    // could land inside the name or wrap. With a 6-byte name bodyStart is 22, so a signed pack
    // needs at least 86 bytes, which leaves an empty body.
    if (n < bodyStart + kPackSignatureSize) return kPackMalformed;
    bodyEnd = n - kPackSignatureSize;
    // Once a key is set, a signed pack must verify under it even when unsigned packs are allowed.
    // Without a key it is accepted only on the terms of an unsigned one.
    const auto& key = PackSettings::PublicKey();
    if (key) {
      Ed25519Signature sig;
      std::memcpy(sig.data(), data + bodyEnd, sig.size());
      if (!VerifyEd25519(*key, data, bodyEnd, sig)) return kPackBadSignature;
    } else if (!PackSettings::AllowUnsignedPacks()) {
      return kPackNoPublicKey;
    }
  } else if (!PackSettings::AllowUnsignedPacks()) {
    return kPackUnsigned;
  }
  // A pack made for another name (an older "u1.txt" as "s1.txt") is not this pack.
  if (header.packName != packName) return kPackWrongName;
  return kPackOk;
}

int ReadEntries(const uint8_t* data, size_t bodyStart, size_t bodyEnd, uint32_t chunkCount,
                std::vector<LuaChunk>& out) {
  if (chunkCount > kPackMaxChunks) return kPackTooLarge;
  // Each entry takes at least its 6-byte head, so a body of 60 bytes holds at most 10. Testing
  // this first keeps a false count from driving the reserve below.
  if (chunkCount > (bodyEnd - bodyStart) / kEntryHeadSize) return kPackMalformed;
  std::vector<LuaChunk> chunks;
  chunks.reserve(chunkCount);
  // The views point into data, which outlives this set.
  std::set<std::string_view> names;
  size_t pos = bodyStart;
  for (uint32_t i = 0; i < chunkCount; ++i) {
    if (bodyEnd - pos < kEntryHeadSize) return kPackMalformed;
    const size_t nameSize = LoadLE16(data + pos);
    const size_t codeSize = LoadLE32(data + pos + 2);
    pos += kEntryHeadSize;
    // The sizes come from the input, so they are compared with what is left instead of being added
    // to pos. The name is tested first, which keeps the second subtraction from wrapping.
    if (nameSize > bodyEnd - pos || codeSize > bodyEnd - pos - nameSize) return kPackMalformed;
    const std::string_view name(reinterpret_cast<const char*>(data + pos), nameSize);
    const std::string_view code(reinterpret_cast<const char*>(data + pos + nameSize), codeSize);
    pos += nameSize + codeSize;
    if (!IsValidName(name) || !names.insert(name).second) return kPackMalformed;
    if (!IsLua54Bytecode(code)) return kPackBadChunk;
    chunks.push_back({std::string(name), std::string(code)});
  }
  // The entries must fill the body exactly, so a pack of zero chunks must have an empty body.
  if (pos != bodyEnd) return kPackMalformed;
  out = std::move(chunks);
  return kPackOk;
}

int ReadPlainPack(const uint8_t* data, size_t n, std::string_view packName, std::vector<LuaChunk>& out) {
  size_t bodyStart = 0, bodyEnd = 0;
  uint32_t chunkCount = 0;
  if (const int rc = CheckHeaderAndTrust(data, n, packName, bodyStart, bodyEnd, chunkCount); rc != kPackOk) return rc;
  return ReadEntries(data, bodyStart, bodyEnd, chunkCount, out);
}

// lua_dump hands over the bytecode in pieces through this callback; returning 0 tells it to go on.
int DumpWriter(lua_State*, const void* p, size_t size, void* ud) {
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
  return 0;
}

}  // namespace

const char* PackResultText(int code) {
  switch (code) {
    case kPackOk: return "ok";
    case kPackUnsigned: return "pack is not signed";
    case kPackNoPublicKey: return "no public key set to verify the pack";
    case kPackBadSignature: return "pack signature does not verify";
    case kPackMalformed: return "malformed pack";
    case kPackTooLarge: return "pack over the size limits";
    case kPackBadVersion: return "unsupported pack version or flags";
    case kPackBadChunk: return "pack chunk is not Lua 5.4 bytecode";
    case kPackWrongName: return "pack was made to be added under another name";
  }
  // Other codes are those ReadLuaPack passes on from unwrapping a protected buffer.
  return ProtectResultText(code);
}

int ReadLuaPackHeader(const uint8_t* data, size_t n, LuaPackHeader& out) {
  out = {};
  // The fields are filled before anything is judged, so a caller can show them for a refused pack
  // too. The name stays empty when its stated size runs past the end.
  if (data && n >= kPackHeaderSize && std::memcmp(data, kPackMagic, sizeof kPackMagic) == 0) {
    out.version = LoadLE16(data + kOffVersion);
    out.flags = LoadLE16(data + kOffFlags);
    out.chunkCount = LoadLE32(data + kOffChunkCount);
    out.nameSize = LoadLE16(data + kOffNameSize);
    out.reserved = LoadLE16(data + kOffReserved);
    if (out.nameSize <= n - kPackHeaderSize)
      out.packName.assign(reinterpret_cast<const char*>(data + kPackHeaderSize), out.nameSize);
  }
  if (n > kPackMaxSize) return kPackTooLarge;
  if (!data || n < kPackHeaderSize || std::memcmp(data, kPackMagic, sizeof kPackMagic) != 0) return kPackMalformed;
  // A flag bit other than the signed one counts as an unknown format: flags 1 passes, flags 3 is
  // refused.
  if (out.version != kPackVersion || (out.flags & ~kPackFlagSigned) != 0) return kPackBadVersion;
  if (out.reserved != 0 || out.nameSize > n - kPackHeaderSize || !IsValidName(out.packName)) return kPackMalformed;
  return kPackOk;
}

int ReadLuaPack(const uint8_t* data, size_t n, std::string_view packName, std::string_view xxteaKey,
                std::vector<LuaChunk>& out) {
  out.clear();
  if (!data || n == 0) return kPackMalformed;
  if (!LooksProtected(data, n)) return ReadPlainPack(data, n, packName, out);
  std::vector<uint8_t> inner;
  // The cap passed here is the pack's own limit, so exceeding it is reported under the pack's
  // code. The chunks are copied out of inner, which may then go away on return.
  if (const int rc = UnprotectBuffer(data, n, xxteaKey, inner, kPackMaxSize); rc != kProtectOk)
    return rc == kProtectTooLarge ? kPackTooLarge : rc;
  return ReadPlainPack(inner.data(), inner.size(), packName, out);
}

bool LuaPackWriter::AddChunk(std::string name, std::string bytecode) {
  // An entry stores its bytecode size as a uint32, so a longer chunk could not be written.
  if (!IsValidName(name) || !IsLua54Bytecode(bytecode) || bytecode.size() > UINT32_MAX) return false;
  const bool duplicate =
      std::any_of(chunks_.begin(), chunks_.end(), [&](const LuaChunk& c) { return c.name == name; });
  if (duplicate) return false;
  chunks_.push_back({std::move(name), std::move(bytecode)});
  return true;
}

std::vector<uint8_t> LuaPackWriter::Write(std::string_view packName, const std::optional<Ed25519PrivateKey>& signingKey,
                                          std::optional<std::string_view> xxteaKey) const {
  if (chunks_.size() > kPackMaxChunks || !IsValidName(packName)) return {};
  // The total includes the signature but not the wrapping, since ReadLuaPack applies the same
  // limit to the unwrapped bytes.
  size_t total = kPackHeaderSize + packName.size() + (signingKey ? kPackSignatureSize : 0);
  for (const LuaChunk& c : chunks_) total += kEntryHeadSize + c.name.size() + c.bytecode.size();
  if (total > kPackMaxSize) return {};

  std::vector<uint8_t> out;
  out.reserve(total);
  out.insert(out.end(), std::begin(kPackMagic), std::end(kPackMagic));
  AppendLE16(out, kPackVersion);
  // The flag has to be in place before signing, because the signature covers the header.
  AppendLE16(out, signingKey ? kPackFlagSigned : 0);
  AppendLE32(out, uint32_t(chunks_.size()));
  AppendLE16(out, uint16_t(packName.size()));
  AppendLE16(out, 0);
  out.insert(out.end(), packName.begin(), packName.end());
  for (const LuaChunk& c : chunks_) {
    AppendLE16(out, uint16_t(c.name.size()));
    AppendLE32(out, uint32_t(c.bytecode.size()));
    out.insert(out.end(), c.name.begin(), c.name.end());
    out.insert(out.end(), c.bytecode.begin(), c.bytecode.end());
  }
  if (signingKey) {
    // out still ends at the last entry here, so the signed range is the one CheckHeaderAndTrust
    // verifies: everything before the signature.
    const auto sig = SignEd25519(*signingKey, out.data(), out.size());
    if (!sig) return {};
    out.insert(out.end(), sig->begin(), sig->end());
  }
  // A key that is present but empty still wraps the pack; only nullopt leaves it plain.
  if (xxteaKey) return ProtectBuffer(out.data(), out.size(), *xxteaKey);
  return out;
}

bool CompileLuaChunk(std::string_view source, const std::string& chunkName, std::string& bytecode,
                     std::string& error) {
  bytecode.clear();
  lua_State* L = luaL_newstate();
  if (!L) {
    error = "cannot create a Lua state";
    return false;
  }
  bool ok = luaL_loadbufferx(L, source.data(), source.size(), chunkName.c_str(), "t") == LUA_OK;
  if (!ok) {
    // The message belongs to the Lua state and is copied before lua_close frees it. lua_tostring
    // gives null for an error value that is neither a string nor a number.
    const char* msg = lua_tostring(L, -1);
    error = msg ? msg : "unknown compile error";
  } else if (lua_dump(L, DumpWriter, &bytecode, 0) != 0) {
    error = "lua_dump failed";
    ok = false;
  }
  lua_close(L);
  // A dump that failed midway may have left some bytes behind.
  if (!ok) bytecode.clear();
  return ok;
}

std::optional<std::string> ModuleNameForPath(std::string_view path) {
  constexpr std::string_view kSuffix = ".lua";
  if (path.size() <= kSuffix.size() || !path.ends_with(kSuffix)) return std::nullopt;
  path.remove_suffix(kSuffix.size());
  std::string name;
  size_t start = 0;
  while (start <= path.size()) {
    // For the last segment find returns npos, clamped here to the path's end; start then passes
    // the end and the loop stops. "a/b.lua" is cut to "a/b", gives segment "a" with start 2, then
    // "b" with start 4, and so the name "a.b".
    const size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, slash - start);
    // An empty segment comes from a leading, doubled or trailing slash.
    if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
    if (!name.empty()) name.push_back('.');
    name.append(segment);
    start = slash + 1;
  }
  if (!IsValidName(name)) return std::nullopt;
  return name;
}

}  // namespace native
