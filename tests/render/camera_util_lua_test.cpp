// Scripts using and misusing the camera utilities, the camera components and the physics and
// cube-map exports: two results from WorldToUIPoint, raycasts from the screen and into tables
// filled in place, the rig hooks with Lua callbacks (also failing and replaced ones), hotfix
// slots, and wrong arguments.
#include "app/exports/AllExports.h"
#include "core/CoreHooks.h"
#include "engine/Physics.h"
#include "engine/Screen.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "render/CameraComponents.h"
#include "render/CameraUtil.h"
#include "render_fixture.h"
#include "resources/PublicUtil.h"

namespace rendertest {
namespace {

// Runs Lua chunks against the exported camera, physics and cube-map API and checks the results
// mostly with asserts inside the scripts. A failed assert or a rejected argument leaves Run as a
// C++ exception, so a plain Run call also serves as a check. The tests alternate chunks with
// engine steps, because rig callbacks and cube rendering happen only inside a frame. Each test
// gets its own Lua environment, but the camera utilities, screen ratios, hooks and hotfix slots
// are static and have to be put back after each test.
class CameraUtilLuaTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    CameraUtil::ResetForTests();
    // The scripts rely on this size: (540, 1170) is its centre, and 1080 / 2340 = 0.4615 is narrow
    // enough that a field of view of 40 is returned unchanged.
    engine::Screen::SetSize(1080, 2340);
    // This supplies the rig the scripts reach through CameraManager.instance. Without a rig,
    // RayCast returns 0 and virtualCameraFov reads 60.
    CoreHooks::ComposeStartScene();
    env = std::make_unique<luabind::Env>();
    RegisterAllExports(env->registry());
  }
  void TearDown() override {
    // The utilities, the engine and the hooks are reset while the Lua environment still exists,
    // because callbacks handed to InitVistrail are Lua functions that belong to it.
    CameraUtil::ResetForTests();
    engine::Engine::ResetForTests();
    CoreHooks::ResetForTests();
    // This has to come before the reset below, which leaves env null.
    env->SetIgnoreDelegateRef(true);
    env.reset();
    // Slots are static, so a replacement such as the RayCast that returns 7 would otherwise carry
    // over into later tests.
    HotfixSlotBase::ClearAll();
    // The first test's script sets the width ratio to 0.5, which would halve the UI width in
    // whatever runs next.
    PublicUtil::screenWidthRatio = PublicUtil::screenHeightRatio = 1;
    RenderTest::TearDown();
  }
  // Locals end with their chunk, but globals stay in env, so a later Run can read counters that an
  // earlier one set.
  void Run(const std::string& code) { env->DoString(code, "camera_util_test"); }
  std::unique_ptr<luabind::Env> env;
};

TEST_F(CameraUtilLuaTest, ScriptsProjectCastAndHookTheRig) {
  // The UI is 1080 x 0.5 = 540 wide and 2340 x 1 high, so a point straight ahead lands at (270,
  // 1170), while one behind the camera gives 9999999 twice. The unit boxes at z = 5 and 10 sit on
  // layers 8 and 9. The nearer face is at 4.5, and the hit distance plus the near plane gives that
  // value. Mask 1 << 9 leaves only Box2. The table has three entries for two hits, so its third
  // keeps no collider.
  Run(R"lua(
    local C, M = QelGame.CameraUtil, QelGame.CameraManager.instance
    local cam = M.sceneCamera
    QelGame.PublicUtil.screenWidthRatio = 0.5
    C.CacheFullScreen(cam)
    assert(C.uiWidth == 540 and C.uiHeight == 2340 and C.uiOffsetX == 0)
    local x, y = C.WorldToUIPoint(0, 0, 10)
    assert(math.abs(x - 270) < 1e-3 and math.abs(y - 1170) < 1e-3)
    x, y = C.WorldToUIPoint(0, 0, -10)
    assert(x == 9999999 and y == 9999999)
    C.CacheRect(1, 2, 3, 4)
    assert(C.uiOffsetY == 2 and C.uiHeight == 4)
    C.uiWidth = 10
    assert(C.uiWidth == 10)
    assert(C.s_DefaultFovFactor > 1.09 and C.s_FovFactor > 1.09)

    -- Two boxes on the screen centre's ray, one on layer 9.
    for i = 1, 2 do
      local go = Engine.GameObject("Box" .. i)
      go.transform.position = Engine.Vector3(0, 0, 5 * i)
      go.layer = 8 + i - 1
      local box = go:AddComponent(Engine.BoxCollider)
      assert(box.size.x == 1 and box.enabled and not box.isTrigger)
    end
    assert(C.RayCast(540, 1170, -1) == 2)
    local objs, hits = C.hitGameObjects, C.hitInfos
    assert(objs[1].name == "Box1" and objs[2].name == "Box2" and objs[3] == nil)
    assert(hits[1].gameObject.name == "Box1" and math.abs(hits[1].distance + cam.nearClipPlane - 4.5) < 1e-4)  -- from the near plane
    assert(hits[2].collider.gameObject.name == "Box2" and hits[2].transform.name == "Box2")
    assert(C.RayCast(540, 1170, 1 << 9) == 1 and C.hitGameObjects[1].name == "Box2")
    assert(C.RayCast(0, 0, -1) == 0)

    -- The engine's query fills a script's table in place.
    local ray = cam:ScreenPointToRay(Engine.Vector3(540, 1170, 0))
    local buf = {Engine.RaycastHit(), Engine.RaycastHit(), Engine.RaycastHit()}
    assert(Engine.Physics.RaycastNonAlloc(ray, buf, 100, -1) == 2)
    assert(buf[1].gameObject.name == "Box1" and buf[3].collider == nil)
    local ok, hit = Engine.Physics.Raycast({origin = Engine.Vector3(0, 0, 0), direction = Engine.Vector3(0, 0, 1)}, 100, -1)
    assert(ok and hit.gameObject.name == "Box1")
    Engine.Physics.Simulate(0.02)
    assert(Engine.Physics.simulationSteps == 1)
    local sp = cam:WorldToScreenPoint(Engine.Vector3(0, 0, 10))
    assert(math.abs(sp.x - 540) < 1e-3 and math.abs(sp.z - 10) < 1e-3)

    -- Rig hooks with Lua callbacks.
    updates, cuts = 0, 0
    C.InitVistrail(function() updates = updates + 1 end, function() cuts = cuts + 1 end)
    assert(C.virtualCameraFov == 60)
    C.virtualCameraFov = 45
    assert(C.virtualCameraFov == 45)
    C.SetVirtualCameraParams(30, 0.1, 500, false, Engine.Vector2(36, 24), Engine.Vector2(0, 0))
    C.isRenderIntoTexture = true
    assert(C.isRenderIntoTexture)
    assert(C.CaclFOVByScreenRatio(40) == 40)
  )lua");
  // The brain's first state counts as a cut and is followed by an update, so this one step takes
  // both globals from 0 to 1.
  engine::Engine::Step(0.1f);
  // InitVistrail replaces the callbacks of the earlier call, so the counting functions are no
  // longer run after this chunk.
  Run(R"lua(
    assert(updates == 1 and cuts == 1)
    -- A failing callback is raised into the brain's update, which the engine logs.
    QelGame.CameraUtil.InitVistrail(function() error("boom") end, nil)
    QelGame.CameraUtil.virtualCameraFov = 20
  )lua");
  {
    // The capture must exist before the steps, since the error is raised inside them. It also
    // shows that the error ends in the log and does not leave Step, which would fail the test.
    engine::Debug::Capture log;
    engine::Engine::Step(0.1f);
    engine::Engine::Step(0.1f);
    EXPECT_TRUE(log.Contains(engine::LogType::Exception, "boom")) << log.lines().size();
  }
  // The events are cleared from C++ and then again from the script, so clearing twice must be
  // harmless, as must hooking up with no callbacks at all.
  CoreHooks::clearVistrail();
  Run(R"lua(
    QelGame.CameraUtil.ClearVistrail()
    QelGame.CameraUtil.InitVistrail(nil, nil)
  )lua");
  // Nothing is asserted here: the frame passes if the hooks without callbacks raise nothing.
  engine::Engine::Step(0.1f);
}

TEST_F(CameraUtilLuaTest, TheComponentsAndTheirSlotsAreReachable) {
  // Setting targetCamera while no holder is known makes the attachment look it up. The average
  // cost starts at 0.01f, slightly below 0.01 as a Lua number, hence the bound 0.0099.
  // SetPreferredFramesPerSecond does nothing by itself, so wanted == 50 proves the slot ran. Slots
  // of instance methods receive self first, those of static functions only the arguments, and two
  // returned values become two results: (1, 2, 3) gives 1 x 2 = 2 and 2 x 3 = 6.
  Run(R"lua(
    local go = Engine.GameObject("Rigged")
    local att = go:AddComponent(QelGame.CameraAttachmentNew)
    local target = Engine.GameObject("Target").transform
    target.position = Engine.Vector3(1, 2, 3)
    att.targetCamera = target
    assert(att.cameraHolder == QelGame.CameraManager.instance.sceneCameraHolder)
    att.updateWorldPos = true
    att:__DoUpdate()
    assert(att.cameraHolder.position.y == 2)
    att:SetPause(true)
    att:ForceUpdate()
    att:RevertSettings()
    att:InitVars()

    local mover = go:AddComponent(QelGame.SceneCameraMover)
    mover:SetPosition(Engine.Vector3(4, 5, 6))
    mover:SetPosition(7, 8, 9)
    assert(go.transform.position.x == 7 and mover.cachedTransform == go.transform)

    local fps = go:AddComponent(QelGame.FPSController)
    assert(QelGame.FPSController.instance == fps and fps.avgCostTime > 0.0099)
    fps.isFPS30 = false
    wanted = nil
    QelGame.FPSController.__Hotfix0_SetPreferredFramesPerSecond = function(self, n) wanted = n end
    fps:SetPreferredFramesPerSecond(50)
    assert(wanted == 50)

    local env = go:AddComponent(QelGame.EnvCubemap)
    assert(env.cubemap == nil)

    -- A slot with a double underscore in its operation's name.
    QelGame.CameraAttachmentNew.__Hotfix0___DoUpdate = function(self) replaced = true end
    att:__DoUpdate()
    assert(replaced)
    QelGame.CameraUtil.__Hotfix0_WorldToUIPoint = function(x, y, z) return x * 2, y * 3 end
    local a, b = QelGame.CameraUtil.WorldToUIPoint(1, 2, 3)
    assert(a == 2 and b == 6)
    QelGame.CameraUtil.__Hotfix0_RayCast = function() return 7 end
    assert(QelGame.CameraUtil.RayCast(0, 0, 0) == 7)
  )lua");
  // The cube map was still nil in the chunk above. This single frame creates and renders it, so
  // each further step here would raise the expected count of 1.
  engine::Engine::Step(0.1f);
  // The object is found again by name because the local go ended with the earlier chunk.
  Run(R"lua(
    local env = Engine.GameObject.Find("Rigged"):GetComponent(QelGame.EnvCubemap)
    assert(env.cubemap.width == 128 and env.cubemap:renderCount(0) == 1)
  )lua");
}

TEST_F(CameraUtilLuaTest, WrongArgumentsRaiseAndDestroyedObjectsReadAsMissing) {
  // Each snippet is run separately, so one error cannot hide the next. They cover wrong types, a
  // fractional layer mask, a missing fourth argument and a ray table whose origin is a number. The
  // last one raises because a cube of size 0 comes back as nil, which has no methods.
  for (const char* code : {
           "QelGame.CameraUtil.WorldToUIPoint('a', 2, 3)",
           "QelGame.CameraUtil.RayCast(nil, 1, 1)",
           "QelGame.CameraUtil.RayCast(1, 1, 1.5)",
           "QelGame.CameraUtil.CacheRect(1, 2, 3)",
           "QelGame.CameraUtil.InitVistrail(1, 2)",
           "QelGame.CameraUtil.SetVirtualCameraParams(1, 2, 3, true, 5, 6)",
           "Engine.Physics.RaycastNonAlloc(Engine.Ray(Engine.Vector3(0,0,0), Engine.Vector3(0,0,1)), nil, 1, 1)",
           "Engine.Physics.RaycastNonAlloc({origin = 1}, {}, 1, 1)",
           "Engine.Cubemap(0, 4, false):RenderToCubemap()",
       }) {
    SCOPED_TRACE(code);
    EXPECT_THROW(Run(code), std::exception);
  }
  // In contrast to the snippets above, nil or destroyed objects are accepted here: the calls do
  // nothing or return false. This test places no colliders, so the thousand casts must add up to
  // 0.
  Run(R"lua(
    local C = QelGame.CameraUtil
    C.CacheMatrix(nil)
    C.CacheFullScreen(nil)
    C.SetUIPosition3D(nil, 1, 2, 3)
    local cam = Engine.GameObject("Gone"):AddComponent(Engine.Camera)
    Engine.Object.DestroyImmediate(cam)
    C.CacheMatrix(cam)
    assert(Engine.Cubemap(0, 4, false) == nil)
    local cube = Engine.Cubemap(8, 4, false)
    Engine.Object.DestroyImmediate(cube)
    local c2 = Engine.GameObject("Live"):AddComponent(Engine.Camera)
    assert(c2:RenderToCubemap(cube) == false)
    local n = 0
    for i = 1, 1000 do n = n + C.RayCast(540, 1170, -1) end
    assert(n == 0)
  )lua");
}

}  // namespace
}  // namespace rendertest
