// Scripts using and misusing the painting and scene exports: a brush driven from Lua, its
// read-only canvas, hotfix slots filled from Lua, the container scene and SceneUtil.
#include "LuaChunk.h"
#include "app/exports/AllExports.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "render/BrushPaint.h"
#include "render/Eraser.h"
#include "render/OptimizedSceneContainer.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

// One test may run several chunks in the same environment. What a later chunk needs, such as
// `brush`, `card` or `eraser`, is therefore a Lua global in the earlier one, not a local.
class PaintLuaTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    OptimizedSceneContainer::ResetForTests();
    env = std::make_unique<luabind::Env>();
    RegisterAllExports(env->registry());
  }
  // Runs in the reverse order of SetUp, with the base fixture last.
  void TearDown() override {
    engine::Engine::ResetForTests();  // components first, while their slots may still call Lua
    OptimizedSceneContainer::ResetForTests();
    env->SetIgnoreDelegateRef(true);
    env.reset();
    // Slots belong to the exported classes, not to an environment. A test may leave some filled,
    // as the constructor slot is in SlotsFilledFromLuaReplaceTheBodies, and without this they
    // would carry over into the next test.
    HotfixSlotBase::ClearAll();
    RenderTest::TearDown();
  }
  // Runs the chunk; false (with the error in `error`) when it raised.
  bool Run(const std::string& code) { return luatest::RunChunk(*env, code, "paint_test", error); }
  std::unique_ptr<luabind::Env> env;
  // Holds the message of a chunk that raised; tests print it on an unexpected failure or search it
  // for the expected text.
  std::string error;
};

// The three dabs between (4, 4) and (30, 4) fit a step of one brush size, 8: they fall at x = 12,
// 20 and 28, and the next, 36, would lie past the end. ReleaseTouch ends the stroke before the
// clear.
TEST_F(PaintLuaTest, AScriptPaintsAStrokeAndCannotReplaceTheCanvas) {
  Register({BrushPaint::kShaderName});
  ASSERT_TRUE(Run(R"lua(
    local go = Engine.GameObject("Canvas")
    brush = go:AddComponent(QelGame.BrushPaint)
    assert(brush.renderTex == nil)
    brush:SetPaintSize(128, 64)
    local canvas = brush.renderTex
    assert(canvas.name == "BrushPainter" and canvas.width == 128 and canvas.height == 64)
    brush:SetBrushSize(8, true)
    brush:SetColor(1, 0, 0, 1, true)
    brush:SetBrushBound(40, true)
    brush:LerpPaint(4, 4)
    brush:LerpPaint(30, 4)
    brush:ReleaseTouch()
    brush:ClearTexture(0, 0, 0, 0)
    assert(not pcall(function() brush.renderTex = nil end))
    assert(brush.renderTex == canvas)
    assert(brush.Paint == nil)  -- not exported
  )lua")) << error;
  // 1 + 1 + 3 dabs of the stroke, one of the clear.
  EXPECT_EQ(Lines({"blit"}).size(), 6u);
  EXPECT_THAT(Lines({"blit"})[0], HasSubstr("-> 'BrushPainter' with"));
  // The one temporary still held is the canvas itself; it must stay until the component is
  // destroyed.
  EXPECT_EQ(engine::RenderTexture::heldTemporaryCount(), 1);
  // Misuse: wrong types and counts raise; nothing is painted by them.
  for (const char* bad : {"brush:LerpPaint('a', 1)", "brush:SetPaintSize(1.5, 2)", "brush:SetColor(1, 2)",
                          "brush.LerpPaint(nil, 1, 2)", "QelGame.BrushPaint.LerpPaint(Engine.GameObject('x'), 1, 2)"})
    EXPECT_FALSE(Run(bad)) << bad;
  EXPECT_EQ(Lines({"blit"}).size(), 6u);
  ASSERT_TRUE(Run("Engine.Object.Destroy(brush.gameObject)"));
  // Destruction is carried out by the frame, so the canvas is checked for release only after it.
  Frame();
  EXPECT_EQ(engine::RenderTexture::heldTemporaryCount(), 0);
  EXPECT_FALSE(Run("return brush.renderTex"));  // a kept component is destroyed
  EXPECT_THAT(error, HasSubstr("attempt to use a destroyed QelGame.BrushPaint"));
}

// Paint is not callable from Lua, yet its slot can be filled, and LerpPaint then calls the Lua
// function for each dab. With a brush of 10, moving from x = 5 to 30 gives the end point first and
// then the steps between, 15 and 25; this order is part of what is checked.
TEST_F(PaintLuaTest, SlotsFilledFromLuaReplaceTheBodies) {
  Register({BrushPaint::kShaderName});
  ASSERT_TRUE(Run(R"lua(
    points = {}
    QelGame.BrushPaint.__Hotfix0_Paint = function(self, p) points[#points + 1] = string.format("%g,%g", p.x, p.y) end
    QelGame.BrushPaint._c__Hotfix0_ctor = function(self) made = (made or 0) + 1 end
    local brush = Engine.GameObject("B"):AddComponent(QelGame.BrushPaint)
    brush:SetPaintSize(50, 50)
    brush:SetBrushSize(10, true)
    brush:LerpPaint(5, 5)
    brush:LerpPaint(30, 5)
    assert(table.concat(points, " ") == "5,5 30,5 15,5 25,5", table.concat(points, " "))
    assert(made == 1)
    QelGame.SceneUtil.__Hotfix0_TestShadowShaderInEditor = function(go) tested = go.name end
    QelGame.SceneUtil.TestShadowShaderInEditor(Engine.GameObject("Probe"))
    assert(tested == "Probe")
    QelGame.BrushPaint.__Hotfix0_Paint = nil
  )lua")) << error;
  // The Lua function only notes the points, so no blit at all shows that the original body did not
  // run as well.
  EXPECT_TRUE(Lines({"blit"}).empty());
}

TEST_F(PaintLuaTest, TheContainerSceneAndItsRootAsScriptsSeeThem) {
  // The callback builds the scene's content on each load, so a second load makes a new MaskRoot.
  // The script relies on this to tell a reload from a kept root: same name, different object.
  // Registration has to come before LoadDefault, which loads the scene by this name.
  engine::SceneManager::RegisterScene("SceneWithShadowMask", [] { engine::GameObject::Create("MaskRoot"); });
  ASSERT_TRUE(Run(R"lua(
    local C = QelGame.OptimizedSceneContainer
    assert(C.SceneWithShadowMask == "SceneWithShadowMask")
    assert(C.root == nil and not C.scene:IsValid())
    C.LoadDefault()
    assert(C.root.name == "MaskRoot" and C.scene.name == "SceneWithShadowMask")
    assert(C.scene == Engine.SceneManager.GetActiveScene() and C.scene.rootCount == 1)
    assert(not pcall(function() C.root = Engine.GameObject("Other") end))
    QelGame.SceneUtil.SetSceneRootsActive(C.scene, false)
    assert(not C.root.activeSelf)
    QelGame.SceneUtil.SetSceneRootsActive(Engine.Scene(), true)  -- invalid: nothing
    QelGame.SceneUtil.SetSceneRootsActive(C.scene, true)
    assert(C.root.activeSelf)
    assert(not pcall(QelGame.SceneUtil.SetSceneRootsActive, "SceneWithShadowMask", true))
    -- the listener can be told of any scene; others are ignored
    local before = C.root
    C.OnSceneWithShadowMaskLoaded(Engine.SceneManager.GetSceneAt(0), Engine.LoadSceneMode.Additive)
    assert(C.root == before)
    C.__Hotfix0_get_root = function() return nil end
    C.LoadDefault(false)  -- reads the root through its slot: loads again
    C.__Hotfix0_get_root = nil
    assert(C.root ~= before and C.root.name == "MaskRoot")
  )lua")) << error;
}

// The paint area is 128 wide and the texture 64, so input (20, 40) to (40, 40) erases along
// texture row 20 from x = 10 to x = 20, and pixel (15, 20) lies in the middle of it. Progress is
// the erased pixels over 64 x 64 = 4096; as that is a power of two the fraction is exact and can
// be compared with ==. While the Erase slot is filled, dabs are counted but progress stays at 92
// pixels.
TEST_F(PaintLuaTest, AScriptScratchesACardAndReadsTheErasedFraction) {
  // Has to exist before the script runs, as it collects the messages logged from then on.
  engine::Debug::Capture log;
  ASSERT_TRUE(Run(R"lua(
    local tex = Engine.Texture2D(64, 64)
    local white = {}
    for i = 1, 64 * 64 do white[i] = Engine.Color.white end
    tex:SetPixels(white)
    tex:Apply()
    local material = Engine.Material(Engine.Shader.Find("Card"))
    material.mainTexture = tex
    card = Engine.GameObject("Card")
    card:AddComponent(Engine.MeshRenderer).sharedMaterial = material
    eraser = Engine.GameObject("Eraser"):AddComponent(QelGame.Eraser)
    assert(eraser:GetProgress() == 0)
    eraser:SetTargetGO(card)
    eraser:SetPaintSize(128, 128)  -- input pixels are half texture pixels
    eraser:SetBrushSize(3, 3)
    eraser:SmothErase(20, 40)
    eraser:SmothErase(40, 40)
    assert(eraser:GetProgress() == 92 / 4096, eraser:GetProgress())
    assert(material.mainTexture == tex)  -- the renderer's own instance took the copy
    assert(card:GetComponent(Engine.MeshRenderer).sharedMaterial.mainTexture:GetPixel(15, 20).a == 0)
    QelGame.Eraser.s_BLUR_RANGE = 2
    assert(QelGame.Eraser.s_BLUR_RANGE == 2)
    QelGame.Eraser.s_BLUR_RANGE = 0
    dabs = 0
    QelGame.Eraser.__Hotfix0_Erase = function(self, x, y, record) dabs = dabs + 1 end
    eraser:SmothErase(50, 40)
    QelGame.Eraser.__Hotfix0_Erase = nil
    assert(dabs == 5 and eraser:GetProgress() == 92 / 4096)
    assert(eraser.Erase == nil)  -- not exported
  )lua")) << error;
  EXPECT_TRUE(log.Contains(engine::LogType::Log, "贴图：name=, width=64, heigth=64, colors=4096"));
  // Misuse raises and erases nothing.
  for (const char* bad : {"eraser:SmothErase('a', 1)", "eraser:SetBrushSize(1, 1.5)", "eraser:SetTarget(card)",
                          "eraser.SmothErase(nil, 1, 2)", "QelGame.Eraser.s_BLUR_RANGE = 'x'",
                          "QelGame.Eraser.GetProgress(Engine.GameObject('x'))"})
    EXPECT_FALSE(Run(bad)) << bad;
  // Uses the globals left by the first chunk. The progress must still be 92 pixels after the
  // misuse above, and falls to 0 once there is no target.
  ASSERT_TRUE(Run(R"lua(
    assert(eraser:GetProgress() == 92 / 4096)
    eraser:SetTarget(nil)
    assert(eraser:GetProgress() == 0)
    eraser:SetTargetGO(nil)
    Engine.Object.Destroy(eraser.gameObject)
  )lua")) << error;
  // Lets the destruction take place while the Lua environment still exists.
  Frame();
}

}  // namespace
}  // namespace rendertest
