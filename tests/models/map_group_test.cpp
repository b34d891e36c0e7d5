// Map groups: renderers' local lightmap numbers translated into their map's slots when the group
// is created (none without a parent), scale-offsets restored, material arrays written, and the
// group's GPU-skinned props started before its first frame.
#include "engine/Lightmaps.h"
#include "model_fixture.h"
#include "models/MapGroupRuntimeInfo.h"
#include "render/MultiLightmapManager.h"

namespace modeltest {
namespace {

using engine::Color;
using testing::ElementsAre;
using engine::Vector4;
using M = MapGroupRuntimeInfo;

// Activating a map group applies its stored records to renderers, materials and skinned props. The
// tests build the group inactive, fill its lists, then activate it and read the results back from
// the engine objects. Lightmap numbers pass through MultiLightmapManager, which holds state shared
// by the whole process, so it is reset before and after each test. Records that are null, or whose
// renderer or material has been destroyed, are mixed in and must not disturb the others.
class MapGroupTest : public ModelTest {
 protected:
  // The base set-up resets the engine first; the eight lightmaps are put in afterwards so that the
  // reset cannot drop them.
  void SetUp() override {
    ModelTest::SetUp();
    MultiLightmapManager::ResetForTests();
    engine::LightmapSettings::set_lightmaps(std::vector<engine::LightmapData>(8));
  }
  void TearDown() override {
    MultiLightmapManager::ResetForTests();
    ModelTest::TearDown();
  }
  static Ref<engine::MeshRenderer> Renderer(const std::string& name) {
    return engine::GameObject::Create(name)->AddComponent<engine::MeshRenderer>();
  }
  // An inactive group object (so the component is created when it is activated), under `parent`.
  static Ref<M> Group(const Ref<engine::GameObject>& parent) {
    auto go = engine::GameObject::Create("Group0");
    go->SetActive(false);
    // The parent matters beyond placement: the group finds its map through the parent's name, as
    // the tests with "1001_main" and "3003" show.
    if (parent) go->transform()->SetParent(parent->transform(), false);
    return go->AddComponent<M>();
  }
  static std::vector<std::shared_ptr<MultiLightmapManager::Data>> Lightmaps(int n) {
    std::vector<std::shared_ptr<MultiLightmapManager::Data>> d;
    for (int i = 0; i < n; ++i) d.push_back(std::make_shared<MultiLightmapManager::Data>());
    return d;
  }
};

TEST_F(MapGroupTest, RenderersGetTheirMapsSlotsWhenTheGroupIsCreated) {
  // Setting up another map first pushes map 1001 away from slot 0, so an untranslated local number
  // cannot pass by chance.
  MultiLightmapManager::instance()->Setup("2002", Lightmaps(3), true, true);  // slots 0, 1, 2
  MultiLightmapManager::instance()->Setup("1001", Lightmaps(2), true, true);  // slots 3, 4
  auto root = engine::GameObject::Create("1001_main");
  auto group = Group(root);
  auto a = Renderer("a"), b = Renderer("b"), c = Renderer("c"), gone = Renderer("gone");
  group->lightmapInfoSimples = {std::make_shared<M::LightmapInfoSimple>(M::LightmapInfoSimple{a, 1}),
                                std::make_shared<M::LightmapInfoSimple>(M::LightmapInfoSimple{gone, 0}), nullptr};
  group->lightmapInfos = {std::make_shared<M::LightmapInfo>(M::LightmapInfo{b, 0, {0.5f, 0.5f, 0, 0.5f}}),
                          std::make_shared<M::LightmapInfo>(M::LightmapInfo{c, 7, {1, 1, 0, 0}})};
  // Destroyed while its record is still in the list, so activation meets a dead renderer as well
  // as the null record.
  engine::DestroyImmediate(gone->gameObject());
  EXPECT_EQ(a->lightmapIndex(), -1);  // not created yet
  group->gameObject()->SetActive(true);
  // Local number 1 in a map whose slots start at 3 gives 3 + 1 = 4; b's local 0 gives 3.
  EXPECT_EQ(a->lightmapIndex(), 4);
  EXPECT_EQ(b->lightmapIndex(), 3);
  EXPECT_EQ(b->lightmapScaleOffset(), (Vector4{0.5f, 0.5f, 0, 0.5f}));
  // Local 7 does not fit a map of two lightmaps, so the renderer keeps -1 instead of pointing into
  // some other map's slots.
  EXPECT_EQ(c->lightmapIndex(), -1);  // beyond the map's lightmaps
  // The stored numbers unchanged, from the scripts.
  group->lightmapInfos[0]->Apply();
  // Apply without a map writes the stored 0 as it is, replacing the translated 3; it also shows
  // that activation did not overwrite the record.
  EXPECT_EQ(b->lightmapIndex(), 0);
}

TEST_F(MapGroupTest, AGroupCreatedBeforeItsMapIsSetUpGetsTheSlotsTheMapWouldGet) {
  // With index 0 taken by the empty lightmap, the map's slots would start at 1, so local 1 becomes
  // 2 although Setup has not run for "3003".
  MultiLightmapManager::instance()->SetEmptyIndex(0, false);
  auto group = Group(engine::GameObject::Create("3003"));
  auto a = Renderer("a");
  group->lightmapInfoSimples = {std::make_shared<M::LightmapInfoSimple>(M::LightmapInfoSimple{a, 1})};
  group->gameObject()->SetActive(true);
  EXPECT_EQ(a->lightmapIndex(), 2);
}

TEST_F(MapGroupTest, AGroupWithoutParentWritesMaterialArraysButNoLightmapIndices) {
  MultiLightmapManager::instance()->Setup("Group0", Lightmaps(2), true, true);  // its own name is no map
  auto group = Group(nullptr);
  auto a = Renderer("a");
  group->lightmapInfoSimples = {std::make_shared<M::LightmapInfoSimple>(M::LightmapInfoSimple{a, 1})};
  auto mul = Material("Qel/Scene", "mul");
  auto add = Material("Qel/Scene", "add");
  auto any = Material("Qel/Scene", "any");
  auto withMul = std::make_shared<M::MaterialInfo>();
  withMul->material = mul;
  withMul->emissionColorMuls = {{0.5f, 0.5f, 0.5f, 1}, {0.25f, 0, 0, 1}};
  withMul->mainColors = {{0, 1, 0, 1}};  // fewer than the multiply colours: replaced by white
  withMul->amplitudeParams = {{1, 2, 3, 4}};
  auto onlyAdd = std::make_shared<M::MaterialInfo>();
  onlyAdd->material = add;
  onlyAdd->emissionColorAdds = {{0.1f, 0.2f, 0.3f, 1}};
  onlyAdd->mainColors = {{0, 0, 1, 1}};  // written only with multiply colours
  auto dead = std::make_shared<M::MaterialInfo>();
  dead->material = Material("Qel/Scene", "dead");
  dead->emissionColorMuls = {{1, 1, 1, 1}};
  // The record outlives its material here, so the group must skip it when it writes the arrays.
  engine::DestroyImmediate(dead->material);
  group->materialInfos = {withMul, onlyAdd, dead, nullptr};
  group->anyMaterialParams = {
      std::make_shared<M::AnyMaterialParams>(M::AnyMaterialParams{any, "_WindArray", {{1, 0, 0, 0}, {0, 1, 0, 0}}}),
      std::make_shared<M::AnyMaterialParams>(M::AnyMaterialParams{any, "_EmptyArray", {}})};
  // The records are read at this point, so the lists above have to be complete before it.
  group->gameObject()->SetActive(true);

  EXPECT_EQ(a->lightmapIndex(), -1);
  const auto& ids = ShaderIDs::Get();
  // Each array goes with a count property of the same name plus "_Num", which holds the number of
  // entries written.
  EXPECT_EQ(mul->GetInt(ids.EmissionColorMulArray_Num), 2);
  EXPECT_THAT(mul->GetColorArray(ids.EmissionColorMulArray),
              ElementsAre(Color{0.5f, 0.5f, 0.5f, 1}, Color{0.25f, 0, 0, 1}));
  EXPECT_EQ(mul->GetInt(ids.MainColorArray_Num), 2);
  EXPECT_THAT(mul->GetColorArray(ids.MainColorArray), ElementsAre(Color::white(), Color::white()));
  // The white replacement is stored back into the record too: its one green entry has become two
  // whites, matching the two multiply colours.
  EXPECT_EQ(withMul->mainColors.size(), 2u);
  EXPECT_EQ(mul->GetInt(ids.AmplitudeParamArray_Num), 1);
  EXPECT_THAT(mul->GetVectorArray(ids.AmplitudeParamArray), ElementsAre(Vector4{1, 2, 3, 4}));
  // A list left empty writes no count either, so the property stays absent rather than being 0.
  EXPECT_FALSE(mul->HasProperty(ids.EmissionColorAddArray_Num));
  EXPECT_EQ(add->GetInt(ids.EmissionColorAddArray_Num), 1);
  EXPECT_FALSE(add->HasProperty(ids.MainColorArray_Num));
  EXPECT_FALSE(add->HasProperty(ids.EmissionColorMulArray));
  // For free-form parameters the count's name is built from the record's own array name.
  EXPECT_EQ(any->GetInt("_WindArray_Num"), 2);
  EXPECT_THAT(any->GetVectorArray(engine::Shader::PropertyToID("_WindArray")),
              ElementsAre(Vector4{1, 0, 0, 0}, Vector4{0, 1, 0, 0}));
  EXPECT_FALSE(any->HasProperty("_EmptyArray_Num"));
}

TEST_F(MapGroupTest, TheGroupsSkinnedPropsStartBeforeItsFirstFrame) {
  const Baked baked = Bake(2, {{"stand", 5}});
  auto prop = Model(baked, {Material("Qel/ModelBase", "body")}, "windmill");
  auto group = Group(engine::GameObject::Create("1001"));
  group->gpuSkinnings = {prop, nullptr};
  group->gameObject()->SetActive(true);
  // Activating the group does not initialise the prop by itself; the next engine step does, and
  // the null entry beside it is passed over.
  EXPECT_FALSE(prop->inited);
  Frame();
  EXPECT_TRUE(prop->inited);
}

}  // namespace
}  // namespace modeltest
