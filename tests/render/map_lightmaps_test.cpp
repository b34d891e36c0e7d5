// Lightmap slots shared by maps, frame by frame: slots taken and given back across map changes
// with the table written back each time, lookups for maps not set up, texture switches, running
// out of slots and short tables; map areas, group names and run-time batching.
#include "engine/GameObject.h"
#include "engine/Lightmaps.h"
#include "engine/Mesh.h"
#include "engine/Renderer.h"
#include "render/MapAreaContainer.h"
#include "render/MapGroupNames.h"
#include "render/MultiLightmapManager.h"
#include "render/RuntimeBatch.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

using engine::LightmapSettings;
using engine::Texture;
using Data = MultiLightmapManager::Data;

class MapLightmapsTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    MultiLightmapManager::ResetForTests();
  }
  void TearDown() override {
    MultiLightmapManager::ResetForTests();
    RenderTest::TearDown();
  }
  static MultiLightmapManager& M() { return *MultiLightmapManager::instance(); }
  // The scene content's table: `n` entries of their own textures ("scene0", ...).
  static void SceneTable(int n) {
    std::vector<engine::LightmapData> table;
    for (int i = 0; i < n; ++i) table.push_back({Tex("scene" + std::to_string(i)), Tex("sceneMask" + std::to_string(i))});
    LightmapSettings::set_lightmaps(std::move(table));
  }
  static Ref<Texture> Tex(const std::string& name) {
    auto t = engine::Texture2D::Create(2, 2);
    t->set_name(name);
    return t;
  }
  // `n` lightmaps of a map: colour "<map>c<i>", mask "<map>m<i>".
  static std::vector<std::shared_ptr<Data>> Datas(const std::string& map, int n) {
    std::vector<std::shared_ptr<Data>> d;
    for (int i = 0; i < n; ++i)
      d.push_back(std::make_shared<Data>(Data{Tex(map + "c" + std::to_string(i)), Tex(map + "m" + std::to_string(i))}));
    return d;
  }
  // The table as "colour/mask" names ("White" for the built-in white texture).
  static std::vector<std::string> Table() {
    std::vector<std::string> out;
    for (const auto& e : LightmapSettings::applied())
      out.push_back((e.lightmapColor ? e.lightmapColor->name() : "-") + "/" + (e.shadowMask ? e.shadowMask->name() : "-"));
    return out;
  }
  static std::vector<int> Slots(const std::string& map) {
    const auto* s = M().RecordedSlots(map);
    return s ? *s : std::vector<int>{};
  }
  // A map root with its lightmap container.
  static Ref<LightmapTexturesContainer> MapRoot(const std::string& name, int lightmaps) {
    auto c = engine::GameObject::Create(name)->AddComponent<LightmapTexturesContainer>();
    c->datas = Datas(MultiLightmapManager::GetMapIdByName(name), lightmaps);
    return c;
  }
};

TEST_F(MapLightmapsTest, MapIdsAndGroupNames) {
  const struct {
    const char* name;
    const char* id;
  } cases[] = {{"1001_main", "1001"}, {"1001_sub_b", "1001"}, {"2002", "2002"}, {"_x", ""}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(MultiLightmapManager::GetMapIdByName(c.name), c.id) << c.name;
  EXPECT_EQ(MapGroupNames::GetGroupName(3), "Group3");
  EXPECT_EQ(MapGroupNames::GetGroupName(-1), "Group-1");
  EXPECT_EQ(MapGroupNames::LightmapsLD, "LightmapsLD");
}

TEST_F(MapLightmapsTest, SlotsAreTakenAndGivenBackAcrossMapChangesFrameByFrame) {
  SceneTable(8);
  Frame();
  // Frame 1: map 1001 (three lightmaps) is applied by the scripts.
  auto world = MapRoot("1001_main", 3);
  world->Apply(true, true);
  EXPECT_THAT(Slots("1001"), ElementsAre(0, 1, 2));
  EXPECT_THAT(Lines({"setting"}), ElementsAre("setting lightmaps = 8"));
  Frame();
  // Frame 2: map 2002 (two lightmaps) follows.
  auto interior = MapRoot("2002_room", 2);
  interior->Apply(true, true);
  EXPECT_THAT(Slots("2002"), ElementsAre(3, 4));
  EXPECT_THAT(Table(), ElementsAre("1001c0/1001m0", "1001c1/1001m1", "1001c2/1001m2", "2002c0/2002m0",
                                   "2002c1/2002m1", "scene5/sceneMask5", "scene6/sceneMask6", "scene7/sceneMask7"));
  // Frame 3: the world map is unloaded; its destruction at the end of the frame cleans its slots.
  engine::Destroy(world->gameObject());
  Frame();
  EXPECT_THAT(Lines({"setting"}), ElementsAre("setting lightmaps = 8"));
  EXPECT_EQ(M().RecordedSlots("1001"), nullptr);
  EXPECT_THAT(Table(), ElementsAre("White/White", "White/White", "White/White", "2002c0/2002m0", "2002c1/2002m1",
                                   "scene5/sceneMask5", "scene6/sceneMask6", "scene7/sceneMask7"));
  // Frame 4: a map of four lightmaps gets the freed slots, then the next free one.
  Frame();
  auto next = MapRoot("3003", 4);
  next->Apply(true, true);
  EXPECT_THAT(Slots("3003"), ElementsAre(0, 1, 2, 5));
  EXPECT_EQ(M().GetLightMapIndex("3003", 3), 5);
  EXPECT_EQ(LightmapSettings::assignCount(), 5);  // the scene's, three set-ups and one clean
  // A container without lightmaps neither sets up nor cleans.
  auto bare = engine::GameObject::Create("4004")->AddComponent<LightmapTexturesContainer>();
  bare->Apply(true, true);
  engine::DestroyImmediate(bare->gameObject());
  EXPECT_EQ(LightmapSettings::assignCount(), 5);
  EXPECT_TRUE(bare->autoApply);
}

TEST_F(MapLightmapsTest, LookupsForMapsNotSetUpGiveTheSlotsTheyWouldGet) {
  SceneTable(8);
  M().SetEmptyIndex(0, false);
  M().SetEmptyIndex(2, false);
  M().SetEmptyIndex(8, false);  // ignored
  const struct {
    int index;
    int slot;
  } cases[] = {{0, 1}, {1, 3}, {2, 4}, {5, 7}, {6, -1}, {-1, -1}};
  for (const auto& c : cases) EXPECT_EQ(M().GetLightMapIndex("9009", c.index), c.slot) << c.index;
  M().Setup("9009", Datas("9009", 2), true, true);
  EXPECT_EQ(M().GetLightMapIndex("9009", 1), 3);
  EXPECT_EQ(M().GetLightMapIndex("9009", 2), -1);  // beyond its lightmaps
  EXPECT_EQ(M().GetLightMapIndex("9009", -1), -1);
}

TEST_F(MapLightmapsTest, ASecondSetupKeepsTheSlotsAndOnlyExchangesTextures) {
  SceneTable(8);
  M().Setup("1001", Datas("1001", 1), true, true);
  M().Setup("2002", Datas("2002", 2), false, true);
  EXPECT_THAT(Table()[1], "White/2002m0");
  EXPECT_THAT(Table()[2], "White/2002m1");
  // Again with the colours and without masks, and a longer list whose extra entry is ignored.
  M().Setup("2002", Datas("2002", 3), true, false);
  EXPECT_THAT(Slots("2002"), ElementsAre(1, 2));
  EXPECT_THAT(Table(), ElementsAre("1001c0/1001m0", "2002c0/White", "2002c1/White", "scene3/sceneMask3",
                                   "scene4/sceneMask4", "scene5/sceneMask5", "scene6/sceneMask6", "scene7/sceneMask7"));
  EXPECT_EQ(M().GetEmptyIndex(0), 3);
  // A missing entry sets its slot's textures to none.
  M().Setup("1001", {nullptr}, true, true);
  EXPECT_EQ(Table()[0], "-/-");
  M().Clean("7007");  // unknown: nothing, not even a write
  EXPECT_EQ(LightmapSettings::assignCount(), 5);
}

TEST_F(MapLightmapsTest, LightmapsWithoutAFreeSlotReadNoneAndAnotherMapsSlotIsNeverTouched) {
  SceneTable(8);
  M().Setup("1001", Datas("1001", 6), true, true);
  M().Setup("2002", Datas("2002", 3), true, true);
  EXPECT_THAT(Slots("2002"), ElementsAre(6, 7, -1));
  EXPECT_EQ(M().GetLightMapIndex("2002", 2), -1);
  EXPECT_EQ(M().GetEmptyIndex(0), -1);
  M().Clean("2002");
  EXPECT_THAT(Table(), ElementsAre("1001c0/1001m0", "1001c1/1001m1", "1001c2/1001m2", "1001c3/1001m3",
                                   "1001c4/1001m4", "1001c5/1001m5", "White/White", "White/White"));
  EXPECT_EQ(M().GetEmptyIndex(0), 6);
  EXPECT_EQ(M().GetEmptyIndex(2), -1);  // slot 0 stays 1001's
}

TEST_F(MapLightmapsTest, AShortEngineTableIsWrittenOnlyWhereItHasEntries) {
  SceneTable(2);
  M().Setup("1001", Datas("1001", 4), true, true);
  EXPECT_THAT(Slots("1001"), ElementsAre(0, 1, 2, 3));
  EXPECT_THAT(Table(), ElementsAre("1001c0/1001m0", "1001c1/1001m1"));
  M().Clean("1001");
  EXPECT_THAT(Table(), ElementsAre("White/White", "White/White"));
  EXPECT_EQ(M().GetEmptyIndex(3), 3);
}

TEST_F(MapLightmapsTest, AreasHoldPointsByTheirUnitCoordinates) {
  MapAreaInfo a;
  a.m00 = 1;
  a.m22 = 1;
  EXPECT_EQ(a.groupId, -1);
  const struct {
    bool circle;
    float x, z;
    bool inside;
  } cases[] = {
      {false, 0.5f, 0.5f, true}, {false, -0.5f, 0, true}, {false, 0.51f, 0, false}, {false, 0, -0.6f, false},
      {true, 0.5f, 0, false},    {true, 0.3f, 0.3f, true}, {true, 0, 0, true},       {true, -0.4f, 0.35f, false},
  };
  for (const auto& c : cases) {
    a.isCircle = c.circle;
    EXPECT_EQ(a.ContainsPoint(c.x, c.z), c.inside) << c.circle << " " << c.x << "," << c.z;
    EXPECT_EQ(a.ContainsPoint(engine::Vector3{c.x, 100, c.z}), c.inside);
  }
  // A moved and scaled rectangle: u = 0.1 x - 1, v = 0.2 z + 0.5 holds x in [5, 15], z in [-5, 0].
  MapAreaInfo b;
  b.m00 = 0.1f;
  b.m03 = -1;
  b.m22 = 0.2f;
  b.m23 = 0.5f;
  EXPECT_TRUE(b.ContainsPoint(10, -2.5f));
  EXPECT_FALSE(b.ContainsPoint(10, 1));

  auto container = engine::GameObject::Create("Areas")->AddComponent<MapAreaContainer>();
  std::vector<int> seen;
  auto note = [&](std::shared_ptr<MapAreaInfo> area) { seen.push_back(area->groupId); };
  container->ForeachVisibleArea({0, 0, 0}, note);  // empty list
  for (int i = 0; i < 3; ++i) {
    auto area = std::make_shared<MapAreaInfo>(a);
    area->groupId = i;
    area->isCircle = i == 1;
    area->m03 = i == 2 ? 5.f : 0.f;  // the third is elsewhere
    container->areaList.push_back(area);
  }
  container->areaList.push_back(nullptr);
  container->ForeachVisibleArea({0.45f, 9, 0.45f}, note);
  container->ForeachVisibleArea({0.1f, 9, 0}, note);
  container->ForeachVisibleArea({0.1f, 9, 0}, nullptr);
  EXPECT_THAT(seen, ElementsAre(0, 0, 1));
}

TEST_F(MapLightmapsTest, RuntimeBatchingCountsCombinedMeshesAndFiltersLeftAlone) {
  EXPECT_EQ(RuntimeBatch::Combine(nullptr), nullptr);
  auto root = engine::GameObject::Create("Town");
  auto shader = MakeShader("Qel/Scene");
  auto quad = engine::New<engine::Mesh>();
  quad->set_name("Quad");
  quad->set_vertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  quad->set_triangles({0, 1, 2});
  auto locked = engine::New<engine::Mesh>(*quad);
  locked->set_name("Locked");
  locked->UploadMeshData(true);
  for (const auto& [name, mesh] : {std::pair{"a", quad}, std::pair{"b", quad}, std::pair{"c", locked}}) {
    auto go = engine::GameObject::Create(name);
    go->transform()->SetParent(root->transform(), false);
    go->AddComponent<engine::MeshFilter>()->set_sharedMesh(mesh);
    go->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(engine::New<engine::Material>(shader));
  }
  auto batch = RuntimeBatch::Combine(root);
  ASSERT_TRUE(batch);
  EXPECT_EQ(batch->successMeshCount(), 1);
  EXPECT_EQ(batch->failedMeshCount(), 1);
  auto combined = batch->combineMeshs.at(0);
  EXPECT_EQ(combined->name(), "Combined Mesh (root: Town)");
  // Batching again finds the same mesh (once) and the filter still on its own.
  auto again = RuntimeBatch::Combine(root);
  EXPECT_EQ(again->successMeshCount(), 1);
  EXPECT_EQ(again->failedMeshCount(), 1);
  batch->Clear();
  EXPECT_EQ(batch->successMeshCount(), 0);
  EXPECT_EQ(batch->failedMeshCount(), 1);
  EXPECT_TRUE(combined);  // destroyed at the end of the frame
  Frame();
  EXPECT_FALSE(combined);
}

}  // namespace
}  // namespace rendertest
