// Material effects: the per-instance copies, the brief-variant counter and keyword, every effect's
// properties, the two clocks, and the copies destroyed with the component.
#include "model_fixture.h"

namespace modeltest {
namespace {

// ModelShaderEffect gives each renderer its own material copies and switches effects on them by
// writing properties, with a count of active effects that drives the BRIEF_VARIANTS keyword. The
// fixture builds two renderers with two model materials each, so the copies form one flat list of
// four. The tests act through the component and read the copies, while the sources serve as the
// reference for resets. Timed effects advance with Frame, so the frame times passed there are part
// of the expected values.
class ModelShaderEffectTest : public ModelTest {
 protected:
  void SetUp() override {
    // Must come first: it registers the shaders that Material looks up by name below.
    ModelTest::SetUp();
    // Two renderers with two slots each: a model material and a scene material in each.
    for (int r = 0; r < 2; ++r) {
      auto go = engine::GameObject::Create("part" + std::to_string(r));
      auto renderer = go->AddComponent<engine::MeshRenderer>();
      auto model = Material("Qel/ModelBase", "skin" + std::to_string(r));
      // A colour and a mask colour of their own, so that a reset to the source's values can be
      // told from a reset to some default.
      model->set_color({0.5f, 0.5f, 0.5f, 1});
      model->SetColor("_FaceMaskColor", {0.1f, 0.2f, 0.3f, 1});
      auto hairTm = Material("Qel/ModelBase", "HairTM");
      // Kept in the order of the copies: copy i belongs to renderer i / 2, slot i % 2, so copy 3
      // is the second slot of the second renderer.
      sources.push_back(model);
      sources.push_back(hairTm);
      renderer->set_sharedMaterials({model, hairTm});
      renderers.push_back(renderer);
    }
    auto holder = engine::GameObject::Create("effects");
    effect = holder->AddComponent<ModelShaderEffect>();
    // Set before any test calls materials(), since the copies are made from this list.
    effect->renderers = renderers;
  }

  float F(std::size_t copy, int id) { return effect->materials()[copy]->GetFloat(id); }
  float Count(std::size_t copy) { return F(copy, SIDs::Get().BriefVariants); }
  bool Keyword(std::size_t copy) { return effect->materials()[copy]->IsKeywordEnabled("BRIEF_VARIANTS"); }

  std::vector<Ref<engine::Renderer>> renderers;
  std::vector<Ref<engine::Material>> sources;
  Ref<ModelShaderEffect> effect;
};

TEST_F(ModelShaderEffectTest, CopiesAreMadeOnceAndOwned) {
  const auto& copies = effect->materials();
  ASSERT_EQ(copies.size(), 4u);
  // The same address means the second call returned the stored list instead of building new
  // copies.
  EXPECT_EQ(&effect->materials(), &copies);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NE(copies[i], sources[i]);
    EXPECT_EQ(copies[i]->name(), sources[i]->name());  // the engine's suffix dropped
    EXPECT_EQ(Count(i), 0);
  }
  EXPECT_EQ(renderers[1]->sharedMaterials()[0], copies[2]);  // the renderers draw the copies
  // These are slots within each renderer, not places in the flat list, so they start again at 0
  // for the second renderer.
  EXPECT_EQ(effect->materialIndices(), (std::vector<std::int32_t>{0, 1, 0, 1}));
  // A non-model material is copied (and destroyed later) but takes no effect.
  auto go = engine::GameObject::Create("scene");
  auto r = go->AddComponent<engine::MeshRenderer>();
  auto scene = Material("Qel/Scene", "rock");
  r->set_sharedMaterials({scene, nullptr});
  auto other = go->AddComponent<ModelShaderEffect>();
  // The null renderer here and the null material slot above must both be passed over.
  other->renderers = {r, nullptr};
  // materials() lists only the copies that take effects, while allMaterials() also has the scene
  // copy, which the component still has to destroy.
  EXPECT_TRUE(other->materials().empty());
  ASSERT_EQ(other->allMaterials().size(), 1u);
  auto sceneCopy = other->allMaterials()[0];
  other->SetGray(true);
  EXPECT_FALSE(sceneCopy->HasProperty(SIDs::Get().BVGray));
  engine::Destroy(go);
  // Destroy takes effect at the end of a frame, so the copy can be checked only after this step.
  // The source must survive it.
  Frame();
  EXPECT_FALSE(sceneCopy);
  EXPECT_TRUE(scene);
  // A copy of the list by value, because copies refers into the component that is about to be
  // destroyed.
  const auto kept = copies;
  engine::Destroy(effect->gameObject());
  Frame();
  for (const auto& c : kept) EXPECT_FALSE(c);
}

TEST_F(ModelShaderEffectTest, TheCounterSwitchesTheKeywordAtOneAndZero) {
  const auto& ids = SIDs::Get();
  struct Step {
    const char* what;
    std::function<void()> act;
    float count;
    bool keyword;
  };
  // The steps build on each other, so their order matters. Gray and stone remember being on and
  // count once however often they are set. StartDissolve has no such guard: two starts count 2,
  // the first stop brings that to 1, and the second finds the dissolve already off and leaves it
  // at 1.
  const std::vector<Step> steps = {
      {"gray on", [&] { effect->SetGray(true); }, 1, true},
      {"gray on again", [&] { effect->SetGray(true); }, 1, true},
      {"stone on", [&] { effect->SetStone(true); }, 2, true},
      {"gray off", [&] { effect->SetGray(false); }, 1, true},
      {"stone off", [&] { effect->SetStone(false); }, 0, false},
      {"stone off again", [&] { effect->SetStone(false); }, 0, false},
      {"rim stop without start", [&] { effect->StopRim(); }, 0, false},
      {"dissolve twice", [&] { effect->StartDissolve(1, 0); effect->StartDissolve(1, 0); }, 2, true},
      {"dissolve stop", [&] { effect->StopDissolve(); }, 1, true},
      {"dissolve stop again", [&] { effect->StopDissolve(); }, 1, true},
  };
  for (const Step& s : steps) {
    s.act();
    for (std::size_t c = 0; c < 4; ++c) {
      EXPECT_EQ(Count(c), s.count) << s.what << " copy " << c;
      EXPECT_EQ(Keyword(c), s.keyword) << s.what << " copy " << c;
    }
  }
  // Off is written as -1, while a running effect has 1. The rim reads -1 too, although it was
  // never started, because StopRim ran.
  EXPECT_EQ(F(0, ids.BVGray), -1);
  EXPECT_EQ(F(0, ids.BVStone), -1);
  EXPECT_EQ(F(0, ids.BVRim), -1);
  EXPECT_EQ(F(0, ids.BVDissolve), -1);
  EXPECT_TRUE(effect->dissolve() == false);
  // A copy keeps its source's keyword state until its first switch.
  sources[0]->EnableKeyword("BRIEF_VARIANTS");
  auto go = engine::GameObject::Create("fresh");
  auto r = go->AddComponent<engine::MeshRenderer>();
  r->set_sharedMaterials({sources[0]});
  auto fresh = go->AddComponent<ModelShaderEffect>();
  fresh->renderers = {r};
  EXPECT_TRUE(fresh->materials()[0]->IsKeywordEnabled("BRIEF_VARIANTS"));
  // No rim is running, so the count stays at 0, yet the call still brings the keyword in line with
  // it and switches it off.
  fresh->StopRim();
  EXPECT_FALSE(fresh->materials()[0]->IsKeywordEnabled("BRIEF_VARIANTS"));
}

TEST_F(ModelShaderEffectTest, EffectsWriteTheirProperties) {
  const auto& ids = SIDs::Get();
  const auto& sid = ShaderIDs::Get();
  engine::Shader::SetGlobalVector(engine::Shader::PropertyToID("_Time"), {0.25f, 5, 10, 15});
  effect->SetFrozen(true);
  // The start time is the second component of _Time, here 5.
  EXPECT_EQ(F(1, ids.FrozenStartTime), 5);
  EXPECT_EQ(F(1, ids.BVFrozen), 1);
  engine::Shader::SetGlobalVector(engine::Shader::PropertyToID("_Time"), {0.5f, 10, 20, 30});
  effect->SetFrozen(false);
  EXPECT_EQ(F(1, ids.FrozenStartTime), 5);  // left
  effect->SetDieDissolve(true, 1.5f, 2, 3);
  // The current time, now 10, goes in front of the three given numbers.
  EXPECT_EQ(effect->materials()[2]->GetVector(ids.DieDissolvePrams), (engine::Vector4{10, 1.5f, 2, 3}));
  effect->SetDieDissolve(true, 9, 9, 9);  // already on: nothing
  EXPECT_EQ(effect->materials()[2]->GetVector(ids.DieDissolvePrams), (engine::Vector4{10, 1.5f, 2, 3}));

  effect->StartRim({1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 2, 3, 4});
  EXPECT_TRUE(effect->inRim);
  const auto& m = effect->materials()[3];
  EXPECT_EQ(m->GetColor(sid.BVRimColor), (engine::Color{1, 0, 0, 1}));
  EXPECT_EQ(m->GetColor(sid.BVRimInnerColor), (engine::Color{0, 1, 0, 1}));
  EXPECT_EQ(m->GetColor(sid.BVRimMainColor), (engine::Color{0, 0, 1, 1}));
  EXPECT_EQ(m->GetVector(sid.BVRimParam), (engine::Vector4{1, 2, 3, 4}));
  effect->StartRim({1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 2, 3, 4});  // no guard: counts again
  // Frozen was switched on and off again and adds nothing; die dissolve gives 1 and the two rims
  // 2.
  EXPECT_EQ(Count(3), 3);  // die dissolve + two rims
  effect->StopRim();
  EXPECT_FALSE(effect->inRim);
  // One stop takes off one count, although inRim is already false after it.
  EXPECT_EQ(Count(3), 2);

  effect->EnableSelfShadow(true);
  EXPECT_TRUE(m->IsKeywordEnabled("_QEL_SHADOW_ENTITY"));
  EXPECT_TRUE(m->IsKeywordEnabled("_QEL_SHADOW_SCENE"));
  effect->EnableSelfShadow(false);
  EXPECT_FALSE(m->IsKeywordEnabled("_QEL_SHADOW_SCENE"));
  EXPECT_EQ(Count(3), 2);  // not counted

  // Colours: by slot on both renderers, all, reset; the mask colour likewise; alpha keeps rgb.
  effect->SetColor({1, 1, 0, 1}, 1);
  EXPECT_EQ(effect->materials()[1]->color(), (engine::Color{1, 1, 0, 1}));
  EXPECT_EQ(effect->materials()[3]->color(), (engine::Color{1, 1, 0, 1}));
  EXPECT_EQ(effect->materials()[0]->color(), (engine::Color{0.5f, 0.5f, 0.5f, 1}));
  effect->SetColor({0, 0, 0, 1}, 7);  // no such slot: nothing
  effect->SetAlpha(0.25f);
  EXPECT_EQ(effect->materials()[0]->color(), (engine::Color{0.5f, 0.5f, 0.5f, 0.25f}));
  effect->ResetColor();
  // The colour comes back from the source material, which the effects never write to.
  EXPECT_EQ(effect->materials()[1]->color(), sources[1]->color());
  // Slot -1 stands for all slots.
  effect->SetMaskColor({1, 0, 1, 1}, -1);
  EXPECT_EQ(effect->materials()[2]->GetColor("_FaceMaskColor"), (engine::Color{1, 0, 1, 1}));
  effect->ResetMaskColor();
  EXPECT_EQ(effect->materials()[2]->GetColor("_FaceMaskColor"), (engine::Color{0.1f, 0.2f, 0.3f, 1}));
  // Hair: the first copy whose name ends neither in "tm" nor in "shadowonly".
  EXPECT_EQ(effect->GetHairMaterialIndex(), 0);
  // Copies 1 and 3 are named "HairTM", so after these two renames no candidate is left and the
  // index is -1. The mixed-case names also show that the endings are compared without regard to
  // case.
  effect->materials()[0]->set_name("BodyShadowOnly");
  effect->materials()[2]->set_name("x_tm");
  EXPECT_EQ(effect->GetHairMaterialIndex(), -1);
}

TEST_F(ModelShaderEffectTest, TheTimedDissolveRunsItsClockOnce) {
  const int factor = ShaderIDs::Get().BVDissolveFactor;
  Frame(0.125f);  // the frame time the start step reads
  effect->StartDissolve(2, 0);
  EXPECT_EQ(F(0, factor), 0.125f);  // the first value is the frame time
  // Six more steps of 0.125 on top of the first value make 0.875. Eighths are exact in binary, so
  // comparing the floats for equality is sound.
  for (int i = 0; i < 6; ++i) Frame(0.125f);
  EXPECT_EQ(F(0, factor), 0.875f);
  // A marker value that the clock would not produce: if a later frame still wrote the factor, the
  // 42 would be gone.
  effect->materials()[0]->SetFloat(factor, 42);
  Frame(0.125f);  // one second of frame time: the clock has run out
  Frame(0.125f);
  EXPECT_EQ(F(0, factor), 42);  // nothing more is written
  // The clock running out does not end the effect; it stays on until StopDissolve.
  EXPECT_TRUE(effect->dissolve());
  effect->StopDissolve();
  EXPECT_EQ(F(0, factor), 42);  // the factor is left
}

TEST_F(ModelShaderEffectTest, TheDirectionalPlaneMovesAndSwitchesBlending) {
  const auto& sid = ShaderIDs::Get();
  // Opaque model materials (the fixture's "Qel/ModelBase") take the alpha blend while w < 1.
  Frame(0.5f);
  // The direction (0, 2, 0) is normalised to (0, 1, 0) for the plane. The w of 0.5 in the
  // parameters is below 1, which is what triggers the blend switch.
  effect->StartDirDissolve({0, 1, 0}, {0, 2, 0}, 2, {1, 0, 0, 0}, {0, 0, 0, 0.5f}, nullptr, {1, 1, 0, 0});
  const auto& m = effect->materials()[0];
  EXPECT_EQ(m->GetVector(sid.DirDissolveClipPlane), (engine::Vector4{0, 1, 0, 2}));  // 1 + 0.5 x 2
  EXPECT_EQ(m->GetInt(sid.SrcBlend), 5);
  EXPECT_EQ(m->GetInt(sid.DstBlend), 10);
  EXPECT_EQ(m->GetVector(sid.DirDissolveParams), (engine::Vector4{0, 0, 0, 0.5f}));
  Frame(0.25f);
  // Another 0.25 s at speed 2 moves the plane by 0.5, from 2 to 2.5.
  EXPECT_EQ(m->GetVector(sid.DirDissolveClipPlane), (engine::Vector4{0, 1, 0, 2.5f}));
  effect->StopDirDissolve();
  EXPECT_EQ(m->GetInt(sid.SrcBlend), 1);
  EXPECT_EQ(m->GetInt(sid.DstBlend), 0);
  EXPECT_EQ(Count(0), 0);
  // w = 1 leaves the blend alone on start and stop; a zero direction writes the plane 0.
  m->SetInt(sid.SrcBlend, 7);
  effect->StartDirDissolve({3, 3, 3}, {0, 0, 0}, 1, {}, {0, 0, 0, 1}, nullptr, {});
  Frame(0.1f);
  EXPECT_EQ(m->GetVector(sid.DirDissolveClipPlane), (engine::Vector4{0, 0, 0, 0}));
  effect->StopDirDissolve();
  EXPECT_EQ(m->GetInt(sid.SrcBlend), 7);
}

TEST_F(ModelShaderEffectTest, UIModelsDrawOutlinesAlways) {
  for (bool ui : {true, false}) {
    auto go = engine::GameObject::Create("ui");
    auto r = go->AddComponent<engine::MeshRenderer>();
    auto outline = Material("Qel/ModelOutline", "outline");
    // Set on the source to show that changing the copy's shader keeps its property values.
    outline->SetFloat("_OutlineWidth", 3);
    r->set_sharedMaterials({outline});
    auto fx = go->AddComponent<ModelShaderEffect>();
    // Has to be set before materials() is first called, because the outline shader is chosen when
    // the copies are made.
    fx->set_isUI(ui);
    fx->renderers = {r};
    const auto& copy = fx->materials()[0];
    EXPECT_EQ(copy->shader()->name(), ui ? "Qel/ModelOutlineAlways" : "Qel/ModelOutline");
    EXPECT_EQ(copy->GetFloat("_OutlineWidth"), 3);
  }
}

}  // namespace
}  // namespace modeltest
