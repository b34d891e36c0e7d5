// The engine's asset exports as scripts use and misuse them.
#include <gtest/gtest.h>

#include "engine/Bundle.h"
#include "engine/BundleFormat.h"
#include "engine/Engine.h"
#include "luabind/Env.h"
#include "luabind/engine/EngineExports.h"

namespace {

// Runs Lua chunks against the engine's asset exports, with the checks written as Lua asserts
// inside the chunks. Each test starts from a reset engine and a new environment that has the
// engine exports registered. Where a test needs binary input, C++ builds it and hands it over as a
// Lua global before the chunk runs. Expected failures are held inside the script, by pcall or a
// comparison with nil.
class AssetLuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    env = std::make_unique<luabind::Env>();
    luabind::RegisterEngineExports(env->registry());
  }
  // The environment goes before the engine is reset, so whatever Lua still holds is let go while
  // the engine's state is in place.
  void TearDown() override {
    env.reset();
    engine::Engine::ResetForTests();
  }
  void Run(const std::string& code) { env->DoString(code, "assets_test"); }
  void SetBytes(const char* name, const std::vector<std::uint8_t>& b) {
    // The explicit length keeps zero bytes in the data, and Lua makes its own copy, so the vector
    // need not outlive the call.
    lua_pushlstring(env->L(), reinterpret_cast<const char*>(b.data()), b.size());
    lua_setglobal(env->L(), name);
  }
  std::unique_ptr<luabind::Env> env;
};

TEST_F(AssetLuaTest, TexturesEncodeDecodeAndRefuseBadInput) {
  // Loading the 4x2 PNG into a 2x2 texture must resize it. Once destroyed, the texture reads as
  // nil through the sprite, while using the old reference itself raises an error.
  Run(R"(
    local t = Engine.Texture2D(4, 2)
    t:SetPixel(1, 1, Engine.Color(1, 0, 0, 1))
    local png = t:EncodeToPNG()
    assert(type(png) == "string" and #png > 8)
    local u = Engine.Texture2D(2, 2)
    assert(u:LoadImage(png))
    assert(u.width == 4 and u.height == 2)
    assert(u:GetPixel(1, 1).r == 1)
    assert(not u:LoadImage("not an image"))
    assert(Engine.Texture2D(-1, 5) == nil)
    assert(Engine.Sprite.Create(nil, Engine.Rect(0, 0, 1, 1), Engine.Vector2(0, 0)) == nil)
    local s = Engine.Sprite.Create(u, Engine.Rect(0, 0, 2, 2), Engine.Vector2(0.5, 0.5))
    assert(s.texture == u)
    local ok = pcall(function() u:SetPixel("x", 1, nil) end)
    assert(not ok)
    Engine.Object.DestroyImmediate(u)
    assert(s.texture == nil)
    ok = pcall(function() return u.width end)
    assert(not ok)  -- a destroyed texture is refused as self
  )");
}

TEST_F(AssetLuaTest, BundlesLoadAssetsByTypeAndForgetThemOnUnload) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  // Both assets are named "cfg", so the script expects one distinct name but two loaded assets,
  // and the requested type decides which one it gets.
  ASSERT_TRUE(engine::WriteBundle(R"({"name": "ui", "assets": [
      {"type": "TextAsset", "name": "cfg", "text": "a=1"},
      {"type": "Material", "name": "cfg", "vectors": {"_Color": [0, 1, 0, 1]}}]})",
                                  nullptr, bytes, error))
      << error;
  SetBytes("bundleBytes", bytes);
  // Unload(true) must also invalidate the text asset loaded earlier, although a local still refers
  // to it.
  Run(R"(
    local b = Engine.AssetBundle.LoadFromMemory(bundleBytes)
    assert(b and b.name == "ui")
    local names = b:GetAllAssetNames()
    assert(#names == 1 and names[1] == "cfg")
    assert(b:LoadAsset("cfg", Engine.TextAsset).text == "a=1")
    assert(b:LoadAsset("cfg", Engine.Material).color.g == 1)
    assert(b:LoadAsset("cfg", "Material") == b:LoadAsset("cfg", Engine.Material))
    assert(#b:LoadAllAssets(nil) == 2)
    assert(b:LoadAsset("none") == nil)
    assert(not pcall(function() return b:LoadAsset(nil) end))
    local text = b:LoadAsset("cfg", Engine.TextAsset)
    b:Unload(true)
    assert(#Engine.AssetBundle.GetAllLoadedAssetBundles() == 0)
    assert(not pcall(function() return b:LoadAsset("cfg") end))
    assert(not pcall(function() return text.text end))
    assert(Engine.AssetBundle.LoadFromMemory("junk") == nil)
    local r = Engine.AssetBundle.LoadFromMemoryAsync(bundleBytes)
    assert(r.assetBundle ~= nil and r.isDone)
  )");
}

TEST_F(AssetLuaTest, MaterialsAndShadersTakeIdsOrNames) {
  // 0.25 is exact in binary, so the equality holds even through single precision; 0.1 would not
  // survive that.
  Run(R"(
    local m = Engine.Material(nil)
    assert(m.shader == nil)
    local id = Engine.Shader.PropertyToID("_Gloss")
    m:SetFloat(id, 0.25)
    assert(m:GetFloat("_Gloss") == 0.25)
    m:SetColor("_Color", Engine.Color(0, 0, 1, 1))
    assert(m.color.b == 1)
    assert(m:HasProperty("_Gloss") and not m:HasProperty("_None"))
    local copy = Engine.Material(m)
    assert(copy:GetFloat(id) == 0.25)
    Engine.Shader.EnableKeyword("____QEL_SHADOW_OFF")
    assert(Engine.Shader.IsKeywordEnabled("____QEL_SHADOW_OFF"))
    assert(Engine.Shader.Find("missing") == nil)
  )");
}

}  // namespace
