// What the engine offers maps: the lightmap table applied by assigning it, the white texture,
// renderers' lightmap fields, sorting groups, static batching, visibility groups reported by a
// driver, instanced draws for the frame and a blit with no source texture, as the recording
// device's journal shows them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Camera.h"
#include "engine/CullingGroup.h"
#include "engine/Graphics.h"
#include "engine/Lightmaps.h"
#include "engine/Mesh.h"
#include "engine/RecordingDevice.h"
#include "engine/Renderer.h"
#include "engine/SortingGroup.h"
#include "engine/StaticBatching.h"

namespace {

using engine::GameObject;
using engine::LightmapData;
using engine::LightmapSettings;
using engine::Mesh;
using engine::Ref;
using engine::Shader;
using testing::ElementsAre;

// The helpers give meshes and materials names because the recording device's lines identify a draw
// by them.
class MapSupportTest : public enginetest::EngineTest {
 protected:
  // Dereferences Current() unchecked, so it may be called only while a recording device is
  // current.
  static engine::RecordingDevice& Rec() { return *engine::RecordingDevice::Current(); }
  static Ref<Mesh> Quad(const std::string& name, float x) {
    auto m = engine::New<Mesh>();
    m->set_name(name);
    // The corners run bottom left, top left, top right, bottom right, one unit wide from x. The
    // two triangles share the edge from corner 0 to corner 2.
    m->set_vertices({{x, 0, 0}, {x, 1, 0}, {x + 1, 1, 0}, {x + 1, 0, 0}});
    m->set_uv({{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    EXPECT_TRUE(m->SetTriangles({0, 1, 2, 0, 2, 3}, 0, false));
    return m;
  }
  // The queue decides the drawing order between materials: a draw with 3000 comes after one with
  // the default 2000, whichever was issued first.
  static Ref<engine::Material> Mat(const std::string& name, int queue = 2000) {
    auto m = engine::New<engine::Material>(engine::New<Shader>("Shader/" + name, std::vector<std::string>{}, queue));
    m->set_name(name);
    return m;
  }
  static Ref<GameObject> Drawn(const std::string& name, const Ref<Mesh>& mesh, const Ref<GameObject>& parent) {
    auto go = GameObject::Create(name);
    go->transform()->SetParent(parent->transform(), false);
    go->AddComponent<engine::MeshFilter>()->set_sharedMesh(mesh);
    // Every object gets a material of its own, named after it, so that the journal can tell apart
    // objects that share a mesh.
    go->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(Mat(name));
    return go;
  }
};

TEST_F(MapSupportTest, TheLightmapTableAppliesOnlyWhenAssignedBack) {
  auto a = engine::Texture2D::Create(2, 2);
  std::vector<LightmapData> table(8);
  table[0].lightmapColor = a;
  EXPECT_TRUE(LightmapSettings::lightmaps().empty());
  auto copy = LightmapSettings::lightmaps();
  copy.resize(3);
  EXPECT_TRUE(LightmapSettings::applied().empty());  // a read is a copy
  LightmapSettings::set_lightmaps(table);
  // A single line for the whole test so far: reading the table and resizing the copy reached the
  // device with nothing. The count is the table's full length, although only entry 0 has a
  // texture.
  EXPECT_THAT(Rec().Lines(), ElementsAre("setting lightmaps = 8"));
  EXPECT_EQ(LightmapSettings::assignCount(), 1);
  EXPECT_EQ(LightmapSettings::applied().size(), 8u);
  EXPECT_EQ(LightmapSettings::applied()[0].lightmapColor, a);

  // The built-in white texture is one object until destroyed.
  auto white = engine::Texture2D::whiteTexture();
  EXPECT_EQ(white, engine::Texture2D::whiteTexture());
  EXPECT_EQ(white->GetPixel(3, 3), engine::Color::white());
  engine::DestroyImmediate(white);
  // The getter notices that its texture was destroyed and makes another. The old reference does
  // not come back to life, so callers that stored it have to ask again.
  EXPECT_TRUE(engine::Texture2D::whiteTexture());
  EXPECT_NE(engine::Texture2D::whiteTexture(), white);
  EXPECT_NE(LightmapSettings::ShadowMaskPropertyId(), 0);
}

TEST_F(MapSupportTest, RenderersCarryLightmapFieldsAndSortingGroupsTheirOrderIntoCopies) {
  auto root = GameObject::Create("Root");
  auto r = root->AddComponent<engine::MeshRenderer>();
  // These are the values of a renderer that was given no lightmap: index -1, and a scale of 1 with
  // an offset of 0.
  EXPECT_EQ(r->lightmapIndex(), -1);
  EXPECT_EQ(r->lightmapScaleOffset(), (engine::Vector4{1, 1, 0, 0}));
  r->set_lightmapIndex(3);
  r->set_lightmapScaleOffset({0.5f, 0.5f, 0.25f, 0});
  auto group = root->AddComponent<engine::SortingGroup>();
  group->set_sortingOrder(1000);
  // Disabled before the copy is made, so the clone has to carry over the enabled flag as well as
  // the order.
  group->set_enabled(false);
  auto clone = engine::Instantiate(root);
  auto cr = clone->GetComponent<engine::MeshRenderer>();
  EXPECT_EQ(cr->lightmapIndex(), 3);
  EXPECT_EQ(cr->lightmapScaleOffset(), (engine::Vector4{0.5f, 0.5f, 0.25f, 0}));
  EXPECT_EQ(clone->GetComponent<engine::SortingGroup>()->sortingOrder(), 1000);
  EXPECT_FALSE(clone->GetComponent<engine::SortingGroup>()->enabled());
}

TEST_F(MapSupportTest, StaticBatchingMergesActiveRenderersInTheRootsSpaceAndDrawsTheirRanges) {
  auto root = GameObject::Create("Town");
  // The offset tells the two spaces apart: vertices merged in world space would have 10 added to
  // their x.
  root->transform()->set_position({10, 0, 0});
  auto shared = Quad("Wall", 0);
  auto a = Drawn("A", shared, root);
  auto b = Drawn("B", shared, root);
  b->transform()->set_localPosition({0, 5, 0});
  auto off = Drawn("Off", Quad("Off", 0), root);
  off->SetActive(false);
  auto locked = Quad("Locked", 0);
  // After this upload the mesh data can no longer be read, so Combine has to leave the renderer
  // with its own mesh.
  locked->UploadMeshData(true);
  auto fixed = Drawn("Fixed", locked, root);

  EXPECT_EQ(engine::StaticBatchingUtility::Combine(nullptr), 0);
  // The result counts the combined meshes made, not the renderers merged: A and B go into one.
  EXPECT_EQ(engine::StaticBatchingUtility::Combine(root), 1);
  auto combined = a->GetComponent<engine::MeshFilter>()->sharedMesh();
  EXPECT_EQ(combined->name(), "Combined Mesh (root: Town)");
  EXPECT_EQ(b->GetComponent<engine::MeshFilter>()->sharedMesh(), combined);
  EXPECT_EQ(off->GetComponent<engine::MeshFilter>()->sharedMesh()->name(), "Off");
  EXPECT_EQ(fixed->GetComponent<engine::MeshFilter>()->sharedMesh(), locked);
  // A and B share one mesh of four vertices, but each gets its own moved copy, hence 8 vertices
  // and one submesh for each renderer.
  EXPECT_EQ(combined->vertexCount(), 8);
  EXPECT_EQ(combined->subMeshCount(), 2);
  // Index 5 is 4 vertices of A plus 1. The quad's corner (0, 1, 0) moved by B's local (0, 5, 0)
  // gives (0, 6, 0).
  EXPECT_EQ(combined->vertices()[5], (engine::Vector3{0, 6, 0}));  // B's second vertex, root space
  // B's indices 0, 1, 2, 0, 2, 3 are raised by the 4 vertices in front of them.
  EXPECT_THAT(combined->GetIndices(1), ElementsAre(4, 5, 6, 4, 6, 7));
  EXPECT_EQ(b->GetComponent<engine::MeshRenderer>()->staticBatch().firstSubMesh, 1);
  // A second run leaves batched renderers alone.
  EXPECT_EQ(engine::StaticBatchingUtility::Combine(root), 0);
  // The inactive filter is found by the search that includes inactive objects.
  EXPECT_EQ(root->GetComponentsInChildren<engine::MeshFilter>(true).size(), 4u);
  EXPECT_EQ(root->GetComponentsInChildren<engine::MeshFilter>(false).size(), 3u);

  GameObject::Create("Cam")->AddComponent<engine::Camera>()->set_clearFlags(engine::CameraClearFlags::Nothing);
  Frame();
  // A and B are still drawn separately, each with its own material and its range of the shared
  // mesh. A's range is submesh 0, which the line leaves out; B's is submesh 1. The inactive object
  // draws nothing.
  EXPECT_THAT(Rec().Lines(), ElementsAre("render 'Cam' into screen",
                                         "draw 'Combined Mesh (root: Town)' with 'A' pass -1 into screen",
                                         "draw 'Combined Mesh (root: Town)' with 'B' pass -1 submesh 1 into screen",
                                         "draw 'Locked' with 'Fixed' pass -1 into screen", "end render 'Cam'"));
}

TEST_F(MapSupportTest, VisibilityGroupsCallBackOnReportedChangesWhileEnabled) {
  auto cam = GameObject::Create("Cam")->AddComponent<engine::Camera>();
  std::vector<std::string> calls;
  auto group = std::make_unique<engine::CullingGroup>();
  group->SetBoundingSpheres({{{0, 0, 0}, 1}, {{5, 0, 0}, 2}});
  group->set_onStateChanged([&](const engine::CullingGroupEvent& e) {
    calls.push_back(std::to_string(e.index) + (e.hasBecomeVisible() ? " in" : e.hasBecomeInvisible() ? " out" : " ?"));
  });
  // The report is dropped without being remembered; otherwise the same report after the camera is
  // set would be no change and "0 in" would be missing.
  group->ReportVisibility(0, true);  // no camera yet
  group->set_targetCamera(cam);
  group->ReportVisibility(0, true);
  group->ReportVisibility(0, true);  // no change
  group->ReportVisibility(2, true);  // out of range
  group->SetBoundingSphereCount(1);
  group->ReportVisibility(1, true);  // beyond the tested count
  group->set_enabled(false);
  // Ignored while disabled, and again not stored: the equal report after enabling still counts as
  // a change and gives "0 out".
  group->ReportVisibility(0, false);
  group->set_enabled(true);
  group->ReportVisibility(0, false);
  EXPECT_THAT(calls, ElementsAre("0 in", "0 out"));
  EXPECT_EQ(engine::CullingGroup::live().size(), 1u);
  // A callback may dispose its own group.
  group->set_onStateChanged([&](const engine::CullingGroupEvent&) { group->Dispose(); });
  group->ReportVisibility(0, true);
  EXPECT_TRUE(group->disposed());
  EXPECT_TRUE(engine::CullingGroup::live().empty());
  group->ReportVisibility(0, false);
  // The report after disposal changes nothing, so sphere 0 keeps the visible state from the report
  // that led to it.
  EXPECT_TRUE(group->IsVisible(0));
}

TEST_F(MapSupportTest, InstancedDrawsForTheFrameAreDrawnByEachCameraInTheirRangeThenDropped) {
  auto main = GameObject::Create("Main")->AddComponent<engine::Camera>();
  main->set_clearFlags(engine::CameraClearFlags::Nothing);
  auto masked = GameObject::Create("Masked")->AddComponent<engine::Camera>();
  masked->set_clearFlags(engine::CameraClearFlags::Nothing);
  // The greater depth makes this camera render after Main, which fixes the order of the journal
  // lines.
  masked->set_depth(1);
  masked->set_cullingMask(2);  // no layer 0
  std::vector<engine::Matrix4x4> matrices(3, engine::Matrix4x4::identity());
  engine::MaterialPropertyBlock block;
  // Holds two vectors for three instances, which does not keep the draw from being made.
  block.SetVectorArray(Shader::PropertyToID("_GrassColor"), std::vector<engine::Vector4>{{1, 0, 0, 1}, {0, 1, 0, 1}});
  auto grass = Quad("Grass", 0);
  // Asks for 5 instances with 3 matrices; the draw is cut to 3.
  engine::Graphics::DrawMeshInstanced(grass, 0, Mat("Blades", 3000), matrices, 5, &block);
  engine::Graphics::DrawMeshInstanced(grass, 0, Mat("Tufts"), matrices, 2);
  // This draw without a material and the next one with a count of 0 leave no line in the journal.
  engine::Graphics::DrawMeshInstanced(grass, 0, nullptr, matrices, 2);
  engine::Graphics::DrawMeshInstanced(grass, 0, Mat("None"), matrices, 0);
  block.Clear();  // the draw keeps its copy
  Rec().ClearJournal();
  Frame();
  // Tufts was issued second but is drawn first, because its queue 2000 comes before 3000. Masked
  // renders without a draw, since both meshes are on layer 0.
  EXPECT_THAT(Rec().Lines(), ElementsAre("render 'Main' into screen", "draw 'Grass' with 'Tufts' pass -1 x2 into screen",
                                         "draw 'Grass' with 'Blades' pass -1 x3 block into screen",
                                         "end render 'Main'", "render 'Masked' into screen", "end render 'Masked'"));
  int blades = 0;
  for (const auto& e : Rec().entries())
    if (const auto* d = std::get_if<engine::journal::Draw>(&e); d && d->material->name() == "Blades") {
      ++blades;
      EXPECT_EQ(d->instances, 3);
    }
  // Counted over both cameras, so the block draw was made once, by Main.
  EXPECT_EQ(blades, 1);
  Frame();
  // The draws were good for one frame: the cameras render again but find none left.
  EXPECT_THAT(Rec().Lines(), ElementsAre("render 'Main' into screen", "end render 'Main'",
                                         "render 'Masked' into screen", "end render 'Masked'"));
}

TEST_F(MapSupportTest, ABlitThroughAMaterialNeedsNoSourceTexture) {
  auto target = engine::RenderTexture::Create(8, 8, 0);
  target->set_name("Canvas");
  auto paint = engine::New<engine::Material>(engine::New<Shader>("Paint", std::vector<std::string>{}, 2000));
  paint->set_name("Paint");
  // Drops whatever creating the target and the materials recorded, so that the blit's own lines
  // stand alone.
  Rec().ClearJournal();
  engine::Graphics::Blit(nullptr, target, paint, 0);
  // The target is made active before the blit, and the missing source is recorded as "none"
  // without counting as a device error.
  EXPECT_THAT(Rec().Lines(), ElementsAre("active 'Canvas'", "blit none -> 'Canvas' with 'Paint' pass 0"));
  EXPECT_EQ(Rec().errorCount(), 0);
  // The blit also marks the target's colour as written, so later code can tell that it has
  // contents.
  EXPECT_EQ(target->colorContents(), engine::ContentState::Written);
}

}  // namespace
