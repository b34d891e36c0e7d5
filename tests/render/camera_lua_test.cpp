// Scripts using and misusing the camera exports: the rig's manager, engine cameras and their
// events, the rig's brain, virtual cameras and lens records, GL and QualitySettings.
#include "app/exports/AllExports.h"
#include "core/CoreHooks.h"
#include "engine/Camera.h"
#include "engine/Screen.h"
#include "engine/rig/CameraBrain.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "render/CameraManager.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

// Fixture with the start scene's camera rig live and a fresh Lua environment that sees the
// exports. Tests alternate script chunks with Frame(): a chunk installs callbacks or misuses the
// API, the frame runs them on the native side, and the next chunk or the journal checks the
// result.
class CameraLuaTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // Set before the rig is composed. The scripts expect a camera without a target to report this
    // size, 1080 by 2340 pixels.
    engine::Screen::SetSize(1080, 2340);
    CoreHooks::ComposeStartScene();
    env = std::make_unique<luabind::Env>();
    // Must precede the first Run, since the chunks look up QelGame, Engine and Rig as soon as they
    // start.
    RegisterAllExports(env->registry());
  }
  // Tears down in dependency order: native holders of Lua functions first, then the environment
  // those functions live in, then the base fixture.
  void TearDown() override {
    // What holds Lua functions (the cameras' events, the brain's listeners and map) goes first.
    engine::Engine::ResetForTests();
    CoreHooks::ResetForTests();
    env->SetIgnoreDelegateRef(true);
    // Destroyed here and not left to the member's destructor, which would run only after
    // RenderTest::TearDown.
    env.reset();
    HotfixSlotBase::ClearAll();
    RenderTest::TearDown();
  }
  // Chunks share one environment, so names assigned without local (prerender, updates, cuts,
  // selfRender, kept) carry over to the next Run, while locals such as M and brain must be fetched
  // again.
  void Run(const std::string& code) { env->DoString(code, "camera_test"); }
  std::unique_ptr<luabind::Env> env;
};

TEST_F(CameraLuaTest, ScriptsReachTheRigCamerasAndTheBrain) {
  // Target sizes are traced through pixelWidth and pixelHeight: a 200 x 100 texture gives 200, its
  // bare buffers still give 100 although targetTexture reads nil, and clearing the target returns
  // to the screen's 2340. The "Hero" layer is bit 8 of the mask. The calls with a nil camera or
  // parent must not raise. A last field of view of -1 marks a brain that has pushed no lens yet,
  // so its first update counts as a change. The edited lens is assigned back to vcam.lens before
  // it is read again.
  Run(R"lua(
    local M = QelGame.CameraManager.instance
    assert(M and M.sceneCamera.name == "SceneCamera" and M.sceneCameraHolder.name == "SceneCameraHolder")
    assert(M.shadowCameraL2a.orthographic and M.modelShadowTemplate.name == "ModelShadowTemplate")
    assert(Engine.Camera.main == M.sceneCamera and Engine.Camera.allCamerasCount == 2)
    local cam = M.sceneCamera
    assert(cam.depth == 0 and cam.pixelWidth == 1080 and cam.clearFlags == Engine.CameraClearFlags.SolidColor)
    local rt = Engine.RenderTexture(200, 100, 24)
    cam.targetTexture = rt
    assert(cam.pixelWidth == 200 and cam.targetTexture == rt)
    cam:SetTargetBuffers(rt.colorBuffer, rt.depthBuffer)
    assert(cam.targetTexture == nil and cam.pixelHeight == 100)
    cam.targetTexture = nil
    assert(cam.pixelHeight == 2340)
    local p = cam.projectionMatrix
    cam.projectionMatrix = Engine.Matrix4x4.identity
    assert(cam.projectionMatrix == Engine.Matrix4x4.identity)
    cam:ResetProjectionMatrix()
    assert(cam.projectionMatrix == p)
    assert(Engine.GL.GetGPUProjectionMatrix(p, true) == p)  -- a GL device
    Engine.GL.invertCulling = true
    Engine.GL.invertCulling = false
    Engine.QualitySettings.antiAliasing = 4
    assert(Engine.QualitySettings.antiAliasing == 4)

    prerender = {}
    Engine.Camera.onPreCull = function(c) prerender[#prerender + 1] = c.name end
    M:AddCommandBufferOnMain(Engine.CameraEvent.AfterSkybox, Engine.CommandBuffer("LuaBuffer"))
    M:SetCameraCullMask(cam, "Hero", false)
    assert(cam.cullingMask & (1 << 8) == 0)
    M:SetCameraCullMask(nil, "Hero", true)
    M:HangCameras(nil)
    assert(cam.transform.parent == nil)
    M:UnhangCameras()
    assert(cam.transform.parent == M.sceneCameraHolder)

    local brain = M.gameObject.transform:Find("SceneCameraGroup"):GetComponent(Rig.CameraBrain)
    assert(brain and #brain.cameras == 3 and brain.cameras[1] == cam)
    assert(brain.cameraLastSettings.fieldOfView == -1)
    brain.defaultBlend = Rig.BlendDefinition(Rig.BlendDefinition.Style.Cut, 0)
    assert(brain.defaultBlend.style == Rig.BlendDefinition.Style.Cut)
    Rig.CameraBrain.CaclFOVByScreenRatio = function(f) return f + 1 end
    updates = 0
    brain.cameraUpdatedEvent:RemoveAllListeners()
    brain.cameraUpdatedEvent:AddListener(function(b) updates = updates + 1; assert(b == brain) end)
    cuts = 0
    brain.cameraCutEvent:AddListener(function() cuts = cuts + 1 end)
    local vcam = M.sceneCameraHolder:GetComponent(Rig.VirtualCamera)
    vcam.priority = 0
    local lens = vcam.lens
    lens.fieldOfView = 30
    lens.modeOverride = Rig.LensSettings.OverrideModes.Perspective
    vcam.lens = lens
    assert(vcam.lens.fieldOfView == 30 and not vcam.lens.IsOrthographic)
    assert(Rig.CameraBrain.hasInvVPMatrix and not Rig.CameraBrain.isRenderIntoTexture)
    assert(Rig.CameraBrain.InvVPMatrix == Engine.Shader.PropertyToID("_InvVPMatrix"))
    assert(Rig.CameraBrain.Compare(Rig.LensSettings(), Rig.LensSettings.Default))
    assert(not Rig.CameraBrain.Compare(Rig.LensSettings(), lens))
  )lua");
  // The only frame of this test, so a callback that fires once per update leaves a count of
  // exactly 1.
  Frame();
  // The lens value 30 passes through the script's map, f + 1, and reaches the cameras as 31. The
  // depth camera gets it too because it is in the brain's list, although it does not render and so
  // is absent from prerender. The first virtual camera to go live counts as a cut.
  Run(R"lua(
    local M = QelGame.CameraManager.instance
    assert(updates == 1 and cuts == 1)
    assert(M.sceneCamera.fieldOfView == 31 and M.depthCamera.fieldOfView == 31)
    local brain = M.gameObject.transform:Find("SceneCameraGroup"):GetComponent(Rig.CameraBrain)
    assert(brain.activeVirtualCamera == M.sceneCameraHolder:GetComponent(Rig.VirtualCamera))
    assert(#prerender == 2 and prerender[1] == "SceneCamera" and prerender[2] == "UICamera", #prerender)
  )lua");
  // The "setting" prefix is a negative check: the culling and antialiasing writes made before the
  // frame must leave no line here.
  EXPECT_THAT(Lines({"execute", "setting"}),
              ElementsAre("execute 'LuaBuffer' at AfterSkybox"));
  EXPECT_EQ(Rec().errorCount(), 0);
}

// Two rounds: first callbacks that raise and arguments of the wrong type, then a destroyed scene
// camera and a camera that renders itself from its own pre-cull.
TEST_F(CameraLuaTest, FailingCallbacksKeptCamerasAndWrongArgumentsDoNotBreakTheFrame) {
  // Opened before the script so that it also catches what the callbacks log during the frame.
  engine::Debug::Capture capture;
  // Methods go to pcall with the object passed explicitly, while assignments need a wrapping
  // function. The number 5 must be rejected as a layer name, although Lua's own string conversion
  // would accept it. selfRender is left global for the handler installed by the next chunk.
  Run(R"lua(
    local M = QelGame.CameraManager.instance
    Rig.CameraBrain.CaclFOVByScreenRatio = function() error("map failed") end
    Engine.Camera.onPreCull = function(c) if c.name == "SceneCamera" then error("precull failed") end end
    local cam = M.sceneCamera
    assert(not pcall(function() cam.cullingMask = "all" end))
    assert(not pcall(M.SetCameraCullMask, M, cam, 5, false))
    assert(not pcall(M.HangeCameraTo, M, "camera", nil))
    assert(not pcall(cam.AddCommandBuffer, cam, Engine.CameraEvent.AfterSkybox, "buffer"))
    cam:AddCommandBuffer(Engine.CameraEvent.AfterSkybox, nil)  -- ignored
    assert(cam.commandBufferCount == 0)
    assert(not pcall(Rig.CameraBrain.Compare, nil, Rig.LensSettings()))
    local brain = M.gameObject.transform:Find("SceneCameraGroup"):GetComponent(Rig.CameraBrain)
    assert(not pcall(function() brain.cameraCutEvent:AddListener(42) end))
    brain.cameras = {}  -- allowed: no inverse view-projection is published then
    -- A camera rendering itself from its own pre-cull is refused, not recursed.
    local ui = M.uiCamera
    selfRender = ui
  )lua");
  Frame();
  // Errors raised in Lua callbacks end up in the log as exceptions and do not escape Frame(). The
  // map is expected to run even though the brain's camera list is empty.
  EXPECT_TRUE(capture.Contains(engine::LogType::Exception, "map failed"));
  EXPECT_TRUE(capture.Contains(engine::LogType::Exception, "precull failed"));
  // The frame went on: both cameras rendered, nothing was published without cameras.
  EXPECT_THAT(Lines({"render", "global matrix"}),
              ElementsAre("render 'SceneCamera' into screen", "render 'UICamera' into screen"));

  // Assigning onPreCull replaces the handler that raised. The global kept still refers to the
  // destroyed camera: the manager's field reads nil, and using the old reference raises a Lua
  // error. Adding a buffer without a scene camera must be harmless, and hanging has only the blur
  // camera left to move.
  Run(R"lua(
    Engine.Camera.onPreCull = function(c) if c == selfRender then assert(not c:Render()) end end
    local M = QelGame.CameraManager.instance
    kept = M.sceneCamera
    Engine.Object.DestroyImmediate(kept)
    assert(M.sceneCamera == nil and not M:IsSceneCameraActiveInHierarchy())
    assert(not pcall(function() return kept:Render() end))
    M:AddCommandBufferOnMain(Engine.CameraEvent.AfterSkybox, Engine.CommandBuffer("Nowhere"))
    M:SwitchToBlurCamera(true)
    M:HangCameras(M.sceneCameraMover)
  )lua");
  // Makes the count of 1 below belong to the second frame alone.
  Rec().ClearErrors();
  Frame();
  // The blur camera takes the destroyed scene camera's place, and the UI camera appears once
  // because its nested Render call was turned down.
  EXPECT_THAT(Lines({"render"}), ElementsAre("render 'BlurCamera' into screen", "render 'UICamera' into screen"));
  // An ASSERT, since the next line indexes the first error and needs it to exist.
  ASSERT_EQ(Rec().errorCount(), 1);
  EXPECT_THAT(Rec().errors()[0], HasSubstr("camera 'UICamera' is already rendering"));
}

}  // namespace
}  // namespace rendertest
