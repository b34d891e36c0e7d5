// Scripts using and misusing the map exports: lightmap slots and containers, areas with a Lua
// callback, group names and batching, map groups.
#include "app/exports/AllExports.h"
#include "engine/Lightmaps.h"
#include "luabind/Env.h"
#include "render/GrassSystem.h"
#include "render/MapObstacleAutoHide.h"
#include "render/MultiLightmapManager.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

// Runs Lua scripts against the exported map classes. The checks are mostly Lua asserts inside the
// script text, and C++ reads back only what must have reached native statics. Each test has its
// own Env, so script globals do not carry over.
class MapLuaTest : public RenderTest {
 protected:
  // The manager is reset before the scripts run because slots are handed out from the lowest free
  // one: a slot left taken by an earlier test would shift every index the scripts assert.
  void SetUp() override {
    RenderTest::SetUp();
    MultiLightmapManager::ResetForTests();
    env = std::make_unique<luabind::Env>();
    RegisterAllExports(env->registry());
  }
  void TearDown() override {
    // The env goes first, while the engine objects its scripts created still have their fixture;
    // the base TearDown comes last, mirroring SetUp. The flag has to be set before the reset, as
    // it belongs to the env being destroyed.
    env->SetIgnoreDelegateRef(true);
    env.reset();
    HotfixSlotBase::ClearAll();
    MultiLightmapManager::ResetForTests();
    // These classes keep settings in statics that outlast a test. The grass script leaves
    // MaxCullingDistance at 30, fadeDuration at 0.25 and frameLimit at 4, while its own first
    // asserts expect 60, 0.5 and 8.
    GrassSystem::ResetForTests();
    MapObstacleAutoHide::ResetForTests();
    MapObstacleAutoHideManager::ResetForTests();
    RenderTest::TearDown();
  }
  // Calls within one test share the env, so a later script would see the globals of an earlier one
  // but not its locals.
  void Run(const std::string& code) { env->DoString(code, "map_test"); }
  std::unique_ptr<luabind::Env> env;
};

// Map 1001 takes slots 0 to 2 for its three lightmaps, so its index 3 gives -1. Map 2002 is not
// set up yet, and index 1 gives 4, the second free slot; its real setup with one lightmap then
// takes 3. After OnDestroy frees 1001's slots, index 0 gives 0 again, now as a forecast. With 2002
// cleaned too, 3003 gets slots 0 and 1, which the group part relies on.
TEST_F(MapLuaTest, ScriptsShareLightmapSlotsAndMapGroupsRemapTheirRenderers) {
  // One entry for each of the manager's eight slots. They can stay blank, as the script checks
  // indices and not textures.
  engine::LightmapSettings::set_lightmaps(std::vector<engine::LightmapData>(8));
  // Must exist before the script runs, which looks the shader up by name to build its material.
  auto scene = MakeShader("Qel/Scene");
  // The group child is switched off while its list is filled, because activating it is what
  // applies the list; the map id comes from its parent's name, "3003_props". Apply without a map
  // writes the index as it is (5), while Apply("3003") translates it through that map's slots: 5
  // lies beyond its two lightmaps and gives -1, 1 gives slot 1.
  Run(R"lua(
    local M = QelGame.MultiLightmapManager
    assert(M.instance == M.instance)
    assert(M.GetMapIdByName("1001_main") == "1001" and M.GetMapIdByName("2002") == "2002")
    assert(M.instance.GetEmptyIndex == nil and M.instance.SetEmptyIndex == nil)
    local root = Engine.GameObject("1001_main")
    local c = root:AddComponent(QelGame.LightmapTexturesContainer)
    assert(c.autoApply == true and #c.datas == 0)
    local D = QelGame.LightmapTexturesContainer.Data
    local d = D()
    d.lightmapColor = Engine.Texture2D(2, 2)
    c.datas = {d, D(), D()}
    c:Apply(true, false)
    assert(M.instance:GetLightMapIndex("1001", 2) == 2 and M.instance:GetLightMapIndex("1001", 3) == -1)
    assert(M.instance:GetLightMapIndex("2002", 1) == 4)
    M.instance:Setup("2002", {D()}, false, false)
    assert(M.instance:GetLightMapIndex("2002", 0) == 3)
    c:OnDestroy()
    assert(M.instance:GetLightMapIndex("1001", 0) == 0)  -- free again: what it would get now
    M.instance:Clean("2002")
    M.instance:Clean("nothing")
    local ok = pcall(M.instance.Setup, M.instance, "x", nil, true, true)
    assert(not ok)

    M.instance:Setup("3003", {D(), D()}, true, true)
    local parent = Engine.GameObject("3003_props")
    local child = Engine.GameObject("Group0")
    child:SetActive(false)
    child.transform:SetParent(parent.transform, false)
    local info = child:AddComponent(QelGame.MapGroupRuntimeInfo)
    local r = Engine.GameObject("rock"):AddComponent(Engine.MeshRenderer)
    local S = QelGame.MapGroupRuntimeInfo.LightmapInfoSimple
    local L = QelGame.MapGroupRuntimeInfo.LightmapInfo
    local simple = S()
    simple.renderer = r
    simple.lightmapIndex = 1
    info.lightmapInfoSimples = {simple}
    assert(#info.lightmapInfos == 0 and #info.materialInfos == 0 and #info.gpuSkinnings == 0)
    child:SetActive(true)
    assert(r.lightmapIndex == 1, r.lightmapIndex)
    local l = L()
    l.renderer = r
    l.lightmapIndex = 5
    l.lightmapScaleOffset = Engine.Vector4(2, 2, 0, 0)
    l:Apply()
    assert(r.lightmapIndex == 5 and r.lightmapScaleOffset.x == 2)
    l:Apply("3003")
    assert(r.lightmapIndex == -1)
    info.lightmapInfoSimples[1]:Apply("3003")
    assert(r.lightmapIndex == 1)
    local mi = QelGame.MapGroupRuntimeInfo.MaterialInfo()
    mi.material = Engine.Material(Engine.Shader.Find("Qel/Scene"))
    mi.emissionColorMuls = {Engine.Color(1, 0, 0, 1)}
    mi:Apply()
    assert(#mi.mainColors == 1 and mi.material:GetInt("_MainColorArray_Num") == 1)
    local p = QelGame.MapGroupRuntimeInfo.AnyMaterialParams()
    p.material = mi.material
    p.uniformName = "_Wind"
    p.uniformValue = {Engine.Vector4(1, 2, 3, 4)}
    p:Apply()
    assert(mi.material:GetInt("_Wind_Num") == 1)
    p.material = nil
    p:Apply()
  )lua");
}

// Both areas are centred on the origin with unit scale. The point (0.45, 0.45) is within 0.5 on
// each axis, so the square (7) holds it, but 0.45² + 0.45² = 0.405 exceeds 0.25, so the circle (8)
// does not. At the origin both match, and both are still reported although the first callback
// empties areaList: one entry seen before plus two makes three.
TEST_F(MapLuaTest, AreasCallBackIntoLuaAndBatchesCountTheirMeshes) {
  // ContainsPoint with a vector returns the position as a second result, whereas the form with two
  // numbers gives just the verdict. The batch counts are both 0 because "Areas" carries no mesh.
  Run(R"lua(
    local A = QelGame.MapAreaInfo
    assert(A.HALF_SIZE == 0.5)
    local a = A()
    assert(a.groupId == -1 and a.isCircle == false)
    a.m00, a.m22, a.groupId = 1, 1, 7
    local inside, pos = a:ContainsPoint(Engine.Vector3(0.5, 3, 0.5))
    assert(inside == true and pos.y == 3)
    assert(a:ContainsPoint(0.6, 0) == false)
    local b = A()
    b.m00, b.m22, b.isCircle, b.groupId = 1, 1, true, 8
    local go = Engine.GameObject("Areas")
    local c = go:AddComponent(QelGame.MapAreaContainer)
    c:ForeachVisibleArea(Engine.Vector3(0, 0, 0), function() error("no areas yet") end)
    c.areaList = {a, b}
    local seen = {}
    c:ForeachVisibleArea(Engine.Vector3(0.45, 0, 0.45), function(area) seen[#seen + 1] = area.groupId end)
    assert(#seen == 1 and seen[1] == 7)
    -- The callback may change the list it is called for; an error in it reaches the caller.
    c:ForeachVisibleArea(Engine.Vector3(0, 0, 0), function(area) c.areaList = {} seen[#seen + 1] = area.groupId end)
    assert(#seen == 3 and #c.areaList == 0)
    c.areaList = {a}
    local ok, err = pcall(c.ForeachVisibleArea, c, Engine.Vector3(0, 0, 0), function() error("boom") end)
    assert(not ok and tostring(err):find("boom"))
    assert(pcall(c.ForeachVisibleArea, c, Engine.Vector3(0, 0, 0), nil))

    local N = QelGame.MapGroupNames
    assert(N.BaseInfo == "BaseInfo" and N.RuntimeBatchStay == "RuntimeBatchStay" and N.GetGroupName(2) == "Group2")
    local finder = go:AddComponent(QelGame.MapSubGroupsFinder)
    finder.keys = {1, 2}
    finder.values = {go}
    assert(#finder.keys == 2 and finder.values[1] == go)

    local B = QelGame.RuntimeBatch
    assert(B.Combine(nil) == nil)
    local batch = B.Combine(go)
    assert(batch.successMeshCount == 0 and batch.failedMeshCount == 0)
    batch:Clear()
  )lua");
}

// Static settings can be read and written while instance is still nil. The wall gets its renderer
// and material before the obstacle component, since adding that builds the groups at once: one
// renderer gives one group with two new materials, which DoFadeInOut(true) puts on the renderer.
TEST_F(MapLuaTest, ScriptsSetUpGrassAndMapObjects) {
  auto shader = MakeShader("Qel/Grass");
  Run(R"lua(
    local S = QelGame.GrassSystem
    assert(S.MaxCullingDistance == 60 and S.MaxDisplayDistance == 60 and S.DistanceBaseToMover == true)
    assert(S.instance == nil)
    S.MaxCullingDistance = 30
    local g = QelGame.GrassGroup()
    assert(#g.colors == 0 and #g.worldMatrices == 0)
    g.colors = {Engine.Vector4(0, 1, 0, 1)}
    g.worldMatrices = {Engine.Matrix4x4.identity, Engine.Matrix4x4.identity}
    local go = Engine.GameObject("Patch")
    local d = go:AddComponent(QelGame.GrassDrawer)
    d.group = g
    d.radius = 5
    d.position = Engine.Vector3(1, 2, 3)
    d.material = Engine.Material(Engine.Shader.Find("Qel/Grass"))
    assert(d.position.z == 3 and #d.group.worldMatrices == 2 and d.isVisible == false and d.commnadAdded == false)
    d:SetDrawState(true)  -- no camera rig: stays detached
    assert(d.commnadAdded == false)
    local system = Engine.GameObject("Grass"):AddComponent(QelGame.GrassSystem)
    assert(S.instance == system)
    S.Add(d)
    S.Remove(d)
    S.Remove(nil)
    local lit = go:AddComponent(QelGame.RuntimeGrassDisplayLit)
    assert(QelGame.RuntimeGrassDisplayLit.MaxDisplayDistance == 75 and lit.culling == false)
    lit.groups = {g, QelGame.GrassGroup()}
    lit.culling = true
    assert(#lit.groups == 2)

    local a = go:AddComponent(QelGame.MapAnimator)
    assert(a.autoApply and a.castShadow and not a.applied and a.id == "")
    assert(QelGame.MapAnimator.ShadowMaskID == QelGame.MapAnimatorOptimized.ShadowMaskID)
    a.autoApply = false
    a:Apply()
    assert(a.applied)
    local o = go:AddComponent(QelGame.MapAnimatorOptimized)
    o.lightmapIndex = 4
    o.lightmapScaleOffset = Engine.Vector4(1, 1, 0, 0)
    local f = go:AddComponent(QelGame.MapFlower)
    assert(f.shadow == 1)
    local e = go:AddComponent(QelGame.MapFollowCameraEffect)
    e.distance = 4
    assert(e.cameraTransform == nil)
    local k = go:AddComponent(QelGame.MapKeepIntact)
    k.id = "well"
    assert(k.id == "well")

    local H = QelGame.MapObstacleAutoHide
    assert(H.LayerName == "LineOfSightObstacle" and #H.ArrayProperties == 8 and H.ArrayProperties[8] == "_Light2ParamsArray")
    assert(H.fadeDuration == 0.5 and math.abs(H.minAlpha - 0.2) < 1e-6)
    H.fadeDuration = 0
    H.fadeDuration = -3
    assert(H.fadeDuration == 0.5)
    H.fadeDuration = 0.25
    H.minAlpha = 0.5
    local MM = QelGame.MapObstacleAutoHideManager
    assert(MM.instance == nil and MM.enableMapObstacle and MM.frameLimit == 8)
    assert(MM.rayMaxDistance == 18 and MM.getBackDistance == 14)
    MM.frameLimit = 4
    local manager = Engine.GameObject("Obstacles"):AddComponent(MM)
    assert(MM.instance == manager)
    local wall = Engine.GameObject("Wall")
    local r = wall:AddComponent(Engine.MeshRenderer)
    r.sharedMaterial = Engine.Material(Engine.Shader.Find("Qel/Grass"))
    local o = wall:AddComponent(H)
    assert(o.customUI == nil)
    assert(#o.groups == 1 and o.groups[1].renderer == r and #o.groups[1].newMaterials == 2)
    assert(o.groups[1].sortingGroup.sortingOrder == 1000 and o.groups[1].sortingGroup.enabled == false)
    o:DoFadeInOut(true)
    assert(#r.sharedMaterials == 2 and o.groups[1].sortingGroup.enabled == true)
    MM.Remove(o)
    MM.Add(nil)
  )lua");
  // Read from C++ to show that the script's assignments reached the native statics and not just a
  // value on the Lua side.
  EXPECT_FLOAT_EQ(GrassSystem::MaxCullingDistance, 30);
  // The script's 0 and -3 were refused and left 0.5 in place; 0.25 is the last value accepted.
  EXPECT_FLOAT_EQ(MapObstacleAutoHide::fadeDuration(), 0.25f);
  // Set before the manager component was added, so this also shows that creating a manager does
  // not restore the default of 8.
  EXPECT_EQ(MapObstacleAutoHideManager::frameLimit, 4);
}

}  // namespace
}  // namespace rendertest
