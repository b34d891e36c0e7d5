// The map environment: what Apply publishes for fresh, changed and partial maps, the light
// directions, the skybox step, the preview key frame, copies, and scripts using the exports.
#include "app/exports/AllExports.h"
#include "engine/GameObject.h"
#include "engine/RenderSettings.h"
#include "foundation/EditorEnvironment.h"
#include "luabind/Env.h"
#include "render/MapRootInfo.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

using engine::Color;
using engine::Shader;
using engine::Vector3;
using engine::Vector4;

// Builds maps in a test scene, edits their records and checks what then reaches the global shader
// values and the render settings. A test usually creates a map, changes fields, calls Apply and
// reads the result back by shader name through Vec and Float. Nothing is returned by Apply, so
// those globals are the only link between the two halves. They also keep earlier values, which is
// why several tests plant a marker value first: if it survives, nothing was written. The key frame
// test goes through Frame instead, and the script test makes the same edits from Lua.
class MapEnvironmentTest : public RenderTest {
 protected:
  // The art editor flag and the map state are static and would outlive the test, so both are reset
  // here. A flag left on would stop the next test's map from publishing _GlobalLightDirection.
  void TearDown() override {
    EditorEnvironment::Zero();
    MapRootInfo::ResetForTests();
    RenderTest::TearDown();
  }
  // Every call makes a new object, so one test can hold several maps. The default name matters to
  // the script test, which looks the object up as "Map".
  static Ref<MapRootInfo> Map(const char* name = "Map") {
    return engine::GameObject::Create(name)->AddComponent<MapRootInfo>();
  }
  static Vector4 Vec(const char* name) { return Shader::GetGlobalVector(Id(name)); }
  static float Float(const char* name) { return Shader::GetGlobalFloat(Id(name)); }
  // Compares component by component with a tolerance, because the directions come out of
  // trigonometry and are not exact. The name goes into the message since many callers loop over a
  // table.
  static void ExpectNear(Vector4 got, Vector4 want, const char* name) {
    EXPECT_NEAR(got.x, want.x, 1e-5) << name;
    EXPECT_NEAR(got.y, want.y, 1e-5) << name;
    EXPECT_NEAR(got.z, want.z, 1e-5) << name;
    EXPECT_NEAR(got.w, want.w, 1e-5) << name;
  }
};

// Pins the defaults of an untouched map. Fog starts disabled, so its densities are 0 while its
// heights are still published, and the global light direction is the ground direction negated.
TEST_F(MapEnvironmentTest, AFreshMapPublishesTheDefaultEnvironment) {
  Map()->Apply();
  const struct {
    const char* name;
    Vector4 value;
  } vectors[] = {
      {"_GroundLightDirection", {0, 1, 0, 0}},     {"_GroundLightDirection2", {0, 1, 0, 0}},
      {"_GlobalLightDirection", {0, -1, 0, 0}},    {"_SceneShadowColor", {0.5f, 0.5f, 0.5f, 1}},
      {"_RealtimeShadowParams0", {625, 1440, 350, 0.33f}}, {"_RealtimeShadowParams1", {0.8f, 0.2f, 0, 0}},
      {"_FogParams", {10, 10, 0, 0}},              {"_FogColor", {0.6f, 0.6f, 0.6f, 0}},
  };
  for (const auto& v : vectors) ExpectNear(Vec(v.name), v.value, v.name);
  const struct {
    const char* name;
    float value;
  } floats[] = {
      {"_RealtimeShadowBlurRadius", 0.66f}, {"_DepthBloomLimit", 0.3f}, {"_DepthBloomDistanceChange", 0.01f},
      {"_DepthBloomExposure", 1.2f},        {"_LightmapInBlack", 0},    {"_LightmapOutBlack", 0},
      {"_LightmapInWhite", 1},              {"_LightmapOutWhite", 1},   {"_LightmapGamma", 1},
      {"_FogHeightMax", 10},                {"_FogHeight", 10},         {"_FogHeightDensity", 0},
      {"_FogDistanceDensity", 0},           {"_FogReduction", 0},
  };
  for (const auto& f : floats) EXPECT_NEAR(Float(f.name), f.value, 1e-6) << f.name;
  // The grading colours are read back through the colour getter and compared exactly, unlike the
  // vectors and floats above.
  EXPECT_EQ(Shader::GetGlobalColor(Id("_LightmapColorScale")), (Color{1, 1, 1, 1}));
  EXPECT_EQ(Shader::GetGlobalColor(Id("_LightmapColorAdd")), (Color{0.5f, 0.5f, 0.5f, 1}));
}

TEST_F(MapEnvironmentTest, DirectionsFogGradingAndShadowLookFollowTheRecords) {
  // The rows fit (-cos a * sin d, sin a, -cos a * cos d), with a the angle and d the direction in
  // degrees. For 45 and 90 that gives (-0.707, 0.707, 0). At 90 or -90 the cosine is 0, so the
  // direction no longer matters, which the 37 row checks.
  const struct {
    float angle, direction;
    Vector3 expected;
  } directions[] = {
      {45, 90, {-0.70710677f, 0.70710677f, 0}},
      {0, 0, {0, 0, -1}},
      {0, 180, {0, 0, 1}},
      {90, 37, {0, 1, 0}},
      {-90, 0, {0, -1, 0}},
  };
  for (const auto& d : directions) {
    const Vector3 v = MapRootInfo::CalculateDirection(d.angle, d.direction);
    EXPECT_NEAR(v.x, d.expected.x, 1e-6) << d.angle << " " << d.direction;
    EXPECT_NEAR(v.y, d.expected.y, 1e-6) << d.angle << " " << d.direction;
    EXPECT_NEAR(v.z, d.expected.z, 1e-6) << d.angle << " " << d.direction;
  }

  auto map = Map();
  // The world light and the shadow get the same angles, so one expected vector serves for the
  // ground direction and, negated, for the global one. _GroundLightDirection2 still points
  // straight up afterwards.
  map->worldLightAngle = 45;
  map->worldLightDirection = 90;
  map->shadowAngle = 45;
  map->shadowDirection = 90;
  map->shadowColor = {0.1f, 0.2f, 0.3f, 0.4f};
  // Enabling fog is what lets the densities through: they read 0 on a fresh map and 0.005 and
  // 0.001 below, though no density is set here.
  map->fog->enable = true;
  map->fog->heightStart = 5;
  map->fog->reduction = 0.25f;
  // The alpha of 0.9 must not show up in _FogColor, whose w carries the reduction, here 0.25.
  map->fog->color = {0.1f, 0.2f, 0.3f, 0.9f};
  map->realtimeShadowSetting->entityShadowCombine = true;
  map->realtimeShadowSetting->entityShadowAlpha = 0.5f;
  map->realtimeShadowSetting->aboveEdge = 10;
  map->realtimeShadowSetting->belowEdge = 2;
  map->lightmapsColorGrading->inWhite = 80;  // published although grading is not enabled
  map->depthBloom->distanceChange = 50;
  map->Apply();
  ExpectNear(Vec("_GroundLightDirection"), {-0.70710677f, 0.70710677f, 0, 0}, "ground");
  ExpectNear(Vec("_GroundLightDirection2"), {0, 1, 0, 0}, "ground 2");
  ExpectNear(Vec("_GlobalLightDirection"), {0.70710677f, -0.70710677f, 0, 0}, "global");
  ExpectNear(Vec("_SceneShadowColor"), {0.1f, 0.2f, 0.3f, 0.4f}, "shadow colour");
  // Only the edges that were changed move: aboveEdge 10 gives 160 and belowEdge 2 gives 14,
  // against 1440 and 350 by default, while 625 stays. The last component goes from 0.33 to 0.99 in
  // this setup.
  ExpectNear(Vec("_RealtimeShadowParams0"), {625, 160, 14, 0.99f}, "params0");
  // The first two components are the entity shadow alpha and its complement: 0.5 and 0.5 here, 0.8
  // and 0.2 by default.
  ExpectNear(Vec("_RealtimeShadowParams1"), {0.5f, 0.5f, 0.4f, 0}, "params1");
  ExpectNear(Vec("_FogParams"), {10, 15, 0.005f, 0.001f}, "fog");
  ExpectNear(Vec("_FogColor"), {0.1f, 0.2f, 0.3f, 0.25f}, "fog colour");
  // The top of the fog is its height plus its start, 10 + 5 = 15, and the same value is the second
  // component of _FogParams.
  EXPECT_FLOAT_EQ(Float("_FogHeightMax"), 15);
  EXPECT_FLOAT_EQ(Float("_FogHeightDensity"), 0.005f);
  EXPECT_FLOAT_EQ(Float("_FogDistanceDensity"), 0.001f);
  EXPECT_FLOAT_EQ(Float("_FogReduction"), 0.25f);
  // Grading levels and the bloom distance change are stored in hundredths, so 80 is published as
  // 0.8 and, below, 50 as 0.5.
  EXPECT_FLOAT_EQ(Float("_LightmapInWhite"), 0.8f);
  EXPECT_FLOAT_EQ(Float("_DepthBloomDistanceChange"), 0.5f);

  // In the art editor the global light direction keeps whatever it had.
  EditorEnvironment::set_isArtEditor(true);
  // A marker no map would produce, so that finding it after Apply proves the value was left alone
  // rather than rewritten.
  Shader::SetGlobalVector(Id("_GlobalLightDirection"), {7, 7, 7, 7});
  Map("Other")->Apply();
  EXPECT_EQ(Vec("_GlobalLightDirection"), (Vector4{7, 7, 7, 7}));
  ExpectNear(Vec("_GroundLightDirection"), {0, 1, 0, 0}, "ground, art editor");
}

TEST_F(MapEnvironmentTest, AMissingRecordSkipsOnlyItsUniforms) {
  // One record to remove and the uniforms that must then not be written. An empty list, as for
  // rain, means that Apply still writes the full set without that record.
  struct Case {
    const char* name;
    std::function<void(MapRootInfo&)> drop;
    std::vector<const char*> untouched;
  };
  const std::vector<Case> cases = {
      {"shadow look", [](MapRootInfo& m) { m.realtimeShadowSetting = nullptr; },
       {"_RealtimeShadowParams0", "_RealtimeShadowParams1", "_RealtimeShadowBlurRadius"}},
      {"depth bloom", [](MapRootInfo& m) { m.depthBloom = nullptr; },
       {"_DepthBloomLimit", "_DepthBloomDistanceChange", "_DepthBloomExposure"}},
      {"grading", [](MapRootInfo& m) { m.lightmapsColorGrading = nullptr; },
       {"_LightmapInBlack", "_LightmapOutBlack", "_LightmapInWhite", "_LightmapOutWhite", "_LightmapGamma",
        "_LightmapColorScale", "_LightmapColorAdd"}},
      {"fog", [](MapRootInfo& m) { m.fog = nullptr; },
       {"_FogParams", "_FogColor", "_FogHeightMax", "_FogHeight", "_FogHeightDensity", "_FogDistanceDensity",
        "_FogReduction"}},
      {"rain", [](MapRootInfo& m) { m.rain = nullptr; }, {}},
  };
  // The full set in the order Apply writes it. The order is part of the check, so a uniform added
  // to Apply or moved within it has to be changed here too.
  const std::vector<std::string> all = {
      "_GroundLightDirection", "_GroundLightDirection2", "_GlobalLightDirection", "_SceneShadowColor",
      "_RealtimeShadowParams0", "_RealtimeShadowBlurRadius", "_RealtimeShadowParams1", "_DepthBloomLimit",
      "_DepthBloomDistanceChange", "_DepthBloomExposure", "_LightmapInBlack", "_LightmapOutBlack", "_LightmapInWhite",
      "_LightmapOutWhite", "_LightmapGamma", "_LightmapColorScale", "_LightmapColorAdd", "_FogParams", "_FogColor",
      "_FogHeightMax", "_FogHeight", "_FogHeightDensity", "_FogDistanceDensity", "_FogReduction"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto map = Map(c.name);
    c.drop(*map);
    // The journal keeps growing across the cases, so only lines past this count belong to the
    // Apply below.
    const std::size_t before = Lines({"global"}).size();
    map->Apply();
    // The names written, in order, from the journal ("global KIND _Name ...").
    std::vector<std::string> written;
    const auto lines = Lines({"global"});
    for (std::size_t i = before; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      // "global " takes 7 characters, so the search from 7 finds the space after KIND, and the
      // name starts one further on. With "global float _FogHeight 10" that space is at 12, the
      // name starts at 13 and ends before the space at 23, giving 10 characters.
      const std::size_t at = l.find(' ', 7) + 1;
      written.push_back(l.substr(at, l.find(' ', at) - at));
    }
    std::vector<std::string> expected;
    for (const auto& n : all)
      if (std::find(c.untouched.begin(), c.untouched.end(), std::string_view(n)) == c.untouched.end())
        expected.push_back(n);
    // Comparing whole lists also catches a uniform written twice or out of order, not just one
    // that is missing or unwanted.
    EXPECT_EQ(written, expected);
  }
}

TEST_F(MapEnvironmentTest, TheSkyboxStepRunsOnlyWhenAskedAndSetsEmptyValues) {
  auto sky = engine::New<engine::Material>(engine::New<engine::Shader>("Skybox/Cube", std::vector<std::string>{}));
  auto cube = engine::RenderTexture::Create(8, 8, 0);
  auto map = Map();
  map->ambientMode = engine::AmbientMode::Flat;
  map->skyboxMaterial = sky;
  map->envCubemap = cube;
  // Stands in _EnvCube beforehand, so the first Apply can be seen to leave the texture alone while
  // updateSkybox is off.
  auto kept = engine::RenderTexture::Create(4, 4, 0);
  Shader::SetGlobalTexture(Id("_EnvCube"), kept);
  map->Apply();
  EXPECT_EQ(engine::RenderSettings::ambientMode(), engine::AmbientMode::Skybox);
  EXPECT_FALSE(engine::RenderSettings::skybox());
  EXPECT_EQ(Shader::GetGlobalTexture(Id("_EnvCube")), Ref<engine::Texture>(kept));
  // The flag is set once, yet the later Apply with empty fields still takes effect, so Apply does
  // not clear it.
  map->updateSkybox = true;
  map->Apply();
  EXPECT_EQ(engine::RenderSettings::ambientMode(), engine::AmbientMode::Flat);
  EXPECT_EQ(engine::RenderSettings::skybox(), sky);
  EXPECT_EQ(Shader::GetGlobalTexture(Id("_EnvCube")), Ref<engine::Texture>(cube));
  // Empty fields are written through rather than skipped: the skybox and cube set by the previous
  // Apply must be gone afterwards.
  map->skyboxMaterial = nullptr;
  map->envCubemap = nullptr;
  map->Apply();
  EXPECT_FALSE(engine::RenderSettings::skybox());
  EXPECT_FALSE(Shader::GetGlobalTexture(Id("_EnvCube")));
}

// The key frame works in two stages. The frame that finds a map only copies the fog colour from
// it. Later frames push the key frame's own colour into the map's fog and apply the map, so an
// animated colour wins over the stored one.
TEST_F(MapEnvironmentTest, TheKeyFrameFindsTheMapThenRecoloursItsFogEveryFrame) {
  auto frame = engine::GameObject::Create("KeyFrame")->AddComponent<MapRootKeyFrame>();
  frame->isEnabled = true;
  Shader::SetGlobalVector(Id("_FogColor"), {-1, -1, -1, -1});
  Frame();  // no map anywhere: nothing
  EXPECT_FALSE(frame->mapRootInfo);
  EXPECT_EQ(frame->color, (Color{1, 1, 1, 1}));
  // Created before the visible map and then made inactive, so the search has to pass over it to
  // end at the right one.
  auto hidden = Map("Hidden");
  hidden->gameObject()->SetActive(false);
  auto map = Map();
  map->fog->color = {0.2f, 0.4f, 0.6f, 0.8f};
  map->fog->reduction = 0.5f;
  Frame();  // found: its fog colour copied, no Apply yet
  EXPECT_EQ(frame->mapRootInfo, map);
  EXPECT_EQ(frame->color, (Color{0.2f, 0.4f, 0.6f, 0.8f}));
  EXPECT_EQ(Vec("_FogColor"), (Vector4{-1, -1, -1, -1}));
  // Red with alpha 1 reaches the fog record unchanged, but _FogColor gets 0.5 as its w, from the
  // reduction set above.
  frame->color = {1, 0, 0, 1};
  Frame();
  EXPECT_EQ(map->fog->color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(Vec("_FogColor"), (Vector4{1, 0, 0, 0.5f}));
  // Disabled: nothing more; a map without fog still applies the rest.
  frame->isEnabled = false;
  frame->color = {0, 1, 0, 1};
  Frame();
  EXPECT_EQ(Vec("_FogColor"), (Vector4{1, 0, 0, 0.5f}));
  frame->isEnabled = true;
  // With no fog record there is nowhere to put the colour, yet the frame must still call Apply,
  // which the new shadow colour shows.
  map->fog = nullptr;
  map->shadowColor = {0, 0, 1, 1};
  Frame();
  EXPECT_EQ(Vec("_SceneShadowColor"), (Vector4{0, 0, 1, 1}));
  // The map destroyed: the key frame looks again and finds none.
  engine::DestroyImmediate(map->gameObject());
  Frame();
  EXPECT_FALSE(frame->mapRootInfo);
}

// Records are held by reference, so a plain copy of the component would share them and an edit to
// one map would change the other. A record that is missing in the source stays missing in the
// copy.
TEST_F(MapEnvironmentTest, ACopiedMapOwnsCopiesOfItsRecords) {
  auto map = Map();
  map->fog->height = 3;
  map->depthBloom = nullptr;
  auto copy = engine::Instantiate(map->gameObject())->GetComponent<MapRootInfo>();
  ASSERT_TRUE(copy);
  ASSERT_TRUE(copy->fog);
  EXPECT_NE(copy->fog, map->fog);
  EXPECT_EQ(copy->fog->height, 3);
  EXPECT_FALSE(copy->depthBloom);
  // Edits the copy after the fact: different references alone would not show that the height is
  // stored separately.
  copy->fog->height = 4;
  EXPECT_EQ(map->fog->height, 3);
}

TEST_F(MapEnvironmentTest, ScriptsEditRecordsDropThemAndApply) {
  auto env = std::make_unique<luabind::Env>();
  // The exports must be registered before the script runs, since its first line already uses
  // QelGame and Engine.
  RegisterAllExports(env->registry());
  Map();
  // The script drops the fog, replaces the bloom record and applies the map. It also checks that a
  // record of the wrong type or a string for an enum raises an error, and that using the map after
  // destroying it raises one instead of reading a dead object.
  env->DoString(R"lua(
    local M = QelGame.MapRootInfo
    local map = Engine.GameObject.Find("Map"):GetComponent(M)
    assert(map.fog.height == 10 and map.rain.waveSpeed2.y == 22 and map.realtimeShadowSetting.normalEdge == 25)
    assert(map.ambientMode == Engine.AmbientMode.Skybox and map.shadowEnable and map.envCubemap == nil)
    map.fog.enable = true
    map.fog = nil
    map.depthBloom = QelGame.DepthBloom()
    map.depthBloom.exposure = 2
    map:Apply()
    assert(M.activeMapRootInfo == nil)
    M.activeMapRootInfo = map
    assert(M.activeMapRootInfo == map and M.activeMapRootInfoUI == nil)
    local d = M.CalculateDirection(0, 90)
    assert(math.abs(d.x + 1) < 1e-6 and math.abs(d.z) < 1e-6)
    assert(not pcall(function() map.fog = QelGame.Rain() end))
    assert(not pcall(function() map.ambientMode = "flat" end))
    assert(M.UpdateFogUniforms == nil and QelGame.Snow().rate == 0)
    local mode = map.gameObject:AddComponent(QelGame.MapFarClipMode)
    assert(mode.modeName == "")
    local keyFrame = map.gameObject:AddComponent(QelGame.MapRootKeyFrame)
    assert(keyFrame.color == Engine.Color(1, 1, 1, 1) and not keyFrame.isEnabled)
    Engine.Object.DestroyImmediate(map)
    assert(not pcall(function() return map.fog end))
  )lua", "map_test");
  // The 2 comes from the record the script created and assigned, so the replacement, not the
  // default with 1.2, was applied.
  EXPECT_FLOAT_EQ(Float("_DepthBloomExposure"), 2);
  // The script stored the map here and then destroyed it, so the static reference must read as
  // empty.
  EXPECT_FALSE(MapRootInfo::activeMapRootInfo());
  env->SetIgnoreDelegateRef(true);
  // The environment is destroyed by hand rather than at the end of the scope, so that it is gone
  // before the hotfix slots are cleared.
  env.reset();
  HotfixSlotBase::ClearAll();
}

}  // namespace
}  // namespace rendertest
