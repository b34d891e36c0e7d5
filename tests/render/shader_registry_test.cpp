// The shader registry and the global shader state, as the recording device's journal and the
// engine's state show them.
#include <stdexcept>

#include "engine/Material.h"
#include "engine/Texture.h"
#include "render/ShaderCustomTime.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

using engine::Color;

// Exercises the static ShaderManager through its life: callbacks wait for a fill, the fill makes
// shaders available by name, lookups and shared materials draw on them, and Clear empties the
// registry. Colour, blend mode, thunder factor and key sit outside that cycle and outlive the
// Clear. Since the state is static, tests clear the journal just before the step they measure, so
// the compared lines come from that step alone. Shaders, materials and textures can be destroyed
// while a Ref still points to them; such a Ref tests false, and several cases depend on how the
// registry treats it.
class ShaderRegistryTest : public RenderTest {};

TEST_F(ShaderRegistryTest, AddAllKeepsTheFirstOfANameAndRunsTheWaitingCallbacksOnce) {
  std::vector<std::string> calls;
  ShaderManager::OnInited([&] { calls.push_back("a"); });
  // The nested registration shows that the registry counts as filled before its callbacks start.
  // If the flag were set only after them, "inner" would join the queue and be missing from the
  // calls this AddAll makes.
  ShaderManager::OnInited([&] {
    calls.push_back("b");
    ShaderManager::OnInited([&] { calls.push_back("inner"); });  // filled by now: at once
  });
  EXPECT_TRUE(calls.empty());
  auto first = MakeShader("Qel/Lit");
  auto second = MakeShader("Qel/Lit");
  // A null at index 1 and a repeated name at index 2 sit before the last valid shader, so finding
  // Qel/Unlit afterwards proves that neither ends the loop. The null is reported by its index.
  const std::vector<Ref<engine::Shader>> list{first, nullptr, second, MakeShader("Qel/Unlit")};
  {
    engine::Debug::Capture capture;
    ShaderManager::AddAll(list);
    EXPECT_TRUE(capture.Contains(engine::LogType::Error, "element 1 is no shader"));
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "inner"}));
  EXPECT_TRUE(ShaderManager::hasInited());
  EXPECT_TRUE(ShaderManager::hasInitGlobal());
  EXPECT_EQ(ShaderManager::Get("Qel/Lit"), first);
  EXPECT_TRUE(ShaderManager::HasShader("Qel/Unlit"));
  ShaderManager::OnInited([&] { calls.push_back("now"); });
  EXPECT_EQ(calls.back(), "now");
  EXPECT_FALSE(ShaderManager::AddOne(second));  // the name is taken
  EXPECT_TRUE(ShaderManager::AddOne(MakeShader("Qel/Extra")));
  EXPECT_FALSE(ShaderManager::AddOne(nullptr));

  // After the clear the callbacks queue again.
  ShaderManager::Clear();
  EXPECT_FALSE(ShaderManager::hasInited());
  EXPECT_FALSE(ShaderManager::HasShader("Qel/Lit"));
  ShaderManager::OnInited([&] { calls.push_back("again"); });
  EXPECT_EQ(calls.back(), "now");
  ShaderManager::ClearInitedCallbacks();
  // An empty list is still a fill and would run waiting callbacks, so "again" stays out only
  // because ClearInitedCallbacks dropped it first.
  ShaderManager::AddAll(std::vector<Ref<engine::Shader>>{});
  EXPECT_EQ(calls.back(), "now");
}

TEST_F(ShaderRegistryTest, AMissingListOrAFailingCallbackStopsAddAll) {
  // Caught by hand instead of with EXPECT_THROW, because the message has to name the parameter;
  // ADD_FAILURE covers the case where nothing is thrown.
  try {
    ShaderManager::AddAll(nullptr);
    ADD_FAILURE() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_THAT(e.what(), HasSubstr("shaderList"));
  }
  // The null list is rejected before the registry is marked as filled, so a later OnInited still
  // queues.
  EXPECT_FALSE(ShaderManager::hasInited());
  int later = 0;
  ShaderManager::OnInited([] { throw std::runtime_error("callback failed"); });
  ShaderManager::OnInited([&] { ++later; });
  // The exception leaves AddAll uncaught, so the callback queued behind the failing one does not
  // run and later stays 0.
  EXPECT_THROW(ShaderManager::AddAll(std::vector<Ref<engine::Shader>>{MakeShader("A")}), std::runtime_error);
  EXPECT_EQ(later, 0);
  // The list was kept: the next fill runs both again.
  ShaderManager::ClearInitedCallbacks();
  // The failed fill had already marked the registry as filled. Without this Clear the next
  // OnInited calls would run at once instead of queueing, and the clearing callback would not be
  // tested in the middle of a run.
  ShaderManager::Clear();
  ShaderManager::OnInited([&] { ++later; });
  ShaderManager::OnInited([&] { ShaderManager::ClearInitedCallbacks(); });  // clearing while they run
  ShaderManager::OnInited([&] { ++later; });
  ShaderManager::AddAll(std::vector<Ref<engine::Shader>>{});
  EXPECT_EQ(later, 2);  // the snapshot runs to its end
}

TEST_F(ShaderRegistryTest, AMissLogsTheRegistryAndFallsBackToTheEngineLookupEveryTime) {
  auto list = Register({"Qel/A", "Qel/B"});
  // The destroyed shader keeps its entry, which is why the dump below lists Qel/B with null in
  // place of a shader name.
  engine::DestroyImmediate(list[1]);
  auto engineOnly = MakeShader("Builtin/Only");  // found by the engine, not registered
  // Two rounds show that an engine hit is not stored: the second round logs the same as the first.
  // Each miss writes a list dump and then an error, even when the engine finds the shader, so two
  // misses give four lines.
  for (int round = 0; round < 2; ++round) {
    engine::Debug::Capture capture;
    EXPECT_EQ(ShaderManager::Get("Builtin/Only"), engineOnly);
    EXPECT_FALSE(ShaderManager::Get("Nowhere"));
    const auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].type, engine::LogType::Log);
    EXPECT_EQ(lines[0].message, "现有shader列表：\nQel/A: Qel/A\nQel/B: null");
    EXPECT_EQ(lines[1].type, engine::LogType::Error);
    EXPECT_EQ(lines[1].message, "Can not find the shader (Builtin/Only)");
    EXPECT_EQ(lines[3].message, "Can not find the shader (Nowhere)");
  }
  EXPECT_FALSE(ShaderManager::HasShader("Builtin/Only"));
}

TEST_F(ShaderRegistryTest, SharedMaterialsBelongToTheRegistryPrivateOnesToTheCaller) {
  Register({"Qel/Lit"});
  auto shared = ShaderManager::GetMaterialInstance("Qel/Lit");
  ASSERT_TRUE(shared);
  EXPECT_EQ(ShaderManager::GetMaterialInstance("Qel/Lit"), shared);
  // CreateMaterial builds a new material on the registered shader at each call and leaves the
  // shared one alone. The registry does not track it, so it outlives the Clear at the end of this
  // test.
  auto own = ShaderManager::CreateMaterial("Qel/Lit");
  EXPECT_NE(own, shared);
  EXPECT_EQ(own->shader(), ShaderManager::Get("Qel/Lit"));
  {
    engine::Debug::Capture capture;
    EXPECT_FALSE(ShaderManager::GetMaterialInstance("Missing"));
    EXPECT_FALSE(ShaderManager::GetMaterialInstance("Missing"));  // nothing cached: looked up again
    EXPECT_EQ(capture.Count(engine::LogType::Error), 2u);
  }
  // A shared material a caller destroyed anyway is made again, not handed out dead.
  engine::DestroyImmediate(shared);
  auto remade = ShaderManager::GetMaterialInstance("Qel/Lit");
  EXPECT_TRUE(remade);
  EXPECT_NE(remade, shared);
  // Clear uses the deferred destroy, so code still holding a shared material can finish the frame
  // with it. Only after Frame() does the reference test false.
  ShaderManager::Clear();
  EXPECT_TRUE(remade);  // destroyed at the end of the frame
  Frame();
  EXPECT_FALSE(remade);
  EXPECT_TRUE(own);
}

TEST_F(ShaderRegistryTest, TheSceneColourBlendsByModeAndPublishesWithTheThunderFactor) {
  struct Case {
    int mode;
    Color start, given, stored;
  };
  // First case: 0.5 + 0.2 = 0.7 in each colour channel, raised to 1, while alpha is 1 + 0 = 1. Mul
  // works on all four channels: 0.5 * 0.5 = 0.25, 1 * 0.5 = 0.5, 1 * 2 = 2 and alpha 0.5 * 2 = 1.
  // An unknown mode such as 7 replaces the stored colour, alpha included.
  const Case cases[] = {
      {ShaderGlobalColorBlend::Add, {0.5f, 0.5f, 0.5f, 1}, {0.2f, 0.2f, 0.2f, 0}, {1, 1, 1, 1}},
      {ShaderGlobalColorBlend::Add, {1, 1, 1, 1}, {0.5f, 0, 0, 0}, {1.5f, 1, 1, 1}},  // at least 1, not at most
      {ShaderGlobalColorBlend::Dark, {1, 1, 1, 1}, {0.3f, 0.4f, 0.5f, 1}, {0.3f, 0.4f, 0.5f, 1}},
      {ShaderGlobalColorBlend::Mul, {0.5f, 1, 1, 0.5f}, {0.5f, 0.5f, 2, 2}, {0.25f, 0.5f, 2, 1}},
      {7, {0.1f, 0.2f, 0.3f, 0.4f}, {0.6f, 0.7f, 0.8f, 0.9f}, {0.6f, 0.7f, 0.8f, 0.9f}},  // as Normal
  };
  const int sceneColor = ShaderIDs::Get().SceneColor;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Normal stores the start colour as given. Without this step the mode left by the previous
    // case would blend the start with the old colour and spoil the expected result.
    ShaderManager::SetGlobalColorBlend(ShaderGlobalColorBlend::Normal);
    ShaderManager::SetGlobalColor(c.start);
    ShaderManager::SetGlobalColorBlend(c.mode);
    EXPECT_EQ(engine::Shader::GetGlobalColor(sceneColor), (Color{c.start.r, c.start.g, c.start.b, 1}));  // mode: no publish
    ShaderManager::SetGlobalColor(c.given);
    EXPECT_EQ(ShaderManager::GetGlobalColor(), c.stored);
    // The published colour has alpha 1 whatever is stored; in the last case the stored alpha is
    // 0.9.
    EXPECT_EQ(ShaderManager::GetRealGlobalColor(), (Color{c.stored.r, c.stored.g, c.stored.b, 1}));
  }
  ShaderManager::SetGlobalColorBlend(ShaderGlobalColorBlend::Normal);
  ShaderManager::SetGlobalColor({0.5f, 0.25f, 1, 0.3f});
  Rec().ClearJournal();
  // The setter publishes by itself: (0.5, 0.25, 1) times 2 gives (1, 0.5, 2), with alpha left out
  // of the product and set to 1. The factor stays in force, so the 0.25 grey set next goes out as
  // 0.5.
  ShaderManager::SetThunderLightColor(2);
  EXPECT_EQ(ShaderManager::GetRealGlobalColor(), (Color{1, 0.5f, 2, 1}));
  EXPECT_EQ(ShaderManager::GetGlobalColor(), (Color{0.5f, 0.25f, 1, 0.3f}));  // without the factor
  EXPECT_EQ(ShaderManager::GetThunderLightColor(), 2.0f);
  ShaderManager::SetGlobalColor({0.25f, 0.25f, 0.25f, 1});
  EXPECT_THAT(Lines(), ElementsAre("global color _SceneColor = (1, 0.5, 2, 1)",
                                   "global color _SceneColor = (0.5, 0.5, 0.5, 1)"));
}

TEST_F(ShaderRegistryTest, GlobalUniformsAreSetOncePerProcessAndTheClearKeepsTheGlobalState) {
  Rec().ClearJournal();
  ShaderManager::AddOne(MakeShader("Qel/A"));  // Init
  // The first shader added triggers the one-time setup, and ElementsAre fixes both its three
  // writes and their order.
  EXPECT_THAT(Lines(), ElementsAre("global color _SceneColor = (1, 1, 1, 1)", "global int _AlphaToMask = 0",
                                   "keyword off _QEL_APLHA_TO_MASK"));
  EXPECT_TRUE(ShaderManager::hasInitGlobal());
  ShaderManager::SetGlobalColor({0.2f, 0.3f, 0.4f, 1});
  ShaderManager::SetGlobalColorBlend(ShaderGlobalColorBlend::Mul);
  ShaderManager::SetThunderLightColor(0.5f);
  ShaderManager::key = "replaced";
  ShaderManager::Clear();  // a relaunch
  Rec().ClearJournal();
  // Refilling after the Clear must not repeat the setup, since that would publish white over the
  // colour set above.
  Register({"Qel/A"});
  EXPECT_TRUE(Lines().empty());  // no second InitGlobalUniforms
  EXPECT_EQ(ShaderManager::GetGlobalColor(), (Color{0.2f, 0.3f, 0.4f, 1}));
  EXPECT_EQ(ShaderManager::GetGlobalColorBlend(), ShaderGlobalColorBlend::Mul);
  EXPECT_EQ(ShaderManager::GetThunderLightColor(), 0.5f);
  EXPECT_EQ(ShaderManager::key, "replaced");
}

TEST_F(ShaderRegistryTest, TheSixGlobalTexturesBindOnceTheGameResourcesAreThereAndRebindWhenTheyDie) {
  // Calling this too early must leave the slots open, otherwise the call made after
  // GameResources::Init would find nothing left to bind.
  ShaderManager::InitGlobalSamplers();  // no lookup yet: nothing bound, nothing kept
  auto map = std::make_shared<GameResources::Map>();
  std::vector<Ref<engine::Texture2D>> textures;
  for (const auto& s : ShaderManager::GlobalSamplers()) {
    auto t = engine::Texture2D::Create(2, 2);
    t->set_name(s.property);
    std::string path = s.assetPath;
    // The lookup uses lower-case paths, so the map keys are lowered too. The cast matters because
    // tolower is undefined for negative char values.
    for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    (*map)[path] = t;
    textures.push_back(t);
  }
  // A render texture under a 2D-only path is not taken; under CarPaint's (any texture) it is.
  auto rt = engine::RenderTexture::Create(2, 2);
  (*map)["assets/gameresources/textures/globalicetex.jpg"] = rt;
  (*map)["assets/gameresources/textures/carpaint.jpg"] = rt;
  GameResources::Init(map);
  Rec().ClearJournal();
  ShaderManager::InitGlobalSamplers();
  // Five lines for six slots: the ice slot rejects the render texture and writes nothing.
  // CarPaint's texture has no name, so the journal shows its instance id.
  EXPECT_THAT(Lines(), ElementsAre("global texture _GlobalDefromTex = '_GlobalDefromTex'",
                                   "global texture _GlobalStoneTex = '_GlobalStoneTex'",
                                   "global texture _DissolveTex = '_DissolveTex'",
                                   "global texture _DistortNoiseTex = '_DistortNoiseTex'",
                                   "global texture _CarPaintTex = '#" + std::to_string(rt->GetInstanceID()) + "'"));
  EXPECT_EQ(engine::Shader::GetGlobalTexture(ShaderIDs::Get().CarPaintTex), engine::Ref<engine::Texture>(rt));
  EXPECT_FALSE(engine::Shader::GetGlobalTexture(ShaderIDs::Get().GlobalIceTex));

  // Live slots stay; a destroyed one is looked up again.
  (*map)["assets/gameresources/textures/globalicetex.jpg"] = textures[2];
  // Destroyed at once, so the slot is already dead when the samplers are looked up next. The map
  // is shared with GameResources, so the replacement entry is seen without another Init.
  engine::DestroyImmediate(textures[0]);
  auto fresh = engine::Texture2D::Create(2, 2);
  fresh->set_name("Fresh");
  (*map)["assets/gameresources/textures/globaldefromtex.png"] = fresh;
  Rec().ClearJournal();
  ShaderManager::InitGlobalSamplers();
  // Only two slots write: the one whose texture died and the ice slot, which was still empty and
  // now finds a 2D texture. The four live ones are not looked up again.
  EXPECT_THAT(Lines(), ElementsAre("global texture _GlobalDefromTex = 'Fresh'",
                                   "global texture _GlobalIceTex = '_GlobalIceTex'"));
}

TEST_F(ShaderRegistryTest, ShaderIdsAreTheEnginesIdsOf152DistinctNames) {
  const auto& ids = ShaderIDs::Get();
  const auto& names = ShaderIDs::Names();
  // The set drops repeated ids, so a name listed twice would not add to the count.
  std::set<int> distinct;
  for (const char* n : names) distinct.insert(engine::Shader::PropertyToID(n));
  EXPECT_EQ(distinct.size(), 152u);
  EXPECT_EQ(std::string(names.front()), "_MainTex");
  EXPECT_EQ(std::string(names.back()), "_SceneFadeProgress");
  EXPECT_EQ(ids.MainTex, Id("_MainTex"));
  // A field's name need not match its shader property, so these pairs pin the mapping where the
  // two differ.
  EXPECT_EQ(ids.ModelEffectCtrl1, Id("_BVEffect1"));
  EXPECT_EQ(ids.ModelEffectCtrl2, Id("_BVEffect2"));
  EXPECT_EQ(ids.GPUSkinning_Texture2, Id("_GPUSkinning_Texture2"));
  EXPECT_EQ(ids.SceneFadeProgress, Id("_SceneFadeProgress"));
  EXPECT_EQ(&ShaderIDs::Get(), &ids);  // filled once
  // Keywords are matched letter for letter, so these strings must stay exactly as written to keep
  // reaching the shaders that declare them.
  EXPECT_EQ(ShaderKeywords::QEL_APLHA_TO_MASK, "_QEL_APLHA_TO_MASK");
  EXPECT_EQ(ShaderKeywords::DISPLAY_SHAODW_ENTITY_ON, "DISPLAY_SHAODW_ENTITY_ON");
  EXPECT_EQ(ShaderName::QelDepthClearGOWrapper, "Qel/DepthClearGOWrapper");
}

TEST_F(ShaderRegistryTest, ModelFamilyTestsTransparencyAndTheDeviceType) {
  for (const char* yes : {"Hidden/Qel/ModelBaseStencilShadow", "Hidden/Qel/ModelBaseStencilShadowOnly",
                          "Qel/GPUSkinningEffect", "Qel/ModelLit", "Game/Qel/Model/Hair"})
    EXPECT_TRUE(ShaderManager::IsModelShaderName(yes)) << yes;
  // Matching is case-sensitive, and Qel/GPUSkinningEffect counts only as a whole name: one more
  // character and it is no longer a model shader. "Qel/Model" may stand in the middle of a longer
  // name, as in Game/Qel/Model/Hair.
  for (const char* no : {"Hidden/Qel/Bubble", "qel/model", "Qel/GPUSkinningEffect2", ""})
    EXPECT_FALSE(ShaderManager::IsModelShaderName(no)) << no;
  auto model = engine::New<engine::Shader>("Qel/ModelLit", std::vector<std::string>{"_Mode"});
  auto m = engine::New<engine::Material>(model);
  EXPECT_TRUE(ShaderManager::IsModelMaterial(m));
  EXPECT_FALSE(ShaderManager::IsTransparentModelMaterial(m));  // _Mode 0
  // Of the modes 0, 1 and 2 only 2 counts as transparent, so the test is for equality and not for
  // any non-zero value.
  m->SetInt("_Mode", 2);
  EXPECT_TRUE(ShaderManager::IsTransparentModelMaterial(m));
  m->SetInt("_Mode", 1);
  EXPECT_FALSE(ShaderManager::IsTransparentModelMaterial(m));
  EXPECT_FALSE(ShaderManager::IsTransparentModelMaterial(engine::New<engine::Material>(MakeShader("Plain"))));
  EXPECT_THROW(ShaderManager::IsTransparentModelMaterial(nullptr), std::invalid_argument);
  // The material is still alive here but its shader is not, and that alone makes it no model
  // material. Its own destruction is tested separately below.
  engine::DestroyImmediate(model);
  EXPECT_FALSE(ShaderManager::IsModelShdaer(model));
  EXPECT_FALSE(ShaderManager::IsModelMaterial(m));
  engine::DestroyImmediate(m);
  ShaderManager::SetKeywordEnabled("K", true, m);  // a dead material: nothing
  EXPECT_FALSE(ShaderManager::IsModelMaterial(m));

  using T = engine::GraphicsDeviceType;
  // Only the first pair names its type: the element type of the braced list is deduced from it,
  // and the shorter entries then convert to it.
  for (auto [type, gl] : {std::pair{T::OpenGLES3, true}, {T::OpenGLES2, true}, {T::OpenGLCore, true},
                          {T::Vulkan, false}, {T::Metal, false}}) {
    engine::SystemInfo::SetGraphicsDeviceType(type);
    EXPECT_EQ(ShaderManager::IsGLDeviceType(), gl) << engine::ToString(type);
  }
}

TEST_F(ShaderRegistryTest, LevelOfDetailAndKeywordsGoToTheRegisteredShaderAndMaterial) {
  auto list = Register({"Qel/EffectDistortionScreen"});
  ShaderManager::SetLimitShaderLOD("Qel/EffectDistortionScreen", 300);
  EXPECT_EQ(list[0]->maximumLOD(), 300);
  engine::Debug::Capture capture;
  ShaderManager::SetLimitShaderLOD("Qel/EffectDistortionScreen2", 500);  // a miss: logged, nothing set
  EXPECT_TRUE(capture.Contains(engine::LogType::Error, "Can not find the shader (Qel/EffectDistortionScreen2)"));
  auto m = ShaderManager::CreateMaterial("Qel/EffectDistortionScreen");
  // With a material the keyword is set on that material alone; without one it goes to the global
  // set. The checks below make sure that WATERWAVE does not leak into the global state.
  ShaderManager::SetKeywordEnabled("WATERWAVE", true, m);
  ShaderManager::SetKeywordEnabled("DISTORT", true);
  EXPECT_TRUE(m->IsKeywordEnabled("WATERWAVE"));
  EXPECT_FALSE(engine::Shader::IsKeywordEnabled("WATERWAVE"));
  EXPECT_TRUE(engine::Shader::IsKeywordEnabled("DISTORT"));
  ShaderManager::SetKeywordEnabled("DISTORT", false);
  EXPECT_FALSE(engine::Shader::IsKeywordEnabled("DISTORT"));
}

TEST_F(ShaderRegistryTest, ShaderCustomTimePublishesTheGameTimeInTheLatePhase) {
  engine::GameObject::Create("Clock")->AddComponent<ShaderCustomTime>();
  Frame(0.25f);
  EXPECT_THAT(Lines({"global float"}), ElementsAre("global float _CustomTime = 0.25"));
  // A second frame of 0.25 brings the published value to 0.5, which shows that it is the running
  // game time and not the length of the last frame.
  Frame(0.25f);
  EXPECT_EQ(engine::Shader::GetGlobalFloat(ShaderIDs::Get().CustomTime), 0.5f);
}

}  // namespace
}  // namespace rendertest
