// The effect and model helpers: the sector warning's shape and its warning, simulation spaces of
// world-space systems, the two-point line, the effect's alpha; off-screen skin updates, the box
// collider and its world box, the low shadow's size, the main texture and flow keyword of a
// model's copies.
#include <functional>

#include "engine/LineRenderer.h"
#include "engine/ParticleSystem.h"
#include "engine/Physics.h"
#include "model_fixture.h"
#include "models/EffectUtil.h"
#include "models/ModelUtilEx.h"

namespace modeltest {
namespace {

using engine::GameObject;
using engine::Vector3;

Ref<engine::Texture2D> Texture(int size) {
  return engine::New<engine::Texture2D>(size, size, engine::TextureFormat::RGBA32, false, false);
}

// Creates a new object under the parent; it does not search for an existing one. Calling it twice
// with one name gives two children.
Ref<GameObject> Child(const Ref<GameObject>& parent, const std::string& name) {
  auto go = GameObject::Create(name);
  go->transform()->SetParent(parent->transform(), false);
  return go;
}

class EffectUtilTest : public ModelTest {
 protected:
  // The warnings written since the last call.
  std::vector<std::string> Warnings() {
    // Clears the whole log, lines of other types included, so each call reports just what was
    // written since the one before.
    std::vector<std::string> out;
    for (const auto& l : log.lines())
      if (l.type == engine::LogType::Warning) out.push_back(l.message);
    log.Clear();
    return out;
  }
  engine::Debug::Capture log;
};

// The parts are handled in the order guadian, edge01, edge02, sphere01, sphere02, and the work
// stops with one warning at the first that is not found. Whatever came before it stays changed.
TEST_F(EffectUtilTest, TheSectorShapesItsEdgesAndMasksOrWarnsForAMissingPart) {
  struct Case {
    const char* name;
    std::vector<std::string> missing;
    bool warned;
    // Both counts run from the front: 1 means that the first part was changed and the second was
    // not. With sphere01 absent, sphere02 is there but is not reached, so spheresSet is 0.
    int edgesTurned;
    int spheresSet;
  };
  const std::vector<Case> cases = {
      {"complete", {}, false, 2, 2},
      {"no guadian", {"guadian"}, true, 0, 0},
      {"no second edge", {"edge02"}, true, 1, 0},
      {"no first sphere", {"sphere01"}, true, 2, 0},
      {"no second sphere", {"sphere02"}, true, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto missing = [&](const std::string& n) {
      return std::find(c.missing.begin(), c.missing.end(), n) != c.missing.end();
    };
    auto fx = GameObject::Create("sector");
    // A missing part is present under another name, so the test still holds it and can check that
    // it was left alone.
    auto guadian = Child(fx, missing("guadian") ? "other" : "guadian");
    std::vector<Ref<engine::Transform>> edges;
    std::vector<Ref<engine::Material>> masks;
    for (const char* e : {"edge01", "edge02"}) {
      auto edge = Child(guadian, missing(e) ? "x" : e);
      // Three different angles make each axis traceable: x must stay at 30, y goes to 0, and z
      // becomes 45, half of the 90 degrees asked for.
      edge->transform()->set_localEulerAngles({30, 40, 50});
      edges.push_back(edge->transform());
    }
    for (const char* s : {"sphere01", "sphere02"}) {
      auto sphere = Child(guadian, missing(s) ? "y" : s);
      auto mask = Material("Qel/Scene", s);
      // Starts away from the scale {1, 1} that the call sets, so a mask that was not reached can
      // be recognised by its {3, 3}.
      mask->SetTextureScale(engine::Shader::PropertyToID("_SubTex"), {3, 3});
      sphere->AddComponent<engine::MeshRenderer>()->set_sharedMaterials({mask});
      masks.push_back(mask);
    }
    // Drops anything logged while the objects were built, so that the comparison below sees the
    // warnings of the call alone.
    Warnings();
    EffectUtil::SetSectorEffect(fx, 5, 90, 0.25f);
    EXPECT_EQ(Warnings(), c.warned ? std::vector<std::string>{"扇形预警特效名称不对"} : std::vector<std::string>{});
    for (int i = 0; i < 2; ++i) {
      const Vector3 e = edges[i]->localEulerAngles();
      const bool turned = i < c.edgesTurned;
      EXPECT_NEAR(e.x, 30, 1e-3f);
      EXPECT_NEAR(e.y, turned ? 0 : 40, 1e-3f);
      EXPECT_NEAR(e.z, turned ? 45 : 50, 1e-3f);
      const bool set = i < c.spheresSet;
      EXPECT_EQ(masks[i]->GetTextureOffset(engine::Shader::PropertyToID("_SubTex")),
                set ? (engine::Vector2{0.5f, 0}) : (engine::Vector2{0, 0}));
      EXPECT_EQ(masks[i]->GetTextureScale(engine::Shader::PropertyToID("_SubTex")),
                set ? (engine::Vector2{1, 1}) : (engine::Vector2{3, 3}));
    }
  }
  // Null is not treated like a wrongly named effect: the call returns without the warning.
  EffectUtil::SetSectorEffect(nullptr, 1, 1, 1);
  EXPECT_TRUE(Warnings().empty());
}

// Two conditions have to hold together, active and in world space. local fails the second and
// hidden the first, and both keep their space.
TEST_F(EffectUtilTest, OnlyActiveWorldSpaceSystemsTakeTheNewSpace) {
  using Space = engine::ParticleSystemSimulationSpace;
  const auto make = [](const Ref<GameObject>& root, const std::string& name, Space space, bool active) {
    auto ps = Child(root, name)->AddComponent<engine::ParticleSystem>();
    ps->set_simulationSpace(space);
    ps->gameObject()->SetActive(active);
    return ps;
  };
  auto a = GameObject::Create("a"), b = GameObject::Create("b");
  auto anchor = GameObject::Create("anchor")->transform();
  auto world = make(a, "world", Space::World, true);
  auto local = make(a, "local", Space::Local, true);
  auto hidden = make(a, "hidden", Space::World, false);
  auto other = make(b, "world", Space::World, true);
  // The null between the two roots must be skipped without ending the walk, which is why b's
  // system is checked as well.
  EffectUtil::SetSimulationSpaceCustom({a, nullptr, b}, anchor, Space::Custom);
  EXPECT_EQ(world->simulationSpace(), Space::Custom);
  EXPECT_EQ(world->customSimulationSpace(), anchor);
  EXPECT_EQ(other->customSimulationSpace(), anchor);
  EXPECT_EQ(local->simulationSpace(), Space::Local);
  EXPECT_EQ(hidden->simulationSpace(), Space::World);
  // Without a transform only the space changes (the system is no longer in world space).
  other->set_simulationSpace(Space::World);
  EffectUtil::SetGameObjSimulationSpaceCustom(b, nullptr, Space::Local);
  EXPECT_EQ(other->simulationSpace(), Space::Local);
  EXPECT_EQ(other->customSimulationSpace(), anchor);
}

// The line is changed when it has exactly two positions. Fewer or more, no line renderer at all,
// or a null transform leave things as they are.
TEST_F(EffectUtilTest, TheLineTakesOnlyAnObjectWithTwoPositions) {
  struct Case {
    const char* name;
    int count;  // -1: no line renderer
    bool set;
  };
  const std::vector<Case> cases = {{"two", 2, true}, {"three", 3, false}, {"none", 0, false}, {"no line", -1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto go = GameObject::Create("beam");
    Ref<engine::LineRenderer> line;
    if (c.count >= 0) {
      line = go->AddComponent<engine::LineRenderer>();
      line->set_positionCount(c.count);
      // Set to false so that the flag shows whether the call acted: it turns true in the one case
      // that is accepted.
      line->set_useWorldSpace(false);
    }
    EffectUtil::SetLineRenderer(go->transform(), {1, 2, 3}, {4, 5, 6});
    // Without a renderer there is nothing to compare; it is enough that the call above returned.
    if (!line) continue;
    EXPECT_EQ(line->useWorldSpace(), c.set);
    // A new line's positions are (0, 0, 0) and (0, 0, 1); added ones (0, 0, 0).
    std::vector<Vector3> wanted{{0, 0, 0}, {0, 0, 1}, {0, 0, 0}};
    // Cuts the default positions to the count of the case: three points stay for 3, none for 0.
    // The list has three entries, so a case with a larger count would need more defaults here.
    wanted.resize(static_cast<std::size_t>(c.count));
    if (c.set) wanted = {{1, 2, 3}, {4, 5, 6}};
    EXPECT_EQ(line->positions(), wanted);
  }
  EffectUtil::SetLineRenderer(nullptr, {}, {});
}

TEST_F(EffectUtilTest, TheAlphaReachesActiveRenderersAndKeepsTheirOtherValues) {
  auto fx = GameObject::Create("fx");
  auto shown = Child(fx, "shown")->AddComponent<engine::MeshRenderer>();
  auto hidden = Child(fx, "hidden")->AddComponent<engine::MeshRenderer>();
  hidden->gameObject()->SetActive(false);
  auto other = GameObject::Create("other")->AddComponent<engine::MeshRenderer>();
  engine::MaterialPropertyBlock own;
  own.SetFloat(engine::Shader::PropertyToID("_Own"), 7);
  // Gives the renderer a block of its own before the call, so that a write which replaced the
  // block instead of adding to it would lose the 7.
  shown->SetPropertyBlock(&own);
  EffectUtil::SetAlpha(fx, 0.25f);
  EffectUtil::SetAlpha(other->gameObject(), 0.5f);  // the shared block carries nothing over
  const int id = ShaderIDs::Get().GAVIXColor;
  EXPECT_EQ(shown->propertyValues().GetVector(id), (engine::Vector4{1, 1, 1, 0.25f}));
  EXPECT_EQ(shown->propertyValues().GetFloat(engine::Shader::PropertyToID("_Own")), 7);
  // The inactive renderer gets no block at all, not one with a default alpha.
  EXPECT_FALSE(hidden->HasPropertyBlock());
  EXPECT_EQ(other->propertyValues().GetVector(id), (engine::Vector4{1, 1, 1, 0.5f}));
  EXPECT_FALSE(other->propertyValues().Has(engine::Shader::PropertyToID("_Own")));
  EffectUtil::SetAlpha(nullptr, 1);
}

// ---- ModelUtilEx

TEST_F(EffectUtilTest, TheLowShadowIsTheLargerOfTheSmallerHalfExtents) {
  struct Case {
    Vector3 min, max;
    // For each of x and z the smaller of -min and max is taken, then the larger of the two
    // results, and at least 0. The first case gives min(1, 2) = 1 and min(3, 0.5) = 0.5, so 1. The
    // third gives min(-1, 3) = -1 on both axes, which is raised to 0.
    float size;
  };
  const std::vector<Case> cases = {
      {{-1, 0, -3}, {2, 1, 0.5f}, 1},    // x gives 1, z gives 0.5
      {{-4, 0, -2}, {4, 1, 3}, 4},       // x gives 4, z gives 2
      {{1, 0, 1}, {3, 1, 3}, 0},         // beside the origin: negative, so 0
      {{0, 0, 0}, {0, 0, 0}, 0},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(ModelUtilEx::CalcLowBShadowSizeByBound(engine::Bounds::FromMinMax(c.min, c.max)), c.size);

  // The box collider's world box first, then the mesh filter's mesh, else 0.
  auto go = GameObject::Create("model");
  // With neither a collider nor a mesh filter there is nothing to measure, and the answer is 0.
  EXPECT_EQ(ModelUtilEx::GetLowBShadowSize(go), 0);
  auto mesh = engine::New<engine::Mesh>();
  mesh->set_bounds(engine::Bounds::FromMinMax({-1, 0, -3}, {2, 1, 0.5f}));
  auto filter = go->AddComponent<engine::MeshFilter>();
  EXPECT_EQ(ModelUtilEx::GetLowBShadowSize(go), 0);  // no mesh yet
  filter->set_sharedMesh(mesh);
  EXPECT_FLOAT_EQ(ModelUtilEx::GetLowBShadowSize(go), 1);
  go->transform()->set_localScale({2, 2, 2});
  // The box has size 3 and the scale is 2, so it spans -3 to 3 in the world and gives 3. The mesh
  // alone gave 1 before, so the result also shows that the collider takes precedence.
  ModelUtilEx::ChangeColliderBox(go, {0, 0, 0}, {3, 1, 3});  // world half size 3
  EXPECT_FLOAT_EQ(ModelUtilEx::GetLowBShadowSize(go), 3);
  EXPECT_EQ(ModelUtilEx::GetLowBShadowSize(nullptr), 0);
}

// Covers both ways through ChangeColliderBox, adding a collider and reusing one, and the
// conversion done when the box is read back.
TEST_F(EffectUtilTest, TheColliderBoxIsMadeAsATriggerAndReadInTheWorld) {
  auto go = GameObject::Create("hero");
  EXPECT_FALSE(ModelUtilEx::GetColliderBox(go));
  ModelUtilEx::ChangeColliderBox(go, {0, 1, 0}, {1, 2, 1});
  auto box = go->GetComponent<engine::BoxCollider>();
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->isTrigger());
  go->transform()->set_position({10, 0, 0});
  go->transform()->set_localScale({2, 2, 2});
  // The result is the centre followed by the full size, both in world units. The centre is (10, 0,
  // 0) + 2 * (0, 1, 0) = (10, 2, 0) and the size 2 * (1, 2, 1) = (2, 4, 2). For an object without
  // a collider the result is empty, which a caller has to check first.
  EXPECT_EQ(ModelUtilEx::GetColliderBox(go), (std::vector<Vector3>{{10, 2, 0}, {2, 4, 2}}));
  // An existing collider keeps its own trigger flag.
  auto solid = GameObject::Create("solid");
  solid->AddComponent<engine::BoxCollider>();
  ModelUtilEx::ChangeColliderBox(solid, {1, 1, 1}, {2, 2, 2});
  EXPECT_FALSE(solid->GetComponent<engine::BoxCollider>()->isTrigger());
  // The call has to reuse the collider that is there; a second one would make the box read back
  // ambiguous.
  EXPECT_EQ(solid->GetComponents<engine::BoxCollider>().size(), 1u);
  EXPECT_EQ(solid->GetComponent<engine::BoxCollider>()->center(), (Vector3{1, 1, 1}));
  ModelUtilEx::ChangeColliderBox(nullptr, {}, {});
  EXPECT_FALSE(ModelUtilEx::GetColliderBox(nullptr));
}

// Changes go through the materials that ModelShaderEffect holds for its renderers, so the
// component has to be on the object before any of these calls can have an effect.
TEST_F(EffectUtilTest, TexturesAndTheFlowKeywordReachTheModelCopies) {
  auto go = GameObject::Create("hero");
  std::vector<Ref<engine::Texture2D>> textures;
  std::vector<Ref<engine::Renderer>> renderers;
  for (int i = 0; i < 2; ++i) {
    textures.push_back(Texture(4));
    auto m = Material("Qel/ModelBase", "skin" + std::to_string(i));
    m->set_mainTexture(textures.back());
    auto r = Child(go, "part" + std::to_string(i))->AddComponent<engine::MeshRenderer>();
    // Two materials per renderer: the first with the model shader, which the calls should reach,
    // the second with a scene shader, which they should not.
    r->set_sharedMaterials({m, Material("Qel/Scene", "ground")});
    renderers.push_back(r);
  }
  EXPECT_EQ(ModelUtilEx::ReplaceTexture(go, textures[0]), nullptr);  // no material effect
  auto effect = go->AddComponent<ModelShaderEffect>();
  effect->renderers = renderers;
  auto fresh = Texture(8);
  // Both copies had textures of their own, textures[0] and textures[1], but a single one is
  // returned. It is the last one replaced, so the earlier texture cannot be restored from the
  // result.
  EXPECT_EQ(ModelUtilEx::ReplaceTexture(go, fresh), textures[1]);  // the last copy's
  for (const auto& m : effect->materials()) EXPECT_EQ(m->mainTexture(), fresh);
  // allMaterials() also lists the scene materials, with index 1 being the ground of the first
  // part, whereas materials() holds those the calls change.
  EXPECT_EQ(effect->allMaterials()[1]->mainTexture(), nullptr);  // the scene material is left alone
  // A null texture is turned down: the result is null and the copies keep the one they have, as
  // the next line checks.
  EXPECT_EQ(ModelUtilEx::ReplaceTexture(go, nullptr), nullptr);
  EXPECT_EQ(effect->materials()[0]->mainTexture(), fresh);
  ModelUtilEx::SetFlowSwitch(go, true);
  for (const auto& m : effect->materials()) EXPECT_TRUE(m->IsKeywordEnabled("FLOW_ON"));
  EXPECT_FALSE(effect->allMaterials()[1]->IsKeywordEnabled("FLOW_ON"));
  ModelUtilEx::SetFlowSwitch(go, false);
  for (const auto& m : effect->materials()) EXPECT_FALSE(m->IsKeywordEnabled("FLOW_ON"));
  ModelUtilEx::SetFlowSwitch(nullptr, true);
}

// Skins on inactive objects are passed over in the same call, so one that is activated later still
// has its old setting until the call is repeated.
TEST_F(EffectUtilTest, OnlyActiveSkinsUpdateOffScreen) {
  auto go = GameObject::Create("hero");
  auto body = Child(go, "body")->AddComponent<engine::SkinnedMeshRenderer>();
  auto cape = Child(go, "cape")->AddComponent<engine::SkinnedMeshRenderer>();
  cape->gameObject()->SetActive(false);
  ModelUtilEx::SetOffScreenUpdate(go, true);
  EXPECT_TRUE(body->updateWhenOffscreen());
  EXPECT_FALSE(cape->updateWhenOffscreen());
  ModelUtilEx::SetOffScreenUpdate(go, false);
  EXPECT_FALSE(body->updateWhenOffscreen());
  ModelUtilEx::SetOffScreenUpdate(nullptr, true);
}

}  // namespace
}  // namespace modeltest
