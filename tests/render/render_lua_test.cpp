// Scripts using and misusing the rendering exports: the registry, command buffers and the blit
// forms, render-target identifiers, and a render context lent for one call.
#include "app/exports/AllExports.h"
#include "luabind/Convert.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "luabind/engine/RenderConvert.lua.h"
#include "render/CameraTargetStoreAction.h"
#include "render/PostProcessRenderContext.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

// Runs Lua chunks against the registered exports and checks them from both sides: asserts inside
// the script, then C++ values, the device journal and its error list. SetUp stacks a new script
// environment on the reset engine, and TearDown takes it down before the base class resets the
// engine again. Run executes a chunk; a Lua global set in one chunk stays for later chunks of the
// same test, and Global turns such a value into a C++ one. That is how a script function is called
// from C++ and how handles kept by a script are tried again after the call.
class RenderLuaTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    env = std::make_unique<luabind::Env>();
    RegisterAllExports(env->registry());
  }
  // Runs opposite to SetUp: the environment, built last, goes first, and the base class's engine
  // reset comes at the end. That reset clears the shader registry a second time, but by then no
  // Lua state is left, so callbacks still held there would be too late to release.
  void TearDown() override {
    ShaderManager::ResetForTests();  // callbacks made from Lua functions go before the environment
    env->SetIgnoreDelegateRef(true);
    env.reset();
    HotfixSlotBase::ClearAll();
    RenderTest::TearDown();
  }
  void Run(const std::string& code) { env->DoString(code, "render_test"); }
  // Pushes the global, converts the value on top of the Lua stack and pops it again, so the stack
  // height is unchanged. A failed conversion is reported with the global's name but does not stop
  // the test; a std::function that was not filled is then empty and throws when called.
  template <class F>
  F Global(const char* name) {
    lua_getglobal(env->L(), name);
    F f;
    EXPECT_TRUE(luabind::Converter<F>::Get(env->L(), -1, f)) << name;
    lua_pop(env->L(), 1);
    return f;
  }
  std::unique_ptr<luabind::Env> env;
};

// Two callbacks wait in the registry until AddAll, which runs them in the order they were added,
// so order[2] is "second". The refused AddAll(nil) comes first and must leave both inited flags
// usable for the real call. Names are static and can be read and written through the type table,
// while ShaderIDs.MainTex is nil there because the ids belong to the instance that ShaderIDs()
// returns.
TEST_F(RenderLuaTest, TheRegistryAndItsTablesAsScriptsSeeThem) {
  // Only creates the shader; it enters the registry when the script finds it by name and passes it
  // to AddAll.
  auto lit = MakeShader("Qel/Lit");
  Run(R"lua(
    local M = QelGame.ShaderManager
    assert(M.key == "1987_11_23" and #M.key == 10)
    assert(not M.hasInited and not M.hasInitGlobal and M.IsGLDeviceType)
    local ok, err = pcall(M.AddAll, nil)
    assert(not ok and tostring(err):find("shaderList"), tostring(err))
    order = {}
    M.OnInited(function() order[#order + 1] = "first" end)
    M.OnInited(function() order[#order + 1] = "second" end)
    M.AddAll({Engine.Shader.Find("Qel/Lit")})
    assert(M.hasInited and M.hasInitGlobal and #order == 2 and order[2] == "second")
    assert(M.HasShader("Qel/Lit") and M.Get("Qel/Lit").name == "Qel/Lit")
    assert(M.Get("Qel/None") == nil)
    local shared = M.GetMaterialInstance("Qel/Lit")
    assert(shared == M.GetMaterialInstance("Qel/Lit") and shared ~= M.CreateMaterial("Qel/Lit"))
    M.SetGlobalColorBlend(3)
    M.SetGlobalColor(Engine.Color(0.5, 0.5, 0.5, 0.5))
    local c = M.GetGlobalColor()
    assert(c.r == 0.5 and c.a == 0.5 and M.GetGlobalColorBlend() == 3)
    assert(M.GetRealGlobalColor().a == 1)
    assert(not pcall(M.IsTransparentModelMaterial, nil))
    assert(M.IsModelShaderName("X/Qel/Model/Y") and not M.IsModelShdaer(nil))
    assert(QelGame.ShaderName.QelBubble == "Hidden/Qel/Bubble")
    QelGame.ShaderName.QelBubble = "Hidden/Qel/Bubble2"
    assert(QelGame.ShaderIDs() and QelGame.ShaderKeywords() and QelGame.ShaderGlobalColorBlend())
    assert(QelGame.ShaderIDs.MainTex == nil and QelGame.ShaderGlobalColorBlend.Add == nil)
    M.key = "other"
  )lua");
  // The script's assignments must reach the C++ statics themselves, not a copy held in the Lua
  // tables.
  EXPECT_EQ(ShaderName::QelBubble, "Hidden/Qel/Bubble2");
  EXPECT_EQ(ShaderManager::key, "other");
  // QelBubble is a static shared by the whole test program, so the script's value is taken out
  // again here.
  ShaderName::QelBubble = "Hidden/Qel/Bubble";
}

// An empty list is enough to start the callbacks. The first one raises, the error travels out
// through AddAll to the script's pcall with its text intact, and the second is not reached, so
// calls stays 0. The script then clears the callbacks itself.
TEST_F(RenderLuaTest, AFailingInitedCallbackRaisesInTheScriptAndKeepsTheList) {
  Run(R"lua(
    calls = 0
    QelGame.ShaderManager.OnInited(function() error("boom") end)
    QelGame.ShaderManager.OnInited(function() calls = calls + 1 end)
    local ok, err = pcall(QelGame.ShaderManager.AddAll, {})
    assert(not ok and tostring(err):find("boom"), tostring(err))
    assert(calls == 0)
    QelGame.ShaderManager.ClearInitedCallbacks()
  )lua");
}

// The count of 13 fits one temporary, four commands for the clearing blit (source texture, target,
// clear, draw), three for each of the two other blits, one copy and one release. It is read after
// the refused calls, so it also shows that a refused call leaves nothing half recorded in the
// buffer.
TEST_F(RenderLuaTest, ScriptsRecordPassesWithStrictlyChosenForms) {
  // The sheet is made from the Bloom shader; the blit without a sheet draws with BlitCopy, as the
  // journal below shows.
  Register({"Hidden/Qel/BlitCopy", "Hidden/Qel/PostProcess/Bloom"});
  Run(R"lua(
    local src = Engine.RenderTexture(16, 16, 0)
    src.name = "Src"
    local dst = Engine.RenderTexture(16, 16, 24)
    dst.name = "Dst"
    Engine.Graphics.Blit(nil, src)  -- defines its contents
    local X = QelGame.CommandBufferEx
    local cmd = Engine.CommandBuffer("Script")
    local sheets = QelGame.PropertySheetFactory()
    local sheet = sheets:Get("Hidden/Qel/PostProcess/Bloom")
    assert(sheet.material.name == "PostProcess - Bloom" and sheet.properties.isEmpty)
    local tmp = Engine.Shader.PropertyToID("_Tmp")
    cmd:GetTemporaryRT(tmp, 8, 8, 0, Engine.FilterMode.Bilinear)
    X.BlitFullscreenTriangle(cmd, src, tmp, sheet, 0, true)                                  -- bool: clear
    X.BlitFullscreenTriangle(cmd, tmp, dst, sheet, 0, Engine.RenderBufferLoadAction.Load)    -- load action
    X.BlitFullscreenTriangle(cmd, Engine.RenderTargetIdentifier(tmp), dst, false)            -- copy
    X.CopyTexture(cmd, dst, Engine.RenderTargetIdentifier(src))
    cmd:ReleaseTemporaryRT(tmp)
    -- Wrong types are refused, never taken for another form.
    assert(not pcall(X.BlitFullscreenTriangle, cmd, "src", dst, false))
    assert(not pcall(X.BlitFullscreenTriangle, cmd, nil, dst, false))
    assert(not pcall(X.BlitFullscreenTriangle, cmd, src, dst, sheet, 0.5, true))
    assert(not pcall(X.BlitFullscreenTriangle, cmd, src, dst, sheet, 0, "yes"))
    assert(not pcall(X.SetRenderTargetWithLoadStoreAction, cmd, src, 1.5, 0))
    assert(cmd.commandCount == 13, cmd.commandCount)
    Engine.Graphics.ExecuteCommandBuffer(cmd)
    local id = Engine.RenderTargetIdentifier(tmp)
    assert(tostring(id) == "_Tmp" and id == Engine.RenderTargetIdentifier(tmp) and id.nameId == tmp)
    assert(Engine.RenderTargetIdentifier(0).isNone)
    assert(tostring(Engine.RenderTargetIdentifier.FromBuiltin(Engine.BuiltinRenderTextureType.CameraTarget)) == "camera")
  )lua");
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
  // The target lines tell the overloads apart: true gives DontCare because the clear replaces the
  // old contents, the explicit load action gives Load, and the copy form gives DontCare. Texture
  // bindings and the clear are recorded too but have other prefixes, so they are not listed here.
  EXPECT_THAT(Lines({"draw", "copy", "target", "temporary", "release"}),
              ElementsAre("temporary _Tmp 8x8 ARGB32 depth0 x1 Bilinear", "target _Tmp DontCare/Store",
                          "draw 'Fullscreen Triangle' with 'PostProcess - Bloom' pass 0 into _Tmp",
                          "target 'Dst' Load/Store", "draw 'Fullscreen Triangle' with 'PostProcess - Bloom' pass 0 into 'Dst'",
                          "target 'Dst' DontCare/Store",
                          "draw 'Fullscreen Triangle' with 'Hidden/Qel/BlitCopy' pass 0 into 'Dst'",
                          "copy 'Dst' -> 'Src'", "release _Tmp"));
}

TEST_F(RenderLuaTest, AContextLentForOneCallCannotBeKeptNorCanItsBuffers) {
  // What the chain does: it owns its context and buffers and lends the context to a script step.
  PostProcessRenderContext chain;
  chain.commandAfterEverything = std::make_shared<engine::CommandBuffer>("MainCameraCommand(AfterEverything)");
  chain.propertySheets = std::make_shared<PropertySheetFactory>();
  // The destination stays unset, so the script's swap can be seen from C++: afterwards the source
  // is none and the destination is _Source.
  chain.source = engine::RenderTargetIdentifier(Id("_Source"));
  chain.width = 640;
  // The step stores the context, its buffer and its sheets in globals for the second chunk. Even
  // during the call, moving the lent buffer into a context owned by the script is refused, since
  // that would be another way to keep it.
  Run(R"lua(
    function step(ctx)
      keptCtx, keptCmd, keptSheets = ctx, ctx.command, ctx.propertySheets
      assert(ctx.width == 640 and ctx.commandAfterEverything.name == "MainCameraCommand(AfterEverything)")
      ctx.command:ClearRenderTarget(true, true, Engine.Color(0, 0, 0, 0))
      ctx.source, ctx.destination = ctx.destination, ctx.source  -- the steps' swap
      assert(not pcall(function() own = QelGame.PostProcessRenderContext(); own.command = ctx.command end))
    end
  )lua");
  auto step = Global<std::function<void(PostProcessRenderContext*)>>("step");
  step(&chain);
  // One command proves that ctx.command was the chain's own buffer. The same count at the end of
  // the test shows that the later clear through the kept handle recorded nothing.
  EXPECT_EQ(chain.commandAfterEverything->commandCount(), 1u);
  EXPECT_EQ(chain.destination, engine::RenderTargetIdentifier(Id("_Source")));
  EXPECT_TRUE(chain.source.isNone());
  // After the call, what was kept is refused; the chain is untouched.
  Run(R"lua(
    local ok, err = pcall(function() return keptCtx.width end)
    assert(not ok and tostring(err):find("lent"), tostring(err))
    assert(not pcall(function() keptCmd:ClearRenderTarget(true, true, Engine.Color(0, 0, 0, 0)) end))
    assert(not pcall(function() return keptSheets:Get("Hidden/Qel/BlitCopy") end))
    -- A context the script makes is its own: its buffers can be kept.
    local mine = QelGame.PostProcessRenderContext()
    assert(mine.width == 0 and mine.source.isNone and mine.destination.isNone and mine.command == nil)
    mine.command = Engine.CommandBuffer("Mine")
    keptOwn = mine.command
    mine.delayReleaseNameIDList:Add(7)
    assert(mine.delayReleaseNameIDList.Count == 1)
  )lua");
  // A chunk of its own, where the local context is out of scope: the buffer must be reachable
  // through the global alone.
  Run("assert(keptOwn.name == 'Mine')");
  EXPECT_EQ(chain.commandAfterEverything->commandCount(), 1u);
}

// Misuse is caught at different moments. Nine colour targets are refused while recording, so the
// count stays 0; 5000 instances are still recorded as one draw with a logged limit; a missing
// material, a bad temporary, a destroyed texture and a released buffer show up as device errors.
TEST_F(RenderLuaTest, MisusedBuffersAndCallbacksFailWithoutCrashing) {
  engine::Debug::Capture capture;
  Run(R"lua(
    local cmd = Engine.CommandBuffer()
    local nine = {}
    for i = 1, 9 do nine[i] = Engine.RenderTexture(4, 4, 0) end
    cmd:SetRenderTarget(nine, nine[1])      -- too many colours: refused
    assert(cmd.commandCount == 0)
    local many = {}
    for i = 1, 5000 do many[i] = Engine.Matrix4x4.identity end
    local mesh = QelGame.CommandBufferEx.fullscreenTriangle
    cmd:DrawMeshInstanced(mesh, 0, nil, 0, many, 5000)
    assert(cmd.commandCount == 1)
    cmd:GetTemporaryRT(0, 4, 4)
    cmd:SetRenderTarget(Engine.RenderTargetIdentifier(12345))
    local gone = Engine.RenderTexture(4, 4, 0)
    Engine.Object.DestroyImmediate(gone)
    cmd:Blit(gone, Engine.RenderTexture(4, 4, 0))
    Engine.Graphics.ExecuteCommandBuffer(cmd)
    cmd:Release()
    cmd:Clear()
    Engine.Graphics.ExecuteCommandBuffer(cmd)
    assert(not pcall(Engine.Graphics.ExecuteCommandBuffer, nil))
    local go = Engine.GameObject("Cam")
    local action = QelGame.CameraTargetStoreAction.GetOrCreate(go)
    action.custom = function() error("custom failed") end
  )lua");
  EXPECT_GE(Rec().errorCount(), 5);
  EXPECT_TRUE(capture.Contains(engine::LogType::Error, "at most 1023 are drawn"));
  EXPECT_TRUE(capture.Contains(engine::LogType::Error, "9 colour targets"));
  // These five go to the device's own error list, unlike the two messages above, which are read
  // from the engine log. The text is matched in part, so the order and the number of repeats are
  // free.
  for (const char* error : {"draws 'Fullscreen Triangle' with no material", "GetTemporaryRT under property id 0",
                            "no temporary is held under", "destroyed", "released command buffer"}) {
    bool found = false;
    for (const auto& e : Rec().errors()) found = found || e.find(error) != std::string::npos;
    EXPECT_TRUE(found) << error;
  }
  // The script's object is found by name, and its Lua callback is then called from C++ with no
  // pcall around it, so the error must arrive as a C++ exception.
  auto action = engine::GameObject::Find("Cam")->GetComponent<CameraTargetStoreAction>();
  ASSERT_TRUE(action);
  EXPECT_THROW(action->OnPostRender(), luabind::LuaException);
}

}  // namespace
}  // namespace rendertest
