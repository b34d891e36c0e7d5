/*
 * Checks how Lua bytecode packs are written and read back, and which trust settings, pack names,
 * keys and damage make the reader refuse them. Source is compiled to bytecode and added to a
 * LuaPackWriter, whose Write gives the pack's bytes; ReadLuaPack then fills a chunk list and
 * returns a code. What a read accepts also depends on the static PackSettings, so tests set these
 * before reading and the fixture resets them around each test. The last tests cover module names,
 * compile errors and Ed25519 signing without the fixture.
 */
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <string>

#include "native/LuaPack.h"
#include "native/PackSettings.h"
#include "native/ProtectedBuffer.h"
#include "native/Signing.h"

using namespace native;

namespace {

// EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns void.
// After a failed compile the test goes on with whatever is in code. The "=" makes Lua use "test"
// verbatim as the chunk's source name.
std::string Compile(std::string_view source) {
  std::string code, error;
  EXPECT_TRUE(CompileLuaChunk(source, "=test", code, error)) << error;
  return code;
}

class FormatsLuaPack : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are static and outlive a test, so they are reset here as well as in TearDown;
    // otherwise a key or the unsigned switch could leak from one test into the next.
    PackSettings::Reset();
    keys_ = *GenerateEd25519KeyPair();
    writer_.AddChunk("Main", Compile("return 40 + 2"));
    writer_.AddChunk("ui.login.View", Compile("return 'view'"));
  }
  void TearDown() override { PackSettings::Reset(); }

  // Takes the XXTEA key before the pack name, while ReadLuaPack takes the name first. Both are
  // string views, so swapping them would still compile.
  int Read(const std::vector<uint8_t>& pack, std::vector<LuaChunk>& out, std::string_view xxtea = "",
           std::string_view name = "s1.txt") {
    return ReadLuaPack(pack.data(), pack.size(), name, xxtea, out);
  }

  Ed25519KeyPair keys_;
  LuaPackWriter writer_;
};

// Loads a chunk in a fresh state and returns the integer or string it yields, as text.
std::string RunChunk(const LuaChunk& chunk) {
  // No standard libraries are opened, so a chunk run here can use only the core language.
  lua_State* L = luaL_newstate();
  std::string result = "<error>";
  // Mode "b" makes Lua refuse source text. lua_pcall runs only if the load succeeded, and a
  // failure of either leaves "<error>" as the result. The string is copied out before lua_close,
  // which frees Lua's own copy.
  if (luaL_loadbufferx(L, chunk.bytecode.data(), chunk.bytecode.size(), chunk.name.c_str(), "b") == LUA_OK &&
      lua_pcall(L, 0, 1, 0) == LUA_OK)
    result = lua_tostring(L, -1);
  lua_close(L);
  return result;
}

}  // namespace

TEST_F(FormatsLuaPack, SignedPackReadsBackUnderItsKey) {
  PackSettings::SetPublicKey(keys_.publicKey);
  // Both forms are read with the key "k", so this also shows that passing an XXTEA key does no
  // harm when the pack is not wrapped. Chunks come back in the order in which SetUp added them.
  for (bool wrap : {false, true}) {
    const auto pack = wrap ? writer_.Write("s1.txt", keys_.privateKey, "k") : writer_.Write("s1.txt", keys_.privateKey);
    std::vector<LuaChunk> chunks;
    ASSERT_EQ(Read(pack, chunks, "k"), kPackOk) << wrap;
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].name, "Main");
    EXPECT_EQ(RunChunk(chunks[0]), "42");
    EXPECT_EQ(chunks[1].name, "ui.login.View");
    EXPECT_EQ(RunChunk(chunks[1]), "view");
  }
}

TEST_F(FormatsLuaPack, TrustSettingsDecideWhatLoads) {
  const auto other = *GenerateEd25519KeyPair();
  const auto signedPack = writer_.Write("s1.txt", keys_.privateKey);
  const auto unsignedPack = writer_.Write("s1.txt", std::nullopt);
  struct Case {
    const char* what;
    std::optional<Ed25519PublicKey> key;
    bool allowUnsigned;
    int signedCode, unsignedCode;
  };
  // A configured key is decisive for signed packs: a signature that does not match it is refused
  // even when unsigned packs are allowed. With no key, a signed pack loads only in the development
  // setting. Unsigned packs depend on the switch alone, whatever the key.
  const Case cases[] = {
      {"defaults", std::nullopt, false, kPackNoPublicKey, kPackUnsigned},
      {"right key", keys_.publicKey, false, kPackOk, kPackUnsigned},
      {"other key", other.publicKey, false, kPackBadSignature, kPackUnsigned},
      {"development, no key", std::nullopt, true, kPackOk, kPackOk},
      {"development, other key", other.publicKey, true, kPackBadSignature, kPackOk},
  };
  for (const Case& c : cases) {
    PackSettings::Reset();
    if (c.key) PackSettings::SetPublicKey(*c.key);
    PackSettings::SetAllowUnsignedPacks(c.allowUnsigned);
    std::vector<LuaChunk> chunks;
    EXPECT_EQ(Read(signedPack, chunks), c.signedCode) << c.what;
    EXPECT_EQ(Read(unsignedPack, chunks), c.unsignedCode) << c.what;
    // Both reads share one list, so this describes the second. In the "right key" case the signed
    // read has just filled the list, and the refused unsigned read must empty it again.
    EXPECT_EQ(chunks.empty(), c.unsignedCode != kPackOk) << c.what;
  }
}

TEST_F(FormatsLuaPack, ProtectedPackNeedsItsXxteaKey) {
  PackSettings::SetPublicKey(keys_.publicKey);
  const auto pack = writer_.Write("s1.txt", keys_.privateKey, "outer");
  std::vector<LuaChunk> chunks;
  // The unwrapping step's own code comes through ReadLuaPack unchanged, so callers must expect
  // kProtect codes as well as kPack codes.
  EXPECT_EQ(Read(pack, chunks, ""), kProtectWrongKey);
  EXPECT_TRUE(chunks.empty());
}

TEST_F(FormatsLuaPack, SignatureCoversEveryByte) {
  PackSettings::SetPublicKey(keys_.publicKey);
  const auto good = writer_.Write("s1.txt", keys_.privateKey);
  for (size_t i = 0; i < good.size(); ++i) {
    auto d = good;
    d[i] ^= 0x01;
    std::vector<LuaChunk> chunks;
    // The exact code is left open because it depends on where the flipped bit lies: in the magic,
    // a length, the signed content or the signature, for example.
    EXPECT_NE(Read(d, chunks), kPackOk) << "byte " << i;
    EXPECT_TRUE(chunks.empty());
  }
}

TEST_F(FormatsLuaPack, APackIsTakenOnlyUnderTheNameItWasSignedFor) {
  PackSettings::SetPublicKey(keys_.publicKey);
  const auto pack = writer_.Write("u1.txt", keys_.privateKey);
  std::vector<LuaChunk> chunks;
  EXPECT_EQ(Read(pack, chunks, "", "u1.txt"), kPackOk);
  EXPECT_EQ(Read(pack, chunks, "", "s1.txt"), kPackWrongName);  // an older u1.txt standing in for s1.txt
  // The first read filled this list, so an empty one shows that a refused read also drops earlier
  // results.
  EXPECT_TRUE(chunks.empty());
  // Names are compared exactly; one trailing space is enough to make them differ.
  EXPECT_EQ(Read(pack, chunks, "", "u1.txt "), kPackWrongName);
  // The name check does not depend on a signature: an unsigned pack that the settings allow must
  // still carry the requested name.
  PackSettings::SetAllowUnsignedPacks(true);
  EXPECT_EQ(Read(writer_.Write("u8.txt", std::nullopt), chunks, "", "u9.txt"), kPackWrongName);
  // The writer refuses a pack name that could not be read back.
  EXPECT_TRUE(writer_.Write("", keys_.privateKey).empty());
  EXPECT_TRUE(writer_.Write(std::string(256, 'p'), keys_.privateKey).empty());
  EXPECT_TRUE(writer_.Write("a\nb", keys_.privateKey).empty());
}

TEST_F(FormatsLuaPack, HostileUnsignedPacksAreRefusedSafely) {
  PackSettings::SetAllowUnsignedPacks(true);  // reach the chunk parser without a signature
  const auto good = writer_.Write("s1.txt", std::nullopt);
  // Applies one change to a fresh copy of the good pack, so that cases cannot affect each other.
  auto with = [&](auto change) {
    auto d = good;
    change(d);
    return d;
  };
  // Writes v with its low byte first, as the pack stores its numbers: 1000 is 0x3E8 and becomes E8
  // 03 00 00.
  auto store32 = [](std::vector<uint8_t>& d, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = uint8_t(v >> (8 * i));
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int code;
  };
  // Offsets used below: version at 4, flags at 6, chunk count at 8, pack name length at 12 and the
  // name itself at 16. The first entry, at 22, has a 2-byte name length, a 4-byte bytecode size at
  // 24, the name "Main" at 28 and its bytecode from 32. If the layout changes, these must change
  // with it. A count of 1 is malformed because the second chunk's bytes are then left over, just
  // like the trailing byte. The huge bytecode size would wrap to a small number if an offset were
  // added to it in 32 bits.
  const Case cases[] = {
      {"empty", {}, kPackMalformed},
      {"header cut", {good.begin(), good.begin() + 10}, kPackMalformed},
      {"body cut", {good.begin(), good.end() - 1}, kPackMalformed},
      {"trailing byte", with([](auto& d) { d.push_back(0); }), kPackMalformed},
      {"bad magic", with([](auto& d) { d[1] = 'X'; }), kPackMalformed},
      {"version 1", with([](auto& d) { d[4] = 1; }), kPackBadVersion},
      {"version 3", with([](auto& d) { d[4] = 3; }), kPackBadVersion},
      {"no pack name", with([](auto& d) { d[12] = 0; }), kPackMalformed},
      {"pack name beyond bytes", with([](auto& d) { d[12] = 0xff; d[13] = 0xff; }), kPackMalformed},
      {"control character in pack name", with([](auto& d) { d[16] = '\t'; }), kPackMalformed},
      {"unknown flag", with([](auto& d) { d[6] = 4; }), kPackBadVersion},
      {"huge chunk count", with([&](auto& d) { store32(d, 8, 0xFFFFFFFFu); }), kPackTooLarge},
      {"count beyond bytes", with([&](auto& d) { store32(d, 8, 1000); }), kPackMalformed},
      {"count one short", with([&](auto& d) { store32(d, 8, 1); }), kPackMalformed},
      // The entries start after the 16-byte header and the 6-byte pack name "s1.txt".
      {"huge bytecode size", with([&](auto& d) { store32(d, 22 + 2, 0xFFFFFFF0u); }), kPackMalformed},
      {"empty name", with([](auto& d) { d[22] = 0; d[23] = 0; }), kPackMalformed},
      {"not bytecode", with([](auto& d) { d[22 + 6 + 4] = 'x'; }), kPackBadChunk},
      {"control character in name", with([](auto& d) { d[22 + 6] = '\n'; }), kPackMalformed},
  };
  for (const Case& c : cases) {
    // Starts with a stale entry, so the check for an empty list fails if the reader returns early
    // without clearing it.
    std::vector<LuaChunk> chunks{{"stale", "x"}};
    EXPECT_EQ(Read(c.data, chunks), c.code) << c.what;
    EXPECT_TRUE(chunks.empty()) << c.what;
  }
}

TEST_F(FormatsLuaPack, WriterRefusesBadChunks) {
  LuaPackWriter w;
  EXPECT_TRUE(w.AddChunk("a", Compile("return 1")));
  // The name decides, not the content: a second "a" is refused although its bytecode differs. The
  // final count of 1 shows that refused chunks leave nothing behind.
  EXPECT_FALSE(w.AddChunk("a", Compile("return 2")));
  EXPECT_FALSE(w.AddChunk("", Compile("return 1")));
  EXPECT_FALSE(w.AddChunk(std::string(256, 'n'), Compile("return 1")));
  EXPECT_FALSE(w.AddChunk("src", "return 1"));  // source text, not bytecode
  EXPECT_EQ(w.ChunkCount(), 1u);
}

// Slashes become dots and the .lua ending is dropped. A path gives no name if it has another
// ending, a ".." part or an empty part, as in "a//b.lua", "/abs.lua" and plain ".lua".
TEST(FormatsLuaPackNames, ModuleNameFromRelativePath) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"Main.lua", "Main"},
      {"ui/login/View.lua", "ui.login.View"},
      {"Main.txt", std::nullopt},
      {".lua", std::nullopt},
      {"a//b.lua", std::nullopt},
      {"../b.lua", std::nullopt},
      {"/abs.lua", std::nullopt},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(ModuleNameForPath(path), name) << path;
}

TEST(FormatsLuaPackNames, CompileErrorIsReported) {
  std::string code, error;
  EXPECT_FALSE(CompileLuaChunk("x = ", "@bad.lua", code, error));
  EXPECT_NE(error.find("bad.lua:1"), std::string::npos) << error;
  EXPECT_TRUE(code.empty());
}

TEST(FormatsSigning, SignVerifyAndKeyText) {
  const auto keys = *GenerateEd25519KeyPair();
  EXPECT_EQ(DeriveEd25519PublicKey(keys.privateKey), keys.publicKey);
  const uint8_t msg[] = {1, 2, 3};
  const auto sig = *SignEd25519(keys.privateKey, msg, sizeof msg);
  EXPECT_TRUE(VerifyEd25519(keys.publicKey, msg, sizeof msg, sig));
  // The same signature over just the first two bytes must fail, so the message length counts too.
  EXPECT_FALSE(VerifyEd25519(keys.publicKey, msg, 2, sig));
  // Whitespace around the text is ignored, but a 32-byte key needs exactly 64 hex digits: 63 are
  // too few, and "g" as the 64th is no digit.
  EXPECT_EQ(KeyFromHex(" " + KeyToHex(keys.publicKey) + "\n"), keys.publicKey);
  EXPECT_EQ(KeyFromHex(std::string(63, 'a')), std::nullopt);
  EXPECT_EQ(KeyFromHex(std::string(63, 'a') + "g"), std::nullopt);
}

TEST(FormatsSigning, Rfc8032TestVector1) {
  // RFC 8032, section 7.1, TEST 1 (empty message).
  const auto priv = *KeyFromHex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60");
  const auto pub = *KeyFromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  EXPECT_EQ(DeriveEd25519PublicKey(priv), pub);
  // Ed25519 signatures are deterministic, so the result can be compared with fixed text. The 64
  // bytes are split because KeyToHex is given 32-byte arrays.
  const auto sig = *SignEd25519(priv, nullptr, 0);
  std::array<uint8_t, 32> r{}, s{};
  std::copy(sig.begin(), sig.begin() + 32, r.begin());
  std::copy(sig.begin() + 32, sig.end(), s.begin());
  EXPECT_EQ(KeyToHex(r), "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155");
  EXPECT_EQ(KeyToHex(s), "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
  EXPECT_TRUE(VerifyEd25519(pub, nullptr, 0, sig));
}
