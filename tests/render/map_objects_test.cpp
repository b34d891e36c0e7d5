// Map object behaviours: static meshes replaced by skinned copies that keep their lightmap,
// prepared skinned renderers given a lightmap entry, flowers' shadow factors and the effect kept
// in front of the scene camera.
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Layers.h"
#include "engine/Lightmaps.h"
#include "engine/Renderer.h"
#include "render/CameraManager.h"
#include "render/MapAnimator.h"
#include "render/MapFlower.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

using engine::GameObject;
using engine::Vector3;
using engine::Vector4;

// Supplies a small lightmap table, one material and a skinned template. The tests mostly build
// objects inactive, fill in their fields, then activate them and step a frame, so that the
// behaviours start with their settings complete.
class MapObjectsTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // Entry 0 keeps no mask, so the tests can tell an entry without a mask from an index outside
    // the table (3 and up, or -1).
    std::vector<engine::LightmapData> table(3);
    table[1].shadowMask = Tex("mask1");
    table[2].shadowMask = Tex("mask2");
    engine::LightmapSettings::set_lightmaps(table);
    material = engine::New<engine::Material>(MakeShader("Qel/Scene"));
    material->set_name("Windmill");
    // The skinned version's template.
    skinnedTemplate = GameObject::Create("WindmillSkinned");
    // The skinned renderer sits on a child and not on the template's root, so the replacement has
    // to search the copy's hierarchy to find it.
    auto child = GameObject::Create("Blades");
    child->transform()->SetParent(skinnedTemplate->transform(), false);
    child->AddComponent<engine::SkinnedMeshRenderer>();
  }
  void TearDown() override {
    // The follow-effect test installs a camera rig and also expects to start without one, so the
    // rig must not survive into another test.
    CameraManager::ResetForTests();
    RenderTest::TearDown();
  }
  static Ref<engine::Texture> Tex(const std::string& name) {
    auto t = engine::Texture2D::Create(2, 2);
    t->set_name(name);
    return t;
  }
  // A lightmapped static mesh with a MapAnimator (inactive until `Activate`).
  Ref<MapAnimator> Animated(int lightmapIndex, bool withRenderer = true) {
    auto go = GameObject::Create("Windmill");
    go->SetActive(false);
    // Away from the origin, so that a copy which kept the template's world position would show a
    // local position of -5 and not 0.
    go->transform()->set_position({5, 0, 0});
    if (withRenderer) {
      auto r = go->AddComponent<engine::MeshRenderer>();
      r->set_sharedMaterial(material);
      r->set_lightmapIndex(lightmapIndex);
      r->set_lightmapScaleOffset({0.5f, 0.25f, 0.125f, 0});
    }
    auto a = go->AddComponent<MapAnimator>();
    // Assigned after the component is added, which is in time only because the object is still
    // inactive.
    a->replaceObject = skinnedTemplate;
    return a;
  }
  static Ref<engine::SkinnedMeshRenderer> SkinnedOf(const Ref<MapAnimator>& a) {
    return a->gameObject()->GetComponentInChildren<engine::SkinnedMeshRenderer>(true);
  }
  // Gives null when the renderer's block holds no mask, which is how the tests recognise that none
  // was set.
  static Ref<engine::Texture> MaskOf(const Ref<engine::Renderer>& r) {
    engine::MaterialPropertyBlock block;
    r->GetPropertyBlock(block);
    return block.GetTexture(MapAnimator::ShadowMaskID());
  }
  Ref<engine::Material> material;
  // Read by Animated at each call, so a test can swap the template for the objects it makes
  // afterwards.
  Ref<GameObject> skinnedTemplate;
};

// The copy becomes a child of the static object and takes over its material, lightmap index and
// scale/offset. The shadow mask comes from the table entry of that index and travels in the
// renderer's property block, so the shared material stays the same object.
TEST_F(MapObjectsTest, ALightmappedMeshIsReplacedOnceByASkinnedCopyKeepingItsLightmap) {
  auto a = Animated(1);
  a->gameObject()->SetActive(true);
  Frame();
  ASSERT_TRUE(a->applied);
  const auto copy = a->transform()->GetChild(0);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->gameObject()->name(), "WindmillSkinned(Clone)");
  EXPECT_EQ(copy->localPosition(), (Vector3{0, 0, 0}));
  EXPECT_NEAR(copy->localEulerAngles().x, 90, 1e-3);
  EXPECT_EQ(copy->localScale(), (Vector3{1, 1, 1}));
  const auto skinned = SkinnedOf(a);
  EXPECT_EQ(skinned->sharedMaterial(), material);
  EXPECT_EQ(skinned->lightmapIndex(), 1);
  EXPECT_EQ(skinned->lightmapScaleOffset(), (Vector4{0.5f, 0.25f, 0.125f, 0}));
  EXPECT_EQ(MaskOf(skinned)->name(), "mask1");
  const auto mesh = a->gameObject()->GetComponent<engine::MeshRenderer>();
  EXPECT_TRUE(mesh->enabled());  // kept for the shadow
  EXPECT_EQ(a->gameObject()->layer(), engine::LayerMask::NameToLayer("FakeShadow"));
  EXPECT_EQ(skinned->gameObject()->layer(), engine::LayerMask::NameToLayer("NotCastShadow"));
  // Keeps the layer checks above meaningful: the name must be known and must not be the default
  // layer 0.
  EXPECT_GT(engine::LayerMask::NameToLayer("NotCastShadow"), 0);
  a->Apply();  // once only
  EXPECT_EQ(a->transform()->childCount(), 1);

  // Without castShadow the static mesh is switched off; an entry beyond the table gives no mask.
  auto b = Animated(7);
  // Has to be set before activation, because the replacement is made once and reads it then.
  b->castShadow = false;
  b->gameObject()->SetActive(true);
  Frame();
  EXPECT_FALSE(b->gameObject()->GetComponent<engine::MeshRenderer>()->enabled());
  EXPECT_EQ(b->gameObject()->layer(), 0);
  // The index is passed on unchanged even though the table has three entries; only the mask lookup
  // depends on the table's size.
  EXPECT_EQ(SkinnedOf(b)->lightmapIndex(), 7);
  EXPECT_FALSE(MaskOf(SkinnedOf(b)));
  // An entry without a mask gives none either.
  auto c = Animated(0);
  c->gameObject()->SetActive(true);
  Frame();
  EXPECT_FALSE(MaskOf(SkinnedOf(c)));
  EXPECT_EQ(Rec().errorCount(), 0);
}

// Each row lacks one thing the replacement needs. The attempt still counts as applied, so it is
// not repeated, and the static mesh must keep its renderer, index and layer to go on being drawn
// as before.
TEST_F(MapObjectsTest, TheCopyIsDestroyedWhenItCannotTakeOver) {
  const struct {
    const char* what;
    int lightmapIndex;
    bool ownRenderer;
    bool skinnedInCopy;
  } cases[] = {{"no lightmap", -1, true, true}, {"no mesh renderer", 1, false, true}, {"no skinned renderer", 1, true, false}};
  for (const auto& c : cases) {
    if (!c.skinnedInCopy) {
      // Replaces the fixture's template for good, which works because this is the last row;
      // earlier rows need the one with a skinned renderer.
      skinnedTemplate = GameObject::Create("Plain");
    }
    auto a = Animated(c.lightmapIndex, c.ownRenderer);
    a->gameObject()->SetActive(true);
    Frame();
    EXPECT_TRUE(a->applied) << c.what;
    EXPECT_EQ(a->transform()->childCount(), 0) << c.what;
    if (c.ownRenderer) {
      const auto mesh = a->gameObject()->GetComponent<engine::MeshRenderer>();
      EXPECT_TRUE(mesh->enabled()) << c.what;
      EXPECT_EQ(mesh->lightmapIndex(), c.lightmapIndex) << c.what;
      EXPECT_EQ(a->gameObject()->layer(), 0) << c.what;
    }
  }
  // Without autoApply nothing happens until the scripts call Apply; without a template, nothing.
  auto manual = Animated(1);
  manual->autoApply = false;
  manual->gameObject()->SetActive(true);
  Frame();
  EXPECT_FALSE(manual->applied);
  manual->replaceObject = nullptr;
  manual->Apply();
  // Apply marks the object as applied even when there was no template to copy.
  EXPECT_TRUE(manual->applied);
  EXPECT_EQ(manual->transform()->childCount(), 0);
}

// The table has entries 0 to 2: index 2 finds its mask, 0 has none, and 3 and -1 fall just outside
// on either side. The renderer receives the index and scale/offset as given in all four cases.
TEST_F(MapObjectsTest, APreparedSkinnedRendererTakesItsEntryOfTheTableDirectly) {
  const struct {
    int index;
    const char* mask;
  } cases[] = {{2, "mask2"}, {0, nullptr}, {3, nullptr}, {-1, nullptr}};
  for (const auto& c : cases) {
    auto go = GameObject::Create("Prepared");
    go->SetActive(false);
    auto o = go->AddComponent<MapAnimatorOptimized>();
    o->skinnedMeshRenderer = go->AddComponent<engine::SkinnedMeshRenderer>();
    o->lightmapIndex = c.index;
    o->lightmapScaleOffset = {2, 2, 0.5f, 0.5f};
    go->SetActive(true);
    Frame();
    EXPECT_EQ(o->skinnedMeshRenderer->lightmapIndex(), c.index);
    EXPECT_EQ(o->skinnedMeshRenderer->lightmapScaleOffset(), (Vector4{2, 2, 0.5f, 0.5f}));
    const auto mask = MaskOf(o->skinnedMeshRenderer);
    // A missing mask is turned into "none" on both sides, so name() is not called on null.
    EXPECT_EQ(mask ? mask->name() : std::string("none"), c.mask ? c.mask : "none") << c.index;
  }
  GameObject::Create("Empty")->AddComponent<MapAnimatorOptimized>();
  Frame();  // no renderer: nothing
}

// All flowers write through one static block, so each must load its renderer's own values first.
// The rose goes first with _Wind = 3: it must keep that value, and the tulip after it must not
// inherit it.
TEST_F(MapObjectsTest, FlowersWriteTheirShadowIntoTheRenderersBlock) {
  auto a = GameObject::Create("Rose");
  a->SetActive(false);
  auto ra = a->AddComponent<engine::MeshRenderer>();
  engine::MaterialPropertyBlock own;
  own.SetFloat("_Wind", 3);
  ra->SetPropertyBlock(&own);
  a->AddComponent<MapFlower>()->shadow = 0.25f;
  auto b = GameObject::Create("Tulip");
  b->SetActive(false);
  auto rb = b->AddComponent<engine::MeshRenderer>();
  b->AddComponent<MapFlower>();
  GameObject::Create("Bare")->AddComponent<MapFlower>();  // no renderer
  a->SetActive(true);
  b->SetActive(true);
  Frame();
  engine::MaterialPropertyBlock read;
  ra->GetPropertyBlock(read);
  EXPECT_FLOAT_EQ(read.GetFloat("_Shadow"), 0.25f);
  EXPECT_FLOAT_EQ(read.GetFloat("_Wind"), 3);
  // Reuses the block that still holds the rose's values; the _Wind check below counts on the read
  // replacing them.
  rb->GetPropertyBlock(read);
  EXPECT_FLOAT_EQ(read.GetFloat("_Shadow"), 1);
  EXPECT_FALSE(read.HasProperty(Id("_Wind")));  // the shared block took the tulip's own values
  EXPECT_EQ(MapFlower::s_block(), MapFlower::s_block());
}

TEST_F(MapObjectsTest, TheFollowEffectStaysInFrontOfTheSceneCamera) {
  auto effect = GameObject::Create("Snow")->AddComponent<MapFollowCameraEffect>();
  effect->distance = 10;
  Frame();
  EXPECT_FALSE(effect->cameraTransform);  // no camera rig when it was enabled
  auto camera = GameObject::Create("SceneCamera")->AddComponent<engine::Camera>();
  camera->transform()->set_position({0, 5, 0});
  MakeSceneRig(camera);
  // The camera is looked up on enabling, so a rig made later is noticed only after switching the
  // effect off and on.
  effect->set_enabled(false);
  effect->set_enabled(true);
  EXPECT_EQ(effect->cameraTransform, camera->transform());
  Frame();
  // Camera position plus distance along its view: (0, 5, 0) + 10 * (0, 0, 1). After the turn by 90
  // degrees the view is +X, which moves the 10 from z to x.
  EXPECT_EQ(effect->transform()->localPosition(), (Vector3{0, 5, 10}));
  camera->transform()->set_eulerAngles({0, 90, 0});  // now along +X
  Frame();
  EXPECT_NEAR(effect->transform()->localPosition().x, 10, 1e-4);
  EXPECT_NEAR(effect->transform()->localPosition().z, 0, 1e-4);
  effect->set_enabled(false);
  EXPECT_FALSE(effect->cameraTransform);
}

}  // namespace
}  // namespace rendertest
